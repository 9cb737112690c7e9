// The accessibility layer on the desktop's bus: an ATK object of our own for
// each object of the kept tree, an application object as ATK's root, and
// ATK's AT-SPI adaptor (atk-bridge), which puts them on the bus and turns
// their signals into events. Every ATK and GLib type of the interface lives
// here.
//
// The adaptor's connection is served by GLib's default main context, the one
// the desktop's file chooser (GTK) also runs: the shell's wait for events
// iterates it (AccessibilityBridge::wait), so a query is answered while the
// window is idle. ATK asks for the root once, when the adaptor starts: the
// override comes first. GTK started later in the process keeps its hands off
// the tree it finds.
#include <atk-bridge.h>
#include <atk/atk.h>
#include <glib.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "accessibility.h"
#include "version.h"

namespace tarnwick {
namespace {

using Clock = std::chrono::steady_clock;

// [SECTION] The objects

struct TarnwickAccessible {
  AtkObject parent;
  AccessibleNode* node;  // null once its widget is gone
};
struct TarnwickAccessibleClass {
  AtkObjectClass parent;
};

class AtkBridge;
AtkBridge* live_bridge = nullptr;  // the GUI thread's only bridge
std::atomic<bool> waking{false};   // wake() has a context to wake

AccessibleNode* node_of(gpointer object) { return reinterpret_cast<TarnwickAccessible*>(object)->node; }
AtkObject* object_of(const AccessibleNode* node) { return node ? static_cast<AtkObject*>(node->platform) : nullptr; }

// ATK's roles, in the order of AccessibleRole.
constexpr AtkRole kRoles[] = {ATK_ROLE_APPLICATION, ATK_ROLE_FRAME, ATK_ROLE_PUSH_BUTTON, ATK_ROLE_RADIO_BUTTON,
                              ATK_ROLE_SPIN_BUTTON, ATK_ROLE_TREE,  ATK_ROLE_TREE_ITEM,   ATK_ROLE_LABEL};
static_assert(std::size(kRoles) == static_cast<size_t>(AccessibleRole::Label) + 1);

// The layer's states as ATK's: an enabled object is also sensitive (it
// takes input).
constexpr std::pair<AccessibleStates, AtkStateType> kStates[] = {
    {kAccessibleEnabled, ATK_STATE_ENABLED},       {kAccessibleEnabled, ATK_STATE_SENSITIVE},
    {kAccessibleChecked, ATK_STATE_CHECKED},       {kAccessibleSelected, ATK_STATE_SELECTED},
    {kAccessibleExpandable, ATK_STATE_EXPANDABLE}, {kAccessibleExpanded, ATK_STATE_EXPANDED},
    {kAccessibleActive, ATK_STATE_ACTIVE},
};

const gchar* get_name(AtkObject* object) {
  const AccessibleNode* node = node_of(object);
  return node ? node->name.c_str() : nullptr;
}

gint get_n_children(AtkObject* object) {
  const AccessibleNode* node = node_of(object);
  return node ? static_cast<gint>(node->children.size()) : 0;
}

AtkObject* ref_child(AtkObject* object, gint i) {
  const AccessibleNode* node = node_of(object);
  if (!node || i < 0 || static_cast<size_t>(i) >= node->children.size()) return nullptr;
  return ATK_OBJECT(g_object_ref(object_of(node->children[static_cast<size_t>(i)])));
}

AtkObject* get_parent(AtkObject* object) {
  const AccessibleNode* node = node_of(object);
  return node ? object_of(node->parent) : nullptr;
}

gint get_index_in_parent(AtkObject* object) {
  const AccessibleNode* node = node_of(object);
  if (!node || !node->parent) return -1;
  const std::vector<AccessibleNode*>& siblings = node->parent->children;
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i] == node) return static_cast<gint>(i);
  return -1;
}

AtkStateSet* ref_state_set(AtkObject* object);

gboolean do_action(AtkAction* action, gint i);

gint get_n_actions(AtkAction* action) {
  const AccessibleNode* node = node_of(action);
  return node && node->actionable() ? 1 : 0;
}

const gchar* action_name(AtkAction* action, gint i) { return i == 0 && get_n_actions(action) ? "click" : nullptr; }
const gchar* action_localized_name(AtkAction* action, gint i) {
  return i == 0 && get_n_actions(action) ? "clicar" : nullptr;
}

void get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type);

void class_init(gpointer klass, gpointer) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = get_name;
  atk->get_n_children = get_n_children;
  atk->ref_child = ref_child;
  atk->get_parent = get_parent;
  atk->get_index_in_parent = get_index_in_parent;
  atk->ref_state_set = ref_state_set;
}

void action_init(gpointer iface, gpointer) {
  auto* action = static_cast<AtkActionIface*>(iface);
  action->do_action = do_action;
  action->get_n_actions = get_n_actions;
  action->get_name = action_name;
  action->get_localized_name = action_localized_name;
}

void component_init(gpointer iface, gpointer) { static_cast<AtkComponentIface*>(iface)->get_extents = get_extents; }

// Every object; the frame is one that also speaks for a window (its
// activation events).
GType accessible_type() {
  static const GType type = [] {
    const GTypeInfo info{sizeof(TarnwickAccessibleClass), nullptr, nullptr, class_init, nullptr, nullptr,
                         sizeof(TarnwickAccessible),      0,       nullptr, nullptr};
    const GType t = g_type_register_static(ATK_TYPE_OBJECT, "TarnwickAccessible", &info, GTypeFlags(0));
    const GInterfaceInfo action{action_init, nullptr, nullptr};
    g_type_add_interface_static(t, ATK_TYPE_ACTION, &action);
    const GInterfaceInfo component{component_init, nullptr, nullptr};
    g_type_add_interface_static(t, ATK_TYPE_COMPONENT, &component);
    return t;
  }();
  return type;
}

GType frame_type() {
  static const GType type = [] {
    const GTypeInfo info{sizeof(TarnwickAccessibleClass), nullptr, nullptr, nullptr, nullptr, nullptr,
                         sizeof(TarnwickAccessible),      0,       nullptr, nullptr};
    const GType t = g_type_register_static(accessible_type(), "TarnwickAccessibleFrame", &info, GTypeFlags(0));
    const GInterfaceInfo window{nullptr, nullptr, nullptr};
    g_type_add_interface_static(t, ATK_TYPE_WINDOW, &window);
    return t;
  }();
  return type;
}

// A new object for `node`. Its role is set as a field: setting it through
// ATK would announce a change of an object nobody knows yet.
AtkObject* make_object(AccessibleNode& node, GType type) {
  auto* object = static_cast<TarnwickAccessible*>(g_object_new(type, nullptr));
  object->node = &node;
  ATK_OBJECT(object)->role = kRoles[static_cast<size_t>(node.role)];
  node.platform = object;
  return ATK_OBJECT(object);
}

void forget_object(AccessibleNode& node) {
  if (!node.platform) return;
  auto* object = static_cast<TarnwickAccessible*>(node.platform);
  object->node = nullptr;
  node.platform = nullptr;
  g_object_unref(object);
}

// [SECTION] The bridge

// Whether a session bus (or the accessibility bus itself) can be reached
// without starting one: without either, asking for the bus would launch a
// daemon of its own.
bool bus_available() {
  if (const char* off = std::getenv("NO_AT_BRIDGE"); off && std::string_view(off) == "1") return false;
  for (const char* variable : {"AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"})
    if (const char* address = std::getenv(variable); address && *address) return true;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    struct stat st {};
    const std::string bus = std::string(runtime) + "/bus";
    if (::stat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
  }
  return false;
}

AtkObject* util_get_root();
const gchar* util_toolkit_name() { return "Tarnwick"; }
const gchar* util_toolkit_version() { return kProgramVersion; }

class AtkBridge : public AccessibilityBridge, private AccessibleSink {
 public:
  AtkBridge(std::string_view title, std::function<void()> acted) : layer_("Tarnwick", title), acted_(std::move(acted)) {
    make_object(layer_.application(), accessible_type());
    make_object(layer_.frame(), frame_type());
  }

  ~AtkBridge() override {
    if (started_) atk_bridge_adaptor_cleanup();
    set_accessibility_layer(nullptr);
    waking = false;
    live_bridge = nullptr;
    forget_all(layer_.frame());
    forget_object(layer_.application());
  }

  bool connect() {
    live_bridge = this;
    AtkUtilClass* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));  // kept for good
    util->get_root = util_get_root;
    util->get_toolkit_name = util_toolkit_name;
    util->get_toolkit_version = util_toolkit_version;
    if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) return false;
    started_ = true;
    set_accessibility_layer(&layer_);
    waking = true;
    return true;
  }

  AccessibilityLayer& layer() { return layer_; }

  bool click(const AccessibleNode& node) {
    if (!layer_.click(node)) return false;
    acted_();
    return true;
  }

  void begin_frame() override { layer_.begin_frame(); }

  std::optional<Clock::time_point> end_frame(const AccessibleWindow& window) override {
    return layer_.end_frame(window, Clock::now(), *this);
  }

  void wait(int fd, std::optional<std::chrono::milliseconds> timeout) override {
    GMainContext* context = g_main_context_default();
    GPollFD window{fd, G_IO_IN, 0};
    if (!g_main_context_acquire(context)) {  // another thread runs it: only the window
      g_poll(&window, 1, timeout ? static_cast<gint>(timeout->count()) : -1);
      return;
    }
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    gint glib_timeout = -1;
    gint count = 0;
    while ((count = g_main_context_query(context, priority, &glib_timeout, fds_.data(),
                                         static_cast<gint>(fds_.size()))) > static_cast<gint>(fds_.size()))
      fds_.resize(static_cast<size_t>(count));
    std::vector<GPollFD> polled(fds_.begin(), fds_.begin() + count);
    polled.push_back(window);
    gint wait_ms = glib_timeout;
    if (timeout) {
      const auto ours = static_cast<gint>(std::max<std::chrono::milliseconds::rep>(timeout->count(), 0));
      wait_ms = wait_ms < 0 ? ours : std::min(wait_ms, ours);
    }
    g_poll(polled.data(), static_cast<guint>(polled.size()), wait_ms);
    polled.pop_back();
    if (g_main_context_check(context, priority, polled.data(), count)) g_main_context_dispatch(context);
    g_main_context_release(context);
  }

  void serve() override {
    for (int i = 0; i < kServeLimit && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
  }

 private:
  // At most this many dispatches between two frames while frames are due:
  // enough for a client's burst of queries, and an end with GTK's sources.
  static constexpr int kServeLimit = 32;

  void forget_all(AccessibleNode& node) {
    for (AccessibleNode* child : node.children) forget_all(*child);
    forget_object(node);
  }

  // [SECTION] What changed, as ATK signals
  void created(AccessibleNode& node) override { make_object(node, accessible_type()); }
  void added(AccessibleNode& parent, size_t index, AccessibleNode& child) override {
    g_signal_emit_by_name(object_of(&parent), "children-changed::add", static_cast<guint>(index), object_of(&child));
  }
  void removed(AccessibleNode& parent, size_t index, AccessibleNode& child) override {
    g_signal_emit_by_name(object_of(&parent), "children-changed::remove", static_cast<guint>(index), object_of(&child));
  }
  void destroyed(AccessibleNode& node) override { forget_object(node); }
  void renamed(AccessibleNode& node) override { g_object_notify(G_OBJECT(object_of(&node)), "accessible-name"); }
  void state_changed(AccessibleNode& node, AccessibleStates state, bool on) override {
    AtkObject* object = object_of(&node);
    for (const auto& [bit, atk] : kStates)
      if (bit == state) atk_object_notify_state_change(object, atk, on);
    if (state == kAccessibleActive) g_signal_emit_by_name(object, on ? "activate" : "deactivate");
  }
  void focus_moved(AccessibleNode* from, AccessibleNode* to) override {
    if (from) atk_object_notify_state_change(object_of(from), ATK_STATE_FOCUSED, FALSE);
    if (!to) return;
    atk_object_notify_state_change(object_of(to), ATK_STATE_FOCUSED, TRUE);
    // The focus event of clients that still listen for it.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    atk_focus_tracker_notify(object_of(to));
    G_GNUC_END_IGNORE_DEPRECATIONS
  }

  AccessibilityLayer layer_;
  std::function<void()> acted_;
  bool started_ = false;
  std::vector<GPollFD> fds_ = std::vector<GPollFD>(16);
};

AtkObject* util_get_root() { return live_bridge ? object_of(&live_bridge->layer().application()) : nullptr; }

AtkStateSet* ref_state_set(AtkObject* object) {
  AtkStateSet* set = atk_state_set_new();
  const AccessibleNode* node = node_of(object);
  if (!node || !live_bridge) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  for (const auto& [bit, atk] : kStates)
    if (node->states & bit) atk_state_set_add_state(set, atk);
  if (node->role != AccessibleRole::Application) {
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    atk_state_set_add_state(set, ATK_STATE_SHOWING);
  }
  if ((node->states & kAccessibleEnabled) && node->focusable()) atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
  if (live_bridge->layer().focused() == node) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
  if (node->role == AccessibleRole::TreeItem) atk_state_set_add_state(set, ATK_STATE_SELECTABLE);
  return set;
}

gboolean do_action(AtkAction* action, gint i) {
  const AccessibleNode* node = node_of(action);
  return i == 0 && node && live_bridge && live_bridge->click(*node);
}

// Window pixels, made screen pixels with the window's place; the frame's
// bounds are on the screen already.
void get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type) {
  const AccessibleNode* node = node_of(component);
  AccessibleBounds b;
  if (node && live_bridge && node->role != AccessibleRole::Application) {
    const AccessibleBounds& window = live_bridge->layer().window_bounds();
    b = node->bounds;
    if (node->role == AccessibleRole::Frame) {
      if (type != ATK_XY_SCREEN) b.x = b.y = 0;
    } else if (type == ATK_XY_SCREEN) {
      b.x += window.x;
      b.y += window.y;
    } else if (type == ATK_XY_PARENT && node->parent && node->parent->role != AccessibleRole::Frame) {
      b.x -= node->parent->bounds.x;
      b.y -= node->parent->bounds.y;
    }
  }
  if (x) *x = static_cast<gint>(b.x);
  if (y) *y = static_cast<gint>(b.y);
  if (width) *width = static_cast<gint>(b.width);
  if (height) *height = static_cast<gint>(b.height);
}

}  // namespace

std::unique_ptr<AccessibilityBridge> AccessibilityBridge::start(std::string_view title, std::function<void()> acted) {
  if (live_bridge || !bus_available()) return nullptr;
  auto bridge = std::make_unique<AtkBridge>(title, std::move(acted));
  if (!bridge->connect()) return nullptr;
  return bridge;
}

void AccessibilityBridge::wake() {
  if (waking.load(std::memory_order_relaxed)) g_main_context_wakeup(nullptr);
}

}  // namespace tarnwick
