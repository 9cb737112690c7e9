#include "desktop_support.h"

#include <glib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "drives.h"
#include "support/temp_tree.h"

namespace tarnwick::testing {
namespace fs = std::filesystem;
namespace {

// Set up before main, so that GLib, which reads HOME and XDG_* once, only
// ever sees the isolated folders.
struct IsolatedHome {
  std::string root;
  IsolatedHome() {
    // The trash refuses in-memory volumes; keep the test's files on a disk.
    fs::path base = fs::temp_directory_path();
    if (auto v = volume_of(base.string()); v && v->kind != VolumeKind::Fixed) base = fs::current_path();
    std::string tmpl = (base / "trwk-desktop-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root = tmpl;
    for (const char* sub : {"home", "data", "config", "cache", "runtime"}) fs::create_directories(root + "/" + sub);
    ::chmod((root + "/runtime").c_str(), 0700);
    ::setenv("HOME", (root + "/home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + root + "/no-bus").c_str(), 1);
    for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "USERPROFILE", "SystemRoot",
                             "ProgramFiles", "ProgramFiles(x86)", "ProgramData"})
      ::unsetenv(name);
  }
  ~IsolatedHome() { remove_all(root); }
};

IsolatedHome& isolated_home() {
  static IsolatedHome home;
  return home;
}
[[maybe_unused]] const bool kIsolatedAtStart = !isolated_home().root.empty();

}  // namespace

const std::string& desktop_test_root() { return isolated_home().root; }

CommandResult run_command(const std::vector<std::string>& argv) {
  std::vector<std::string> words = argv;
  std::vector<char*> args;
  for (auto& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  CommandResult r;
  if (!g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr, &status,
                    &error)) {
    r.out = error->message;
    g_error_free(error);
    return r;
  }
  r.out = out ? out : "";
  g_free(out);
  r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return r;
}

void write_script(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  ::chmod(path.c_str(), 0755);
}

std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out.push_back(c);
  }
  return out + "'";
}

bool wait_for_file(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (::access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> split_nul(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find('\0', i);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(i, end - i));
    i = end + 1;
  }
  return out;
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old;
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    ::setenv(name_.c_str(), old_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

SessionBus::SessionBus() {
  std::string tmpl = desktop_test_root() + "/bus-XXXXXX";
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  folder_ = tmpl;
  const std::string config = folder_ + "/session.conf";
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig>\n  <type>session</type>\n  <listen>unix:dir="
                        << folder_
                        << "</listen>\n  <auth>EXTERNAL</auth>\n"
                           "  <policy context=\"default\">\n"
                           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                           "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
  std::string conf_arg = "--config-file=" + config;
  char prog[] = "dbus-daemon";
  char nofork[] = "--nofork";
  char print[] = "--print-address=1";
  char* argv[] = {prog, conf_arg.data(), nofork, print, nullptr};
  gint out_fd = -1;
  GError* error = nullptr;
  if (!g_spawn_async_with_pipes(nullptr, argv, nullptr,
                                static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                          G_SPAWN_STDERR_TO_DEV_NULL),
                                nullptr,
                                nullptr, &pid_, nullptr, &out_fd, nullptr, &error)) {
    const std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error("dbus-daemon: " + message);
  }
  char c;
  while (::read(out_fd, &c, 1) == 1 && c != '\n') address_.push_back(c);
  ::close(out_fd);
  if (address_.empty()) throw std::runtime_error("dbus-daemon gave no address");
}

SessionBus::~SessionBus() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  remove_all(folder_);
}

}  // namespace tarnwick::testing
