#include "desktop/desktop_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "desktop/drives.h"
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

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

SessionBus::SessionBus() {
  std::string tmpl = desktop_test_root() + "/bus-XXXXXX";
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  folder_ = tmpl;
  const std::string config = folder_ + "/session.conf";
  // An abstract socket: a path under a long temporary folder would not fit
  // a socket's address (107 bytes). Named after the folder's unique part
  // and the process, so that runs side by side never meet.
  const std::string name = "tarnwick-bus-" + folder_.substr(folder_.size() - 6) + "-" + std::to_string(::getpid());
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig>\n  <type>session</type>\n  <listen>unix:abstract="
                        << name
                        << "</listen>\n  <auth>EXTERNAL</auth>\n"
                           "  <policy context=\"default\">\n"
                           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                           "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
  daemon_ = std::make_unique<BackgroundProgram>(
      std::vector<std::string>{"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"});
  if (!daemon_->started()) throw std::runtime_error("dbus-daemon could not be started");
  address_ = daemon_->read_line();
  if (address_.empty()) throw std::runtime_error("dbus-daemon gave no address");
}

SessionBus::~SessionBus() {
  daemon_.reset();  // ends the daemon
  remove_all(folder_);
}

}  // namespace tarnwick::testing
