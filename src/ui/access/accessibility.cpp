#include "ui/access/accessibility.h"

#include <algorithm>
#include <limits>

#include "base/winutil.h"

namespace tarnwick {
namespace {

AccessibilityLayer* active_layer = nullptr;

// The keys of the outcomes told: past every toolkit id, which has 32 bits.
constexpr AccessibleKey kFirstAnnouncementKey = AccessibleKey(1) << 40;

// What a client reads as one line of valid UTF-8 (the bus refuses anything else).
void assign_name(std::string& out, std::string_view name) {
  out.assign(name);
  for (char& c : out)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  if (!is_valid_utf8(out)) out = display_text(out);
}

// The same keeping the lines of a longer text.
void assign_text(std::string& out, std::string_view text) {
  out.assign(text);
  if (!is_valid_utf8(out)) out = display_text(out);
}

bool is_under(const AccessibleNode* node, const AccessibleNode* ancestor) {
  for (; node; node = node->parent)
    if (node == ancestor) return true;
  return false;
}

// The first descendant of `node`, depth first, that holds `state`.
AccessibleNode* find_with_state(AccessibleNode& node, AccessibleStates state) {
  for (AccessibleNode* child : node.children) {
    if ((child->states & state) && !(child->states & kAccessibleHidden)) return child;
    if (AccessibleNode* found = find_with_state(*child, state)) return found;
  }
  return nullptr;
}

}  // namespace

AccessibleReport accessible_report(AccessibleKey key, const AccessibleBounds& bounds, const Accessible& what) {
  return {.key = key,
          .parent = what.parent,
          .role = what.role,
          .name = what.name,
          .states = what.states | (what.enabled ? kAccessibleEnabled : 0),
          .bounds = bounds,
          .description = what.description,
          .text = what.text,
          .caret = what.caret,
          .value = what.value,
          .related = what.related,
          .level = what.level,
          .rows = what.rows,
          .columns = what.columns,
          .row = what.row,
          .column = what.column};
}

// [SECTION] Children as a client counts them

namespace {

// The places of `parent`'s model: its column headers and every row's cells,
// or its rows. Kept within a client's numbers.
int64_t model_places(const AccessibleNode& parent) {
  if (!parent.counts_model()) return 0;
  const int64_t places = parent.offers(kOffersTable) ? (int64_t{parent.rows} + 1) * parent.columns : parent.rows;
  return std::min<int64_t>(places, std::numeric_limits<int32_t>::max());
}

// The index of `child`'s place in `parent`'s model; -1 when it has none.
int64_t model_index(const AccessibleNode& parent, const AccessibleNode& child) {
  if (parent.offers(kOffersTable)) {
    if (!child.offers(kOffersCell) || child.column < 0 || child.column >= parent.columns || child.row < -1 ||
        child.row >= parent.rows)
      return -1;
    return (int64_t{child.row} + 1) * parent.columns + child.column;
  }
  return child.row >= 0 && child.row < parent.rows ? child.row : -1;
}

}  // namespace

int32_t bus_child_count(const AccessibleNode& parent) {
  if (!parent.counts_model()) return static_cast<int32_t>(parent.children.size());
  const int64_t places = model_places(parent);
  int64_t count = places;
  for (const AccessibleNode* child : parent.children) {
    const int64_t at = model_index(parent, *child);
    if (at < 0 || at >= places) ++count;
  }
  return static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
}

int32_t bus_index(const AccessibleNode& child) {
  const AccessibleNode* parent = child.parent;
  if (!parent) return -1;
  const std::vector<AccessibleNode*>& siblings = parent->children;
  if (!parent->counts_model()) {
    const auto at = std::find(siblings.begin(), siblings.end(), &child);
    return at == siblings.end() ? -1 : static_cast<int32_t>(at - siblings.begin());
  }
  const int64_t places = model_places(*parent);
  if (const int64_t at = model_index(*parent, child); at >= 0 && at < places) return static_cast<int32_t>(at);
  int64_t index = places;
  for (const AccessibleNode* sibling : siblings) {
    if (sibling == &child) return static_cast<int32_t>(std::min<int64_t>(index, std::numeric_limits<int32_t>::max()));
    const int64_t at = model_index(*parent, *sibling);
    if (at < 0 || at >= places) ++index;
  }
  return -1;
}

const AccessibleNode* bus_child(const AccessibleNode& parent, int32_t index, AccessiblePlace* place) {
  if (place) *place = {};
  if (index < 0) return nullptr;
  const std::vector<AccessibleNode*>& children = parent.children;
  if (!parent.counts_model())
    return static_cast<size_t>(index) < children.size() ? children[static_cast<size_t>(index)] : nullptr;
  const int64_t places = model_places(parent);
  if (index < places) {
    for (const AccessibleNode* child : children)
      if (model_index(parent, *child) == index) return child;
    if (place) *place = parent.offers(kOffersTable) ? table_place(parent, index) : AccessiblePlace{index, -1};
    return nullptr;
  }
  int64_t extra = places;
  for (const AccessibleNode* child : children) {
    const int64_t at = model_index(parent, *child);
    if (at >= 0 && at < places) continue;
    if (extra++ == index) return child;
  }
  return nullptr;
}

int32_t table_index(const AccessibleNode& table, int32_t row, int32_t column) {
  if (!table.counts_model() || !table.offers(kOffersTable) || column < 0 || column >= table.columns || row < -1 ||
      row >= table.rows)
    return -1;
  const int64_t index = (int64_t{row} + 1) * table.columns + column;
  return index < model_places(table) ? static_cast<int32_t>(index) : -1;
}

AccessiblePlace table_place(const AccessibleNode& table, int32_t index) {
  if (!table.counts_model() || !table.offers(kOffersTable) || index < 0 || index >= model_places(table)) return {};
  return {index / table.columns - 1, index % table.columns};
}

AccessibilityLayer* accessibility_layer() { return active_layer; }
void set_accessibility_layer(AccessibilityLayer* layer) { active_layer = layer; }

AccessibilityLayer::AccessibilityLayer(std::string_view application_name, std::string_view title) {
  application_.role = AccessibleRole::Application;
  assign_name(application_.name, application_name);
  application_.states = kAccessibleEnabled;
  frame_.role = AccessibleRole::Frame;
  raw_title_ = title;
  assign_name(frame_.name, title);
  told_title_ = frame_.name;
  frame_.states = kAccessibleEnabled;
  frame_.parent = &application_;
  application_.children.push_back(&frame_);
}

const AccessibleNode* AccessibilityLayer::find(AccessibleKey key) const {
  const auto it = nodes_.find(key);
  return it == nodes_.end() ? nullptr : it->second.get();
}

const AccessibleNode* AccessibilityLayer::cell(const AccessibleNode& table, int32_t row, int32_t column) const {
  for (const AccessibleNode* child : table.children)
    if (child->row == row && child->column == column && child->offers(kOffersCell)) return child;
  return nullptr;
}

void AccessibilityLayer::begin_frame() {
  used_ = 0;
  containers_.clear();
  in_frame_ = true;
  pending_click_ = incoming_click_;
  incoming_click_ = 0;
  pending_value_ = incoming_value_;
  incoming_value_.reset();
}

void AccessibilityLayer::report(const AccessibleReport& report) {
  if (!in_frame_ || report.key == 0) return;
  if (used_ == entries_.size()) entries_.emplace_back();
  Entry& e = entries_[used_++];
  e.report = report;
  e.report.states &= kAccessibleReported;
  if (e.report.parent == 0 && !containers_.empty() && containers_.back() != report.key)
    e.report.parent = containers_.back();
  assign_name(e.name, report.name);
  e.report.name = e.name;
  assign_text(e.description, report.description);
  e.report.description = e.description;
  assign_text(e.text, report.text);
  e.report.text = e.text;
  e.node = nullptr;
}

void AccessibilityLayer::enter(AccessibleKey container) {
  if (in_frame_) containers_.push_back(container);
}

void AccessibilityLayer::leave() {
  if (in_frame_ && !containers_.empty()) containers_.pop_back();
}

void AccessibilityLayer::announce(std::string_view text) {
  if (text.empty()) return;
  if (!announcing_.empty()) announcing_ += ". ";
  announcing_ += text;
}

bool AccessibilityLayer::take_click(AccessibleKey key) {
  if (key == 0 || pending_click_ != key) return false;
  pending_click_ = 0;
  return true;
}

std::optional<double> AccessibilityLayer::take_value(AccessibleKey key) {
  if (key == 0 || !pending_value_ || pending_value_->first != key) return std::nullopt;
  const double value = pending_value_->second;
  pending_value_.reset();
  return value;
}

bool AccessibilityLayer::click(const AccessibleNode& node) {
  if (!node.actionable() || !(node.states & kAccessibleEnabled) || node.key == 0) return false;
  incoming_click_ = node.key;
  return true;
}

bool AccessibilityLayer::set_value(const AccessibleNode& node, double value) {
  if (!node.offers(kOffersValue) || !(node.states & kAccessibleEnabled) || node.key == 0 || value != value)
    return false;
  incoming_value_ = {node.key, value};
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

void AccessibilityLayer::drop_retired(AccessibleSink& sink) {
  if (!retired_) return;
  if (focused_ == retired_.get()) focused_ = nullptr;
  if (left_ == retired_.get()) left_ = nullptr;
  sink.destroyed(*retired_);
  retired_.reset();
}

void AccessibilityLayer::announce_rename(AccessibleNode& node, Clock::time_point now, AccessibleSink& sink) {
  node.announced_at = now;
  node.rename_held = false;
  sink.renamed(node);
}

// The children of `parent` become `fresh`. Children that stay keep their
// order in the common case (rows inserted, removed or scrolled): only the
// others are removed and added. When the ones that stay changed order, all
// are removed and added again (the objects themselves stay). A table that
// manages its cells tells nobody: a client asks it for the cells it wants.
void AccessibilityLayer::diff_children(AccessibleNode& parent, std::vector<AccessibleNode*>& fresh,
                                       AccessibleSink& sink) {
  std::vector<AccessibleNode*>& old = parent.children;
  if (old == fresh) return;
  const bool told = !parent.manages_descendants();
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
    if (told) sink.removed(parent, i, *n);
    if (n->parent == &parent) n->parent = nullptr;
  }
  for (size_t i = 0; i < fresh.size(); ++i) {
    AccessibleNode* n = fresh[i];
    if (n->parent == &parent) continue;  // stayed
    old.insert(old.begin() + static_cast<std::ptrdiff_t>(i), n);
    n->parent = &parent;
    if (told) sink.added(parent, i, *n);
  }
}

// An object reported again takes the frame's report: what a client is told
// of is written down for the end of the frame.
void AccessibilityLayer::update_node(AccessibleNode& node, Entry& e, Clock::time_point now) {
  const AccessibleReport& r = e.report;
  // A table's cells are asked for, not told of: a cell renamed is news to
  // nobody (a reader reads the cell the focus comes to).
  const bool told = !(node.parent && node.parent->manages_descendants());
  if (node.name != e.name) {
    node.name = e.name;
    if (!told) {
      // read when asked
    } else if (now - node.announced_at >= kRenamePause) {
      renamed_.push_back(&node);
    } else if (!node.rename_held) {
      node.rename_held = true;
      held_.push_back(&node);
    }
  }
  if (const AccessibleStates changed = (node.states ^ r.states) & kAccessibleReported; changed != 0) {
    state_changes_.emplace_back(&node, changed);
    node.states ^= changed;
  }
  if (node.description != e.description) {
    node.description = e.description;
    redescribed_.push_back(&node);
  }
  if (node.text != e.text) {
    retexted_.emplace_back(&node, std::move(node.text));
    node.text = e.text;
  }
  if (node.caret != r.caret) {
    node.caret = r.caret;
    caret_moved_.push_back(&node);
  }
  if (node.value != r.value) {
    node.value = r.value;
    revalued_.push_back(&node);
  }
}

AccessibleNode* AccessibilityLayer::focus_target(const AccessibleWindow& window) const {
  if (!window.active || !active_window_) return nullptr;
  AccessibleNode* focus = nullptr;
  if (window.focus != 0) {
    const auto it = nodes_.find(window.focus);
    if (it != nodes_.end() && it->second->focusable() && is_under(it->second.get(), active_window_))
      focus = it->second.get();
  }
  // A tree, table or list holding the focus hands it to its current row, or
  // to the control its current row holds (a box to tick).
  if (focus && focus->has(kTraitRows))
    for (AccessibleNode* child : focus->children) {
      if (child->states & kAccessibleCurrent) return child;
      for (AccessibleNode* inner : child->children)
        if (inner->states & kAccessibleCurrent) return inner;
    }
  // A window whose controls have none hands it to its default button.
  if (!focus && active_window_ != &frame_) focus = find_with_state(*active_window_, kAccessibleDefault);
  return focus;
}

std::optional<AccessibilityLayer::Clock::time_point> AccessibilityLayer::end_frame(const AccessibleWindow& window,
                                                                                   Clock::time_point now,
                                                                                   AccessibleSink& sink) {
  in_frame_ = false;
  pending_click_ = 0;
  pending_value_.reset();
  containers_.clear();
  const uint64_t frame = ++frame_number_;
  made_.clear();
  state_changes_.clear();
  renamed_.clear();
  redescribed_.clear();
  retexted_.clear();
  caret_moved_.clear();
  revalued_.clear();
  dead_.clear();

  // The outcomes told are objects of their own, each made showing once; an
  // older one, kept for a reader that asks, shows no more once a newer one
  // is told.
  AccessibleNode* told = nullptr;
  if (!announcing_.empty() && !announcing_since_) announcing_since_ = now;
  if (!announcing_.empty() && (sink.heard() || now - *announcing_since_ >= kUnheardWait)) {
    announcements_.push_back(std::move(announcing_));
    announcing_.clear();
    announcing_since_.reset();
    ++announced_count_;
    if (announcements_.size() > kKeptAnnouncements) announcements_.erase(announcements_.begin());
  }
  for (size_t i = 0; i < announcements_.size(); ++i) {
    const AccessibleKey key = kFirstAnnouncementKey + announced_count_ - announcements_.size() + i;
    const std::string& text = announcements_[i];
    const bool in = in_frame_;
    in_frame_ = true;
    const AccessibleStates latest = i + 1 == announcements_.size() ? 0 : kAccessibleHidden;
    report({key, 0, AccessibleRole::Notification, text, kAccessibleEnabled | latest, {}});
    in_frame_ = in;
  }

  // Objects: the ones reported again are brought up to date, the others made.
  for (size_t i = 0; i < used_; ++i) {
    Entry& e = entries_[i];
    const AccessibleReport& r = e.report;
    auto [it, fresh] = nodes_.try_emplace(r.key);
    AccessibleNode* node = it->second.get();
    if (!fresh && node->seen == frame) continue;  // the same key twice: the first counts
    // Another kind of widget under the same id is a new object; so is the
    // current row or cell of a table or list (where its focus is) that now
    // stands for another item (another folder's list under the same row
    // number): a reader follows the focus from object to object, says
    // nothing of a focused object renamed in its place, and may keep the
    // name it read of a cell whose renaming nobody is told.
    const bool stands_for_another = !fresh && node->name != e.name && (r.states & kAccessibleCurrent) && node->parent &&
                                    node->parent->manages_descendants();
    if (!fresh && (node->role != r.role || stands_for_another)) {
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
      node->description = e.description;
      node->text = e.text;
      node->caret = r.caret;
      node->value = r.value;
      made_.push_back(node);
      if (r.role == AccessibleRole::Notification && r.key == kFirstAnnouncementKey + announced_count_ - 1) told = node;
    } else {
      update_node(*node, e, now);
    }
    node->bounds = r.bounds;
    node->related = r.related;
    node->level = r.level;
    node->rows = r.rows;
    node->columns = r.columns;
    node->row = r.row;
    node->column = r.column;
    node->seen = frame;
    e.node = node;
  }
  for (AccessibleNode* node : made_) sink.created(*node);

  // Containers: every reported object under its parent, in report order;
  // a parent not reported in this frame stands for the frame. The windows
  // over the main window are the application's, after the frame.
  lists_used_ = 0;
  frame_.seen = frame;
  frame_.listed_under = &application_;
  list_of(&application_).push_back(&frame_);
  list_of(&frame_);
  AccessibleKey last_key = 0;
  AccessibleNode* last_parent = &frame_;
  for (size_t i = 0; i < used_; ++i) {
    Entry& e = entries_[i];
    AccessibleNode* node = e.node;
    if (!node) continue;  // a key that came twice
    AccessibleNode* parent = &frame_;
    if (e.report.parent == kAccessibleApplication) {
      parent = &application_;
    } else if (e.report.parent != 0) {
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
    if (parent != &frame_ && parent != &application_ && parent->seen != frame) continue;
    diff_children(*parent, lists_[i].children, sink);
  }

  // Objects gone: no events on them or their children any more. The one
  // that held the focus stays readable, under the container it was in,
  // until another one takes its place: a reader that moves on from it asks
  // it where it was, to say only what is new where the focus lands (the
  // row, not the window and the tree again).
  std::sort(dead_.begin(), dead_.end(),
            [](const AccessibleNode* a, const AccessibleNode* b) { return a->key < b->key; });
  // The focus may have left it for its container a frame earlier (a row
  // chosen by the keys is drawn once its list has scrolled to it): the
  // reader may not have moved on from it yet.
  AccessibleNode* retiring = nullptr;
  AccessibleNode* retiring_under = nullptr;
  for (AccessibleNode* last : {focused_, left_}) {
    if (retiring || !last || std::find(dead_.begin(), dead_.end(), last) == dead_.end()) continue;
    for (AccessibleNode* p = last->listed_under; p && p != &application_ && !retiring_under; p = p->listed_under)
      if (p->seen == frame) retiring_under = p;
    if (retiring_under) retiring = last;  // its window stays
  }
  for (AccessibleNode* node : dead_) {
    if (retired_ && retired_->parent == node) drop_retired(sink);
    if (node == retiring) {
      drop_retired(sink);
      if (auto it = nodes_.find(node->key); it != nodes_.end() && it->second.get() == node) {
        it->second.release();
        nodes_.erase(it);
      }
      if (node->rename_held) std::erase(held_, node);
      node->rename_held = false;
      node->parent = retiring_under;
      node->children.clear();
      retired_.reset(node);
      continue;
    }
    if (focused_ == node) focused_ = nullptr;
    if (left_ == node) left_ = nullptr;
    if (active_window_ == node) active_window_ = nullptr;
    if (node->rename_held) std::erase(held_, node);
    sink.destroyed(*node);
    if (auto it = nodes_.find(node->key); it != nodes_.end() && it->second.get() == node) {
      nodes_.erase(it);
    } else {
      delete node;  // replaced under its key this frame
    }
  }

  for (AccessibleNode* node : renamed_) announce_rename(*node, now, sink);
  for (AccessibleNode* node : redescribed_) sink.described(*node);
  for (const auto& [node, changed] : state_changes_)
    for (AccessibleStates bit = 1; bit != 0 && bit <= changed; bit <<= 1)
      if (changed & bit) sink.state_changed(*node, bit, (node->states & bit) != 0);
  // A new outcome shows once it is there: that is what a reader speaks.
  if (told) sink.state_changed(*told, kAccessibleHidden, false);

  // Names held back are announced once their pause is over; an outcome not
  // heard is told at the end of its wait.
  std::optional<Clock::time_point> due;
  if (announcing_since_) due = *announcing_since_ + kUnheardWait;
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

  // The window: its title, which of its windows has the keyboard, and the focus.
  frame_.bounds = window.bounds;
  if (window.title != raw_title_) {
    raw_title_ = window.title;
    assign_name(frame_.name, window.title);
  }
  // The title follows what is typed in the target field: while the
  // keyboard stays in a text field of the window, its new name is not told
  // (a reader would say the whole title after each key typed, where it
  // should echo the key); a client that asks reads it meanwhile. It is told
  // once the keyboard leaves the field, before the focus lands elsewhere.
  const bool typing = focused_ && window.active && window.focus == focused_->key && focused_->has(kTraitField) &&
                      (focused_->states & kAccessibleEditable) && is_under(focused_, &frame_);
  if (frame_.name != told_title_ && !typing) {
    told_title_ = frame_.name;
    sink.renamed(frame_);
  }
  // The topmost window over the main one has the keyboard once it shows
  // (it is measured unseen first: a reader takes no window that does not
  // show for the active one).
  AccessibleNode* top = &frame_;
  for (AccessibleNode* child : application_.children)
    if (child->is_window() && !(child->states & kAccessibleHidden)) top = child;
  AccessibleNode* active = window.active ? top : nullptr;
  // The bridge passes nothing on until a client is known to it, which may
  // be frames after the window came up with the keyboard (a reader already
  // running when the program starts): the window's activation and the focus
  // are then told again, or the reader never learns which window is active
  // and drops everything else the program tells it.
  const bool heard = sink.heard();
  const bool first_heard = heard && !heard_;
  heard_ = heard;
  if (first_heard && active && active == active_window_) {
    active->states &= ~kAccessibleActive;
    active_window_ = nullptr;
  }
  if (active != active_window_) {
    if (active_window_) {
      active_window_->states &= ~kAccessibleActive;
      sink.state_changed(*active_window_, kAccessibleActive, false);
    }
    active_window_ = active;
    if (active) {
      active->states |= kAccessibleActive;
      sink.state_changed(*active, kAccessibleActive, true);
    }
  }
  AccessibleNode* focus = focus_target(window);
  const bool focus_came = focus != focused_ || (first_heard && focus);
  if (focus_came) {
    AccessibleNode* from = focus != focused_ ? focused_ : nullptr;
    if (from) left_ = from;
    focused_ = focus;
    sink.focus_moved(from, focus);
  }
  // What a field holds, after the focus: a reader that comes to a field
  // reads it whole, and is told of the typing in it from then on.
  for (auto& [node, before] : retexted_) sink.text_changed(*node, before);
  for (AccessibleNode* node : caret_moved_)
    if (!(focus_came && node == focus)) sink.caret_moved(*node);
  for (AccessibleNode* node : revalued_) sink.value_changed(*node);
  return due;
}

}  // namespace tarnwick
