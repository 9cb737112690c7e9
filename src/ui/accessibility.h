// The window on the desktop's accessibility bus, for screen readers.
//
// The toolkit draws widgets that it forgets at the end of the frame, so each
// widget reports itself where it is drawn: what it is (a role), its name,
// its states (enabled, checked, ...), where it lies and in which container.
// At the end of the frame the layer brings its kept tree of accessible
// objects up to date and tells the desktop's bridge only what changed:
// objects added or removed, names and states. An object keeps its identity
// from frame to frame through its key, the toolkit id of the widget, which
// does not change with its caption (for tree rows, the node).
//
// An assistive technology's action on an object ("click") waits for the
// next frame, where the widget asks for it on the path of its mouse click
// (take_click), so both run the same code. A disabled widget never takes
// one: the bridge tells the client that the action was done whatever the
// program answers, so the refusal has to be the widget's own.
//
// This header and accessibility.cpp are toolkit-free; everything that speaks
// to the desktop (ATK, its AT-SPI adaptor, GLib) is in accessibility_atk.cpp,
// started by the shell. Without a bridge (no session bus, NO_AT_BRIDGE=1,
// the frame tests that run without a window) no layer is active and a
// widget's report costs one test.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarnwick {

enum class AccessibleRole : uint8_t {
  Application,
  Frame,
  PushButton,
  RadioButton,
  SpinButton,  // a number field
  Tree,
  TreeItem,
  Label,
};

// States beside the role, as bits. Focused and active come from the window
// at the end of the frame, never from a report.
using AccessibleStates = uint8_t;
inline constexpr AccessibleStates kAccessibleEnabled = 1;
inline constexpr AccessibleStates kAccessibleChecked = 2;     // a radio choice chosen, a toggle on
inline constexpr AccessibleStates kAccessibleSelected = 4;    // a tree row at the current position
inline constexpr AccessibleStates kAccessibleExpandable = 8;  // a tree row with children
inline constexpr AccessibleStates kAccessibleExpanded = 16;
inline constexpr AccessibleStates kAccessibleFocused = 32;
inline constexpr AccessibleStates kAccessibleActive = 64;  // the frame, while the window has the keyboard

// Window pixels from the top left of the window's drawing area (for the
// frame: the screen's).
struct AccessibleBounds {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const AccessibleBounds&) const = default;
};

// A widget's identity: its toolkit id. 0 stands for the frame (as a parent).
using AccessibleKey = uint64_t;

struct AccessibleReport {
  AccessibleKey key = 0;
  AccessibleKey parent = 0;  // a container reported in the same frame; 0: the frame
  AccessibleRole role = AccessibleRole::PushButton;
  std::string_view name;  // line breaks become blanks
  AccessibleStates states = kAccessibleEnabled;
  AccessibleBounds bounds;
};

// One object of the kept tree.
struct AccessibleNode {
  AccessibleKey key = 0;
  AccessibleRole role = AccessibleRole::PushButton;
  std::string name;  // always the latest, also while its announcement is held back
  AccessibleStates states = 0;
  AccessibleBounds bounds;
  AccessibleNode* parent = nullptr;
  std::vector<AccessibleNode*> children;
  void* platform = nullptr;  // the bridge's object for it

  // Takes an action (a click) and can hold the keyboard focus.
  bool actionable() const;
  bool focusable() const;

  // The layer's bookkeeping.
  uint64_t seen = 0;                       // the last frame that reported it
  AccessibleNode* listed_under = nullptr;  // its container in that frame
  std::chrono::steady_clock::time_point announced_at{};
  bool rename_held = false;
};

// What the layer tells the bridge at the end of a frame, in this order:
// objects made, children removed, children added, objects gone, name and
// state changes, the focus.
class AccessibleSink {
 public:
  virtual ~AccessibleSink() = default;
  virtual void created(AccessibleNode& node) = 0;
  virtual void added(AccessibleNode& parent, size_t index, AccessibleNode& child) = 0;
  virtual void removed(AccessibleNode& parent, size_t index, AccessibleNode& child) = 0;
  virtual void destroyed(AccessibleNode& node) = 0;  // the node goes after this
  virtual void renamed(AccessibleNode& node) = 0;
  virtual void state_changed(AccessibleNode& node, AccessibleStates state, bool on) = 0;  // one bit
  virtual void focus_moved(AccessibleNode* from, AccessibleNode* to) = 0;
};

// The window as the shell sees it at the end of a frame.
struct AccessibleWindow {
  std::string_view title;
  bool active = false;      // it has the keyboard
  AccessibleKey focus = 0;  // the id the toolkit's keyboard navigation holds
  AccessibleBounds bounds;  // its drawing area on the screen
};

class AccessibilityLayer {
 public:
  using Clock = std::chrono::steady_clock;
  // A name that keeps changing (sizes counting up during a scan) is
  // announced at most this often; a query always reads the latest.
  static constexpr Clock::duration kRenamePause = std::chrono::seconds(1);

  AccessibilityLayer(std::string_view application_name, std::string_view title);
  AccessibilityLayer(const AccessibilityLayer&) = delete;
  AccessibilityLayer& operator=(const AccessibilityLayer&) = delete;

  AccessibleNode& application() { return application_; }
  AccessibleNode& frame() { return frame_; }
  const AccessibleNode* find(AccessibleKey key) const;
  const AccessibleNode* focused() const { return focused_; }
  const AccessibleBounds& window_bounds() const { return frame_.bounds; }
  size_t size() const { return nodes_.size(); }

  // [SECTION] In the frame
  void begin_frame();
  void report(const AccessibleReport& report);
  // True once when an action on `key` waits from before the frame began;
  // the widget takes it as a click of its own.
  bool take_click(AccessibleKey key);
  // Brings the kept tree up to the frame's reports and tells `sink` what
  // changed. Returns when a frame is wanted to announce a name held back.
  std::optional<Clock::time_point> end_frame(const AccessibleWindow& window, Clock::time_point now,
                                             AccessibleSink& sink);

  // [SECTION] Between frames (from the bridge)
  // An assistive technology's click on `node`, for the next frame; false
  // when it takes no action or is disabled.
  bool click(const AccessibleNode& node);

 private:
  struct Entry {
    AccessibleReport report;  // its name points into `name`
    std::string name;
    AccessibleNode* node = nullptr;
  };
  struct ChildList {
    AccessibleNode* parent = nullptr;
    std::vector<AccessibleNode*> children;
  };
  std::vector<AccessibleNode*>& list_of(AccessibleNode* parent);
  void diff_children(AccessibleNode& parent, std::vector<AccessibleNode*>& fresh, AccessibleSink& sink);
  void announce_rename(AccessibleNode& node, Clock::time_point now, AccessibleSink& sink);

  AccessibleNode application_;
  AccessibleNode frame_;
  std::string raw_title_;  // the title as the window has it
  std::unordered_map<AccessibleKey, std::unique_ptr<AccessibleNode>> nodes_;
  uint64_t frame_number_ = 0;
  bool in_frame_ = false;
  AccessibleNode* focused_ = nullptr;

  // Kept from frame to frame for their capacity.
  std::vector<Entry> entries_;
  size_t used_ = 0;
  std::vector<ChildList> lists_;
  size_t lists_used_ = 0;
  std::vector<AccessibleNode*> dead_;
  std::vector<AccessibleNode*> made_;
  std::vector<std::pair<AccessibleNode*, AccessibleStates>> state_changes_;
  std::vector<AccessibleNode*> renamed_;
  std::vector<AccessibleNode*> held_;

  AccessibleKey incoming_click_ = 0;  // asked between frames
  AccessibleKey pending_click_ = 0;   // for this frame
};

// The layer widgets report to while the shell's bridge runs; null otherwise.
AccessibilityLayer* accessibility_layer();
void set_accessibility_layer(AccessibilityLayer* layer);

// The bridge to the desktop's accessibility bus, on the GUI thread.
class AccessibilityBridge {
 public:
  using Clock = std::chrono::steady_clock;
  // Puts the application with its window `title` on the bus, and makes its
  // layer the one widgets report to. None when there is no bus (no session
  // bus, NO_AT_BRIDGE=1) or the bridge does not start. `acted` is called
  // when an action waits for the next frame (on the GUI thread, from wait
  // or serve): the window draws the frames that input gets.
  static std::unique_ptr<AccessibilityBridge> start(std::string_view title, std::function<void()> acted);
  virtual ~AccessibilityBridge() = default;

  virtual void begin_frame() = 0;
  // See AccessibilityLayer::end_frame.
  virtual std::optional<Clock::time_point> end_frame(const AccessibleWindow& window) = 0;
  // Sleeps until the window system's connection `fd` has something to read,
  // a request for the bus arrives (it is answered), wake() is called, or
  // `timeout` passes. Uses no processor time while nothing happens.
  virtual void wait(int fd, std::optional<std::chrono::milliseconds> timeout) = 0;
  // Answers what the bus asked meanwhile, without waiting; bounded, since
  // the desktop's toolkit in the process may always have more.
  virtual void serve() = 0;
  // Ends a wait, from any thread.
  static void wake();
};

}  // namespace tarnwick
