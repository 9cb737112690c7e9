/*
 * Tests the desktop hand-over against fakes. FakeCommand stands in for xdg-open and records each
 * call. Element 0 of a call is the process id, and the arguments follow. FakeFileManager serves
 * org.freedesktop.FileManager1 on a private session bus from its own thread and main context. Its
 * constructor blocks until the service is registered or has failed. The bus address is placed in
 * the environment before the fake starts, so show_in_explorer reaches the fake.
 */
#include "launch.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <sstream>
#include <thread>

#include "desktop_support.h"
#include "support/fake_command.h"
#include "support/temp_tree.h"

namespace tarnwick {
namespace {

// The process must not stay behind as a zombie of ours: once it has ended it
// is either gone or waits for another parent.
void expect_not_our_zombie(pid_t pid) {
  // Polls every 10 ms for up to 5 s. A process that is still running keeps the loop waiting.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    // An empty read means the /proc entry is gone, so the process was reaped.
    const std::string stat = testing::read_file("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return;  // reaped
    // The command name in parentheses may itself contain spaces or ')'. The fields after the last
    // ") " are the state, then the parent pid.
    const size_t close = stat.rfind(')');
    char state = 0;
    int ppid = 0;
    std::istringstream(stat.substr(close + 2)) >> state >> ppid;
    // A zombie whose parent is another process is acceptable. Only a zombie still parented to this
    // test counts as a failure.
    if (state == 'Z' && ppid != ::getpid()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "process " << pid << " was left as a zombie of the caller";
}

// The folder name holds a semicolon, a $(...) and quotes. The recorded arguments must be exactly
// the path, with nothing split or expanded.
TEST(LaunchTest, OpenPassesThePathAsOneArgumentAndLeavesNoZombie) {
  testing::FakeCommand opener("xdg-open");  // records each call
  testing::TempTree t;
  const std::string folder = t.dir("Minha pasta; $(echo x) 'aspas'");
  const std::string raw = t.file("nome-\xff\xfe.txt", "x");
  open_in_explorer(folder);
  auto calls = opener.wait_for_calls(1);
  open_in_explorer(raw);  // names that are not UTF-8 are still opened
  calls = opener.wait_for_calls(2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(calls[0].begin() + 1, calls[0].end()), std::vector<std::string>{folder});
  EXPECT_EQ(std::vector<std::string>(calls[1].begin() + 1, calls[1].end()), std::vector<std::string>{raw});
  for (const auto& c : calls) expect_not_our_zombie(std::stoi(c[0]));
}

// A file manager on the session bus that records what it was asked to show.
class FakeFileManager {
 public:
  // thread_ is declared last, so it starts only after the mutex, condition variable, state and
  // loop pointer are built. The constructor then waits until run() leaves Starting.
  explicit FakeFileManager(const std::string& address) : thread_([this, address] { run(address); }) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return state_ != State::Starting; });
  }
  // The loop is quit first so that run() returns; join then waits for its cleanup.
  ~FakeFileManager() {
    if (loop_) g_main_loop_quit(loop_);
    thread_.join();
  }
  bool serving() {
    std::lock_guard lock(mutex_);
    return state_ == State::Serving;
  }
  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  enum class State { Starting, Serving, Failed };

  // Only ShowItems is recorded. Every method, ShowFolders included, gets an empty reply.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
    auto* fm = static_cast<FakeFileManager*>(self);
    if (g_strcmp0(method, "ShowItems") == 0) {
      const gchar** uris = nullptr;
      const gchar* startup = nullptr;
      // "^a&s" yields strings borrowed from params. Only the array itself is freed below.
      g_variant_get(params, "(^a&s&s)", &uris, &startup);
      std::lock_guard lock(fm->mutex_);
      for (size_t i = 0; uris && uris[i]; ++i) fm->shown_.push_back(uris[i]);
      g_free(uris);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  // Pushes a private main context as the thread default, so the connection's calls are dispatched
  // by this thread's loop.
  void run(const std::string& address) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'>"
        "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
        "<method name='ShowFolders'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
        "</interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so a call arriving as soon as the
    // name is owned finds a handler.
    bool ok = bus && g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0],
                                                       &vtable, this, nullptr, nullptr) > 0;
    if (ok) {
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
          5000, nullptr, nullptr);
      // Stays 0 when the call fails, so a failed request counts as not owning the name.
      guint32 code = 0;
      if (reply) {
        g_variant_get(reply, "(u)", &code);
        g_variant_unref(reply);
      }
      ok = code == 1;  // primary owner
    }
    // Created even on failure, so the cleanup below always has a loop to unref.
    loop_ = g_main_loop_new(context, FALSE);
    {
      std::lock_guard lock(mutex_);
      state_ = ok ? State::Serving : State::Failed;
    }
    changed_.notify_all();
    // The loop runs only when serving. On failure the thread tears down at once and the
    // constructor sees Failed.
    if (ok) g_main_loop_run(loop_);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_dbus_node_info_unref(node);
    g_main_loop_unref(loop_);
    loop_ = nullptr;
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  // Guards state_ and shown_, which the worker thread writes and the test thread reads.
  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::Starting;
  std::vector<std::string> shown_;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

TEST(LaunchTest, ShowAsksTheFileManagerForTheItem) {
  testing::SessionBus session;
  testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", session.address());
  FakeFileManager fm(session.address());
  ASSERT_TRUE(fm.serving());
  testing::FakeCommand opener("xdg-open");  // records each call
  testing::TempTree t;
  const std::string file = t.file("Relatório final.txt", "x");

  show_in_explorer(file);
  // The item arrives as a file URI with "ó" and the space percent-encoded.
  EXPECT_EQ(fm.shown(), std::vector<std::string>{"file://" + t.root() + "/Relat%C3%B3rio%20final.txt"});

  // A name that is not UTF-8 is not shown at all. The marker opened after it
  // must be the opener's first call.
  show_in_explorer(t.file("x-\xff", "x"));
  // The non-UTF-8 show must reach neither the manager nor the opener, so this marker has to be the
  // opener's first recorded call.
  open_in_explorer("/marcador");
  const auto calls = opener.wait_for_calls(1);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].back(), "/marcador");
  EXPECT_EQ(fm.shown().size(), 1u);
}

// Covers a bus with no manager and then no bus at all. Both times the containing folder is opened
// instead.
TEST(LaunchTest, ShowOpensTheFolderWhenNoFileManagerAnswers) {
  testing::FakeCommand opener("xdg-open");  // records each call
  testing::TempTree t;
  const std::string file = t.file("Pasta com espaço/item.txt", "x");
  {
    testing::SessionBus session;  // a bus on which nobody shows items
    testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", session.address());
    show_in_explorer(file);
  }
  show_in_explorer(file);  // no bus at all
  const auto calls = opener.wait_for_calls(2);
  ASSERT_EQ(calls.size(), 2u);
  // The last argument must be the file's parent folder, not the file.
  for (const auto& c : calls) EXPECT_EQ(c.back(), t.root() + "/Pasta com espaço");
}

}  // namespace
}  // namespace tarnwick
