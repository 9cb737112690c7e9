// The selected nodes of the window: a set of ids that counts its changes,
// so that what a frame derives from a selection of a million ids (the status
// bar's count and size) is worked out once per change instead of per frame.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <unordered_set>
#include <utility>

#include "engine/model.h"
#include "engine/node_set.h"

namespace tarnwick {

class NodeSelection {
 public:
  using Set = NodeSet;
  using const_iterator = Set::const_iterator;
  using value_type = NodeId;

  NodeSelection() = default;
  NodeSelection(std::initializer_list<NodeId> ids) : ids_(ids) {}
  NodeSelection& operator=(Set ids) {
    ids_ = std::move(ids);
    ++version_;
    return *this;
  }
  NodeSelection& operator=(std::initializer_list<NodeId> ids) { return *this = Set(ids); }

  bool empty() const { return ids_.empty(); }
  size_t size() const { return ids_.size(); }
  bool contains(NodeId id) const { return ids_.contains(id); }
  const_iterator begin() const { return ids_.begin(); }
  const_iterator end() const { return ids_.end(); }
  const Set& ids() const { return ids_; }
  operator const Set&() const { return ids_; }
  // Moves on with every change; never goes back.
  uint64_t version() const { return version_; }

  void insert(NodeId id) {
    ++version_;
    ids_.insert(id);
  }
  template <class It>
  void insert(It first, It last) {
    ++version_;
    ids_.insert(first, last);
  }
  size_t erase(NodeId id) {
    ++version_;
    return ids_.erase(id);
  }
  void clear() {
    ++version_;
    ids_.clear();
  }
  template <class Pred>
  friend size_t erase_if(NodeSelection& selection, Pred pred) {
    ++selection.version_;
    return erase_if(selection.ids_, pred);
  }

  bool operator==(const NodeSelection& o) const { return ids_ == o.ids_; }
  bool operator==(const Set& o) const { return ids_ == o; }
  bool operator==(const std::unordered_set<NodeId>& o) const { return ids_ == o; }

 private:
  Set ids_;
  uint64_t version_ = 0;
};

}  // namespace tarnwick
