#include "desktop/launch.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "desktop/desktop_support.h"
#include "support/fake_command.h"
#include "support/temp_tree.h"

namespace tarnwick {
namespace {

using testing::EnvChange;
using testing::ProgramRun;

// A desktop of the test's own, whose folders are the only ones the desktop
// reads: with an opener, the application "abridor-teste" (a FakeCommand) is
// the default for folders and for the types of the files the tests open;
// without one, no application is known at all.
class Desktop {
 public:
  explicit Desktop(bool with_opener) {
    data_ = folder_.dir("dados");
    config_ = folder_.dir("config");
    if (!with_opener) return;
    folder_.file("dados/applications/abridor.desktop",
                 "[Desktop Entry]\nType=Application\nName=Abridor\nExec=abridor-teste %f\n"
                 "MimeType=inode/directory;text/plain;application/octet-stream;\n");
    folder_.file("config/mimeapps.list",
                 "[Default Applications]\ninode/directory=abridor.desktop\ntext/plain=abridor.desktop\n"
                 "application/octet-stream=abridor.desktop\n");
  }
  // The desktop's folders, and a session bus (by default one that is not
  // there).
  std::vector<EnvChange> env(std::string bus = "unix:path=/nenhum/barramento") const {
    return {{"XDG_DATA_HOME", data_},
            {"XDG_DATA_DIRS", data_},
            {"XDG_CONFIG_HOME", config_},
            {"XDG_CONFIG_DIRS", config_},
            {"DBUS_SESSION_BUS_ADDRESS", std::move(bus)}};
  }

 private:
  testing::TempTree folder_;
  std::string data_, config_;
};

// open_in_explorer or show_in_explorer ("open", "show") in a process of its
// own with the environment changed as asked.
ProgramRun hand_over(const char* how, const std::string& path, const std::vector<EnvChange>& env) {
  return testing::run_program({LAUNCH_PROBE, how, path}, env);
}

// The process must not stay behind as a zombie of `parent`: once it has
// ended it is either gone or waits for another parent.
void expect_not_zombie_of(pid_t pid, pid_t parent) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string stat = testing::read_file("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return;  // reaped
    const size_t close = stat.rfind(')');
    char state = 0;
    int ppid = 0;
    std::istringstream(stat.substr(close + 2)) >> state >> ppid;
    if (state == 'Z' && ppid != parent) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "process " << pid << " was left as a zombie of " << parent;
}

TEST(LaunchTest, OpenPassesThePathAsOneArgumentAndLeavesNoZombie) {
  testing::FakeCommand opener("abridor-teste");  // records each call
  Desktop desktop(/*with_opener=*/true);
  testing::TempTree t;
  const std::string folder = t.dir("Minha pasta; $(echo x) 'aspas'");
  const std::string raw = t.file("nome-\xff\xfe.txt", "x");
  {
    // The caller stays while the opener runs and ends: the opener is never
    // its child to reap.
    testing::BackgroundProgram caller({LAUNCH_PROBE, "open", folder, "espera"}, desktop.env());
    EXPECT_EQ(caller.read_line(), "ok");
    const auto calls = opener.wait_for_calls(1);
    ASSERT_EQ(calls.size(), 1u);
    expect_not_zombie_of(std::stoi(calls[0][0]), caller.pid());
  }
  const ProgramRun run = hand_over("open", raw, desktop.env());  // names that are not UTF-8 are still opened
  EXPECT_EQ(run.output, "ok\n");
  EXPECT_EQ(run.errors, "");
  const auto calls = opener.wait_for_calls(2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(calls[0].begin() + 1, calls[0].end()), std::vector<std::string>{folder});
  EXPECT_EQ(std::vector<std::string>(calls[1].begin() + 1, calls[1].end()), std::vector<std::string>{raw});
}

// Nothing on the desktop opens anything, and no opener is on PATH: every
// hand-over fails with a text naming the item, and nothing reaches standard
// error.
TEST(LaunchTest, WithoutAnyApplicationEachHandOverFailsNamingTheItem) {
  Desktop desktop(/*with_opener=*/false);
  testing::TempTree t;
  std::vector<EnvChange> env = desktop.env();
  env.emplace_back("PATH", t.dir("sem-programas"));
  const std::string draft = t.file("relatorio-1.eml", "To: \r\n");
  const std::string page = t.file("relatorio-2.html", "<html></html>");
  const std::string folder = t.dir("Pasta com espaço");
  const std::string raw = t.file("nome-\xff.txt", "x");
  const std::string raw_shown = t.root() + "/nome-\uFFFD.txt";
  const std::string gone = t.path("apagado depois da análise.txt");
  struct Case {
    const char* how;
    std::string path;
    std::string output;
  } cases[] = {
      {"open", draft, "Nenhum programa da área de trabalho abriu o item. Ele está em:\n" + draft + "\n"},
      {"open", page, "Nenhum programa da área de trabalho abriu o item. Ele está em:\n" + page + "\n"},
      {"open", folder, "Nenhum programa da área de trabalho abriu o item. Ele está em:\n" + folder + "\n"},
      {"open", gone, "O item não existe mais. Ele estava em:\n" + gone + "\n"},
      {"show", draft, "Nenhum gerenciador de arquivos abriu a pasta do item. Ele está em:\n" + draft + "\n"},
      {"show", gone, "O item não existe mais. Ele estava em:\n" + gone + "\n"},
      // A name that is not UTF-8 is tried like any other, and the failure
      // names it.
      {"show", raw, "Nenhum gerenciador de arquivos abriu a pasta do item. Ele está em:\n" + raw_shown + "\n"},
      // The root of several analysed folders has no path: nothing to hand over.
      {"open", "", "ok\n"},
      {"show", "", "ok\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const ProgramRun run = hand_over(c.how, c.path, env);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.errors, "");
  }
}

// A path no desktop program can open (PATH_MAX bytes or more, as items deep
// in a long chain of folders have) is refused with a text for the user, and
// neither call hands it on.
TEST(LaunchTest, PathsTooLongForTheDesktopAreRefused) {
  const std::string under = "/" + std::string(PATH_MAX - 2, 'a');  // PATH_MAX - 1 bytes
  const std::string at = under + "b";
  EXPECT_TRUE(check_desktop_path(under));
  const auto refused = check_desktop_path(at);
  ASSERT_FALSE(refused);
  const std::string text =
      "O caminho deste item tem 4.096 bytes, mais que os 4.095 que os programas da área de trabalho aceitam.";
  EXPECT_EQ(refused.error(), text);
  EXPECT_FALSE(check_desktop_path(at + "/" + std::string(20000, 'c')));

  testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nenhum/barramento");
  const auto opened = open_in_explorer(at);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), text);
  const auto shown = show_in_explorer(at + "/item");
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(),
            "O caminho deste item tem 4.101 bytes, mais que os 4.095 que os programas da área de "
            "trabalho aceitam.");
}

// A NUL byte would end the path early and hand the desktop a folder above the
// item: such a path is refused with a text naming it, and neither call hands
// anything on.
TEST(LaunchTest, PathsWithANulByteAreRefused) {
  const std::string path = std::string("/srv/victim\0x/inner", 19);
  const std::string text =
      "O caminho deste item contém um caractere nulo e não pode ser usado:\n/srv/victim\xEF\xBF\xBDx/inner";
  const auto refused = check_desktop_path(path);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), text);
  testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nenhum/barramento");
  const auto opened = open_in_explorer(path);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), text);
  const auto shown = show_in_explorer(path);
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(), text);

  // A path from a file may be of any length; the text shows a bounded part.
  const auto long_one = check_desktop_path(path + std::string(100000, 'n'));
  ASSERT_FALSE(long_one);
  EXPECT_TRUE(long_one.error().starts_with(text)) << long_one.error().substr(0, 200);
  EXPECT_LT(long_one.error().size(), size_t{PATH_MAX} + 100);
  EXPECT_TRUE(long_one.error().ends_with("n…"));
}

// A file manager on the session bus that records what it was asked to show.
class FakeFileManager {
 public:
  explicit FakeFileManager(const std::string& address) : thread_([this, address] { run(address); }) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return state_ != State::Starting; });
  }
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

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
    auto* fm = static_cast<FakeFileManager*>(self);
    if (g_strcmp0(method, "ShowItems") == 0) {
      const gchar** uris = nullptr;
      const gchar* startup = nullptr;
      g_variant_get(params, "(^a&s&s)", &uris, &startup);
      std::lock_guard lock(fm->mutex_);
      for (size_t i = 0; uris && uris[i]; ++i) fm->shown_.push_back(uris[i]);
      g_free(uris);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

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
    bool ok = bus && g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0],
                                                       &vtable, this, nullptr, nullptr) > 0;
    if (ok) {
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
          5000, nullptr, nullptr);
      guint32 code = 0;
      if (reply) {
        g_variant_get(reply, "(u)", &code);
        g_variant_unref(reply);
      }
      ok = code == 1;  // primary owner
    }
    loop_ = g_main_loop_new(context, FALSE);
    {
      std::lock_guard lock(mutex_);
      state_ = ok ? State::Serving : State::Failed;
    }
    changed_.notify_all();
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
  testing::TempTree t;
  const std::string file = t.file("Relatório final.txt", "x");

  EXPECT_TRUE(show_in_explorer(file));
  EXPECT_EQ(fm.shown(), std::vector<std::string>{"file://" + t.root() + "/Relat%C3%B3rio%20final.txt"});

  // A name that is not UTF-8 is shown too: its bytes travel escaped in the
  // item's URI, from which the file manager gets the same path back.
  const std::string raw = t.file("x-\xff", "x");
  EXPECT_TRUE(show_in_explorer(raw));
  ASSERT_EQ(fm.shown().size(), 2u);
  EXPECT_EQ(fm.shown()[1], "file://" + t.root() + "/x-%FF");
  gchar* back = g_filename_from_uri(fm.shown()[1].c_str(), nullptr, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::string(back), raw);
  g_free(back);

  // An item deleted after the analysis: the file manager, which would open
  // its folder all the same, is not asked, and the text says it is gone.
  const std::string gone = t.path("apagado.txt");
  const auto shown = show_in_explorer(gone);
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(), "O item não existe mais. Ele estava em:\n" + gone);
  EXPECT_EQ(fm.shown().size(), 2u);
}

TEST(LaunchTest, ShowOpensTheFolderWhenNoFileManagerAnswers) {
  testing::FakeCommand opener("abridor-teste");  // records each call
  Desktop desktop(/*with_opener=*/true);
  testing::TempTree t;
  const std::string file = t.file("Pasta com espaço/item.txt", "x");
  {
    testing::SessionBus session;  // a bus on which nobody shows items
    EXPECT_EQ(hand_over("show", file, desktop.env(session.address())).output, "ok\n");
  }
  EXPECT_EQ(hand_over("show", file, desktop.env()).output, "ok\n");  // no bus at all
  // A name that is not UTF-8: its folder opens all the same.
  const std::string raw = t.file("pasta-\xff/item.txt", "x");
  EXPECT_EQ(hand_over("show", raw, desktop.env()).output, "ok\n");
  const auto calls = opener.wait_for_calls(3);
  ASSERT_EQ(calls.size(), 3u);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(calls[i].back(), t.root() + "/Pasta com espaço");
  EXPECT_EQ(calls[2].back(), t.root() + "/pasta-\xff");

  // An item deleted after the analysis: where an opener is known, the text
  // says the item is gone rather than that nothing opened it.
  const std::string gone = t.path("apagado.txt");
  EXPECT_EQ(hand_over("open", gone, desktop.env()).output, "O item não existe mais. Ele estava em:\n" + gone + "\n");
  EXPECT_EQ(hand_over("show", gone, desktop.env()).output, "O item não existe mais. Ele estava em:\n" + gone + "\n");
  EXPECT_EQ(opener.wait_for_calls(3).size(), 3u) << "the folder of an item that is gone was opened";
}

// The process ids of `parent`'s children whose command is `name`.
std::vector<pid_t> children_named(pid_t parent, const std::string& name) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = testing::read_file("/proc/" + pid + "/stat");
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    std::istringstream(stat.substr(close + 2)) >> state >> ppid;
    if (ppid == parent && stat.substr(open + 1, close - open - 1) == name) found.push_back(std::stoi(pid));
  }
  return found;
}

// The session bus of the program's own dbus-run-session goes away after a
// hand-over (which leaves GIO's shared connection to it open) and GLib's
// main loop then runs, as it does while the file chooser is open: the
// program keeps running, and the next hand-over still opens the item.
TEST(LaunchTest, ALostSessionBusEndsNothing) {
  testing::FakeCommand opener("abridor-teste");
  Desktop desktop(/*with_opener=*/true);
  testing::TempTree t;
  const std::string file = t.file("item.txt", "x");
  testing::BackgroundProgram session({"dbus-run-session", "--", LAUNCH_PROBE, "across-bus-loss", file}, desktop.env());
  ASSERT_TRUE(session.started());
  ASSERT_EQ(session.read_line(), "ok");
  std::vector<pid_t> daemons;
  for (int i = 0; i < 100 && daemons.empty(); ++i) {
    daemons = children_named(session.pid(), "dbus-daemon");
    if (daemons.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(daemons.size(), 1u) << "the session's bus daemon was not found";
  ASSERT_EQ(::kill(daemons[0], SIGTERM), 0);
  EXPECT_EQ(session.read_line(), "ok") << "the program did not hand the item over after the bus went away";
  const auto end = session.wait_for(std::chrono::seconds(30));
  ASSERT_TRUE(end) << "the program did not end";
  EXPECT_EQ(end->signal, 0);
  EXPECT_EQ(end->status, 0) << "the program ended with the bus (" << session.errors() << ")";
  EXPECT_EQ(opener.wait_for_calls(2).size(), 2u);
}

}  // namespace
}  // namespace tarnwick
