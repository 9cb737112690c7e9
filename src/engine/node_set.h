// A set of node ids kept as one bit per id of the tree: inserting, erasing
// and asking about an id take a few instructions, and a set of a million ids
// (a whole folder selected, a move of every file of it) is 125 KB that one
// loop fills, where a hash set takes tens of megabytes and a fifth of a
// second. Iteration goes by ascending id.
//
// Ids past kDenseLimit (no tree reaches them; an id from a tree several
// times bigger than any disk holds) go to a small side set, so that one
// stray id never makes the bits grow to half a gigabyte.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <set>
#include <unordered_set>
#include <vector>

#include "engine/model.h"

namespace tarnwick {

class NodeSet {
 public:
  static constexpr NodeId kDenseLimit = NodeId{1} << 28;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = NodeId;
    using difference_type = std::ptrdiff_t;
    using pointer = const NodeId*;
    using reference = NodeId;

    const_iterator() = default;
    NodeId operator*() const { return current_; }
    const_iterator& operator++() {
      advance();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      advance();
      return old;
    }
    bool operator==(const const_iterator& o) const {
      return set_ == o.set_ && at_end_ == o.at_end_ && (at_end_ || current_ == o.current_);
    }

   private:
    friend class NodeSet;
    const_iterator(const NodeSet* set, bool end) : set_(set), at_end_(end) {
      if (!end) {
        word_ = set->low_;
        bits_ = word_ < set->high_ ? set->words_[word_] : 0;
        advance();
      }
    }
    void advance() {
      if (at_end_) return;
      while (bits_ == 0 && !in_sparse_) {
        if (++word_ >= set_->high_) {
          in_sparse_ = true;
          sparse_ = set_->sparse_.begin();
          break;
        }
        bits_ = set_->words_[word_];
      }
      if (!in_sparse_) {
        current_ = static_cast<NodeId>(word_ * 64 + static_cast<size_t>(std::countr_zero(bits_)));
        bits_ &= bits_ - 1;
        return;
      }
      if (sparse_ == set_->sparse_.end()) {
        at_end_ = true;
        return;
      }
      current_ = *sparse_++;
    }

    const NodeSet* set_ = nullptr;
    bool at_end_ = true;
    bool in_sparse_ = false;
    size_t word_ = 0;
    uint64_t bits_ = 0;
    std::set<NodeId>::const_iterator sparse_;
    NodeId current_ = 0;
  };
  using iterator = const_iterator;
  using value_type = NodeId;

  NodeSet() = default;
  NodeSet(std::initializer_list<NodeId> ids) { insert(ids.begin(), ids.end()); }
  template <class It>
  NodeSet(It first, It last) {
    insert(first, last);
  }

  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  bool contains(NodeId id) const {
    if (id >= kDenseLimit) return !sparse_.empty() && sparse_.contains(id);
    const size_t w = id >> 6;
    return w < words_.size() && (words_[w] >> (id & 63) & 1);
  }
  size_t count(NodeId id) const { return contains(id) ? 1 : 0; }

  const_iterator begin() const { return const_iterator(this, false); }
  const_iterator end() const { return const_iterator(this, true); }

  // True when the id was not in the set.
  bool insert(NodeId id) {
    if (id >= kDenseLimit) {
      const bool added = sparse_.insert(id).second;
      count_ += added ? 1 : 0;
      return added;
    }
    const size_t w = id >> 6;
    if (w >= words_.size()) words_.resize(std::max(w + 1, words_.size() * 2), 0);
    const uint64_t bit = uint64_t{1} << (id & 63);
    if (words_[w] & bit) return false;
    words_[w] |= bit;
    ++count_;
    if (w < low_ || low_ >= high_) low_ = w;
    if (w >= high_) high_ = w + 1;
    return true;
  }
  template <class It>
  void insert(It first, It last) {
    for (; first != last; ++first) insert(static_cast<NodeId>(*first));
  }
  // How many were removed: 0 or 1.
  size_t erase(NodeId id) {
    if (id >= kDenseLimit) {
      const size_t removed = sparse_.erase(id);
      count_ -= removed;
      return removed;
    }
    const size_t w = id >> 6;
    const uint64_t bit = uint64_t{1} << (id & 63);
    if (w >= words_.size() || !(words_[w] & bit)) return 0;
    words_[w] &= ~bit;
    --count_;
    return 1;
  }
  void clear() {
    if (count_ == 0 && low_ >= high_) return;
    for (size_t w = low_; w < high_; ++w) words_[w] = 0;
    sparse_.clear();
    count_ = 0;
    low_ = high_ = 0;
  }
  // Ready for ids below `limit` without growing.
  void reserve_ids(NodeId limit) {
    const size_t words = (std::min(limit, kDenseLimit) + 63) / 64;
    if (words > words_.size()) words_.resize(words, 0);
  }
  template <class Pred>
  friend size_t erase_if(NodeSet& set, Pred pred) {
    size_t removed = 0;
    for (size_t w = set.low_; w < set.high_; ++w) {
      for (uint64_t bits = set.words_[w]; bits != 0; bits &= bits - 1) {
        const auto id = static_cast<NodeId>(w * 64 + static_cast<size_t>(std::countr_zero(bits)));
        if (!pred(id)) continue;
        set.words_[w] &= ~(uint64_t{1} << (id & 63));
        ++removed;
      }
    }
    removed += std::erase_if(set.sparse_, pred);
    set.count_ -= removed;
    return removed;
  }

  // Word by word: the confirmation compares a million-id set every frame.
  bool operator==(const NodeSet& o) const {
    if (count_ != o.count_ || sparse_ != o.sparse_) return false;
    const size_t from = std::min(low_, o.low_), to = std::max(high_, o.high_);
    for (size_t w = from; w < to; ++w)
      if (word(w) != o.word(w)) return false;
    return true;
  }
  bool operator==(const std::unordered_set<NodeId>& o) const {
    if (count_ != o.size()) return false;
    for (NodeId id : o)
      if (!contains(id)) return false;
    return true;
  }

 private:
  uint64_t word(size_t w) const { return w < words_.size() ? words_[w] : 0; }

  // Every bit outside [low_, high_) is clear.
  std::vector<uint64_t> words_;
  size_t low_ = 0, high_ = 0;  // the words that may hold a bit: [low_, high_)
  size_t count_ = 0;
  std::set<NodeId> sparse_;  // ordered, as iteration is
};

}  // namespace tarnwick
