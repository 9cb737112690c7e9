#include "accessibility.h"

#include <algorithm>

#include "winutil.h"

namespace tarnwick {
namespace {

AccessibilityLayer* active_layer = nullptr;

// What a client reads as one line of valid UTF-8 (the bus refuses anything else).
void assign_name(std::string& out, std::string_view name) {
  out.assign(name);
  for (char& c : out)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  if (!is_valid_utf8(out)) out = display_text(out);
}

}  // namespace

AccessibilityLayer* accessibility_layer() { return active_layer; }
void set_accessibility_layer(AccessibilityLayer* layer) { active_layer = layer; }

bool AccessibleNode::actionable() const {
  return role == AccessibleRole::PushButton || role == AccessibleRole::RadioButton || role == AccessibleRole::TreeItem;
}

bool AccessibleNode::focusable() const {
  return actionable() || role == AccessibleRole::SpinButton || role == AccessibleRole::Tree;
}

AccessibilityLayer::AccessibilityLayer(std::string_view application_name, std::string_view title) {
  application_.role = AccessibleRole::Application;
  assign_name(application_.name, application_name);
  application_.states = kAccessibleEnabled;
  frame_.role = AccessibleRole::Frame;
  raw_title_ = title;
  assign_name(frame_.name, title);
  frame_.states = kAccessibleEnabled;
  frame_.parent = &application_;
  application_.children.push_back(&frame_);
}

const AccessibleNode* AccessibilityLayer::find(AccessibleKey key) const {
  const auto it = nodes_.find(key);
  return it == nodes_.end() ? nullptr : it->second.get();
}

void AccessibilityLayer::begin_frame() {
  used_ = 0;
  in_frame_ = true;
  pending_click_ = incoming_click_;
  incoming_click_ = 0;
}

void AccessibilityLayer::report(const AccessibleReport& report) {
  if (!in_frame_ || report.key == 0) return;
  if (used_ == entries_.size()) entries_.emplace_back();
  Entry& e = entries_[used_++];
  e.report = report;
  e.report.states &=
      kAccessibleEnabled | kAccessibleChecked | kAccessibleSelected | kAccessibleExpandable | kAccessibleExpanded;
  assign_name(e.name, report.name);
  e.report.name = e.name;
  e.node = nullptr;
}

bool AccessibilityLayer::take_click(AccessibleKey key) {
  if (key == 0 || pending_click_ != key) return false;
  pending_click_ = 0;
  return true;
}

bool AccessibilityLayer::click(const AccessibleNode& node) {
  if (!node.actionable() || !(node.states & kAccessibleEnabled) || node.key == 0) return false;
  incoming_click_ = node.key;
  return true;
}

std::vector<AccessibleNode*>& AccessibilityLayer::list_of(AccessibleNode* parent) {
  for (size_t i = lists_used_; i-- > 0;)
    if (lists_[i].parent == parent) return lists_[i].children;
  if (lists_used_ == lists_.size()) lists_.emplace_back();
  ChildList& list = lists_[lists_used_++];
  list.parent = parent;
  list.children.clear();
  return list.children;
}

void AccessibilityLayer::announce_rename(AccessibleNode& node, Clock::time_point now, AccessibleSink& sink) {
  node.announced_at = now;
  node.rename_held = false;
  sink.renamed(node);
}

// The children of `parent` become `fresh`. Children that stay keep their
// order in the common case (rows inserted, removed or scrolled): only the
// others are removed and added. When the ones that stay changed order, all
// are removed and added again (the objects themselves stay).
void AccessibilityLayer::diff_children(AccessibleNode& parent, std::vector<AccessibleNode*>& fresh,
                                       AccessibleSink& sink) {
  std::vector<AccessibleNode*>& old = parent.children;
  if (old == fresh) return;
  const uint64_t now = frame_number_;
  // A child stays when it is alive, under the same parent, and was there.
  auto stays = [&](const AccessibleNode* n) { return n->seen == now && n->listed_under == &parent; };
  bool same_order = true;
  {
    size_t j = 0;
    for (const AccessibleNode* n : old) {
      if (!stays(n)) continue;
      while (j < fresh.size() && fresh[j]->parent != &parent) ++j;  // new to this parent
      if (j == fresh.size() || fresh[j] != n) {
        same_order = false;
        break;
      }
      ++j;
    }
  }
  for (size_t i = old.size(); i-- > 0;) {
    AccessibleNode* n = old[i];
    if (same_order && stays(n)) continue;
    old.erase(old.begin() + static_cast<std::ptrdiff_t>(i));
    sink.removed(parent, i, *n);
    if (n->parent == &parent) n->parent = nullptr;
  }
  for (size_t i = 0; i < fresh.size(); ++i) {
    AccessibleNode* n = fresh[i];
    if (n->parent == &parent) continue;  // stayed
    old.insert(old.begin() + static_cast<std::ptrdiff_t>(i), n);
    n->parent = &parent;
    sink.added(parent, i, *n);
  }
}

std::optional<AccessibilityLayer::Clock::time_point> AccessibilityLayer::end_frame(const AccessibleWindow& window,
                                                                                   Clock::time_point now,
                                                                                   AccessibleSink& sink) {
  in_frame_ = false;
  pending_click_ = 0;
  const uint64_t frame = ++frame_number_;
  made_.clear();
  state_changes_.clear();
  renamed_.clear();
  dead_.clear();

  // Objects: the ones reported again are brought up to date, the others made.
  for (size_t i = 0; i < used_; ++i) {
    Entry& e = entries_[i];
    const AccessibleReport& r = e.report;
    auto [it, fresh] = nodes_.try_emplace(r.key);
    AccessibleNode* node = it->second.get();
    if (!fresh && node->seen == frame) continue;  // the same key twice: the first counts
    if (!fresh && node->role != r.role) {
      // Another kind of widget under the same id: a new object.
      dead_.push_back(it->second.release());
      fresh = true;
    }
    if (fresh) {
      it->second = std::make_unique<AccessibleNode>();
      node = it->second.get();
      node->key = r.key;
      node->role = r.role;
      node->name = e.name;
      node->states = r.states;
      made_.push_back(node);
    } else {
      if (node->name != e.name) {
        node->name = e.name;
        if (now - node->announced_at >= kRenamePause) {
          renamed_.push_back(node);
        } else if (!node->rename_held) {
          node->rename_held = true;
          held_.push_back(node);
        }
      }
      if (const AccessibleStates changed = node->states ^ r.states; changed != 0) {
        state_changes_.emplace_back(node, changed);
        node->states = r.states;
      }
    }
    node->bounds = r.bounds;
    node->seen = frame;
    e.node = node;
  }
  for (AccessibleNode* node : made_) sink.created(*node);

  // Containers: every reported object under its parent, in report order;
  // a parent not reported in this frame stands for the frame.
  lists_used_ = 0;
  list_of(&frame_);
  AccessibleKey last_key = 0;
  AccessibleNode* last_parent = &frame_;
  for (size_t i = 0; i < used_; ++i) {
    Entry& e = entries_[i];
    AccessibleNode* node = e.node;
    if (!node) continue;  // a key that came twice
    AccessibleNode* parent = &frame_;
    if (e.report.parent != 0) {
      if (e.report.parent != last_key) {
        const auto it = nodes_.find(e.report.parent);
        last_key = e.report.parent;
        last_parent = it != nodes_.end() && it->second->seen == frame ? it->second.get() : &frame_;
      }
      parent = last_parent == node ? &frame_ : last_parent;
    }
    node->listed_under = parent;
    list_of(parent).push_back(node);
  }
  for (auto& [key, node] : nodes_) {
    if (node->seen != frame) {
      dead_.push_back(node.get());
    } else if (!node->children.empty()) {
      list_of(node.get());  // may have lost every child
    }
  }
  for (size_t i = 0; i < lists_used_; ++i) {
    AccessibleNode* parent = lists_[i].parent;
    if (parent != &frame_ && parent->seen != frame) continue;
    diff_children(*parent, lists_[i].children, sink);
  }

  // Objects gone: no events on them or their children any more.
  std::sort(dead_.begin(), dead_.end(),
            [](const AccessibleNode* a, const AccessibleNode* b) { return a->key < b->key; });
  for (AccessibleNode* node : dead_) {
    if (focused_ == node) focused_ = nullptr;
    if (node->rename_held) std::erase(held_, node);
    sink.destroyed(*node);
    if (auto it = nodes_.find(node->key); it != nodes_.end() && it->second.get() == node) {
      nodes_.erase(it);
    } else {
      delete node;  // replaced under its key this frame
    }
  }

  for (AccessibleNode* node : renamed_) announce_rename(*node, now, sink);
  for (const auto& [node, changed] : state_changes_)
    for (AccessibleStates bit = 1; bit != 0 && bit <= changed; bit = static_cast<AccessibleStates>(bit << 1))
      if (changed & bit) sink.state_changed(*node, bit, (node->states & bit) != 0);

  // Names held back are announced once their pause is over.
  std::optional<Clock::time_point> due;
  for (size_t i = 0; i < held_.size();) {
    AccessibleNode* node = held_[i];
    const Clock::time_point at = node->announced_at + kRenamePause;
    if (at <= now) {
      announce_rename(*node, now, sink);
      held_[i] = held_.back();
      held_.pop_back();
      continue;
    }
    due = due ? std::min(*due, at) : at;
    ++i;
  }

  // The window: its title, whether it has the keyboard, and the focus.
  frame_.bounds = window.bounds;
  if (window.title != raw_title_) {
    raw_title_ = window.title;
    assign_name(frame_.name, window.title);
    sink.renamed(frame_);
  }
  const bool was_active = (frame_.states & kAccessibleActive) != 0;
  if (window.active != was_active) {
    frame_.states ^= kAccessibleActive;
    sink.state_changed(frame_, kAccessibleActive, window.active);
  }
  AccessibleNode* focus = nullptr;
  if (window.active && window.focus != 0) {
    const auto it = nodes_.find(window.focus);
    if (it != nodes_.end() && it->second->focusable()) focus = it->second.get();
  }
  if (focus != focused_) {
    AccessibleNode* from = focused_;
    focused_ = focus;
    sink.focus_moved(from, focus);
  }
  return due;
}

}  // namespace tarnwick
