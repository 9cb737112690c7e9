#include <glib.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/winutil.h"
#include "desktop/atomic_file.h"
#include "desktop/elevation.h"

namespace tarnwick {
namespace {

// pkexec runs the program in a clean environment in root's home folder; env
// puts back what the window needs to open on the user's display and the
// folder relative paths were given in.
constexpr const char* kEnvProgram = "/usr/bin/env";

std::vector<std::string> carried_environment() {
  std::vector<std::string> out;
  if (char* cwd = ::getcwd(nullptr, 0)) {
    out.push_back(std::string("--chdir=") + cwd);
    std::free(cwd);
  }
  if (const char* display = std::getenv("DISPLAY"); display && *display)
    out.push_back(std::string("DISPLAY=") + display);
  if (const char* xauth = std::getenv("XAUTHORITY"); xauth && *xauth) {
    out.push_back(std::string("XAUTHORITY=") + xauth);
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    // X clients fall back to ~/.Xauthority, which under root would be root's.
    const std::string file = std::string(home) + "/.Xauthority";
    if (::access(file.c_str(), R_OK) == 0) out.push_back("XAUTHORITY=" + file);
  }
  return out;
}

// True once the process runs the program itself (pkexec and env exec it in
// the same process, so its first argument changes to the program's path).
bool runs_program(pid_t pid, const std::string& exe) {
  auto cmdline = read_whole_file("/proc/" + std::to_string(pid) + "/cmdline", 1 << 20);
  if (!cmdline) return false;
  return cmdline->size() > exe.size() && cmdline->compare(0, exe.size(), exe) == 0 && (*cmdline)[exe.size()] == '\0';
}

}  // namespace

bool is_process_elevated() { return ::geteuid() == 0; }

Result<std::string, std::string> current_exe_path() {
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return Failure{std::string(kProgramNotFound)};
    if (static_cast<size_t>(n) < buf.size()) {
      std::string path(buf.data(), static_cast<size_t>(n));
      // A program replaced on disk while running (an update) is named with
      // this suffix; the new file at the same place is the program now.
      constexpr std::string_view kDeleted = " (deleted)";
      if (path.size() > kDeleted.size() && path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
        path.resize(path.size() - kDeleted.size());
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Failure{std::string(kProgramNotFound)};
      }
      if (path.empty() || path[0] != '/' || !is_valid_utf8(path)) return Failure{std::string(kProgramNotFound)};
      return path;
    }
    if (buf.size() >= (1u << 16)) return Failure{std::string(kProgramNotFound)};
    buf.resize(buf.size() * 2);
  }
}

Result<Ok, std::string> relaunch_elevated(const std::vector<std::string>& args) {
  auto exe = current_exe_path();
  if (!exe) return Failure{exe.error()};
  // env would take such a path for one more variable to set.
  if (exe->find('=') != std::string::npos) return Failure{std::string(kElevationRefused)};
  gchar* pkexec = g_find_program_in_path("pkexec");
  if (!pkexec) return Failure{std::string(kElevationUnavailable)};

  std::vector<std::string> words{pkexec, kEnvProgram};
  g_free(pkexec);
  for (auto& w : carried_environment()) words.push_back(std::move(w));
  words.push_back(*exe);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  GPid pid = 0;
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, &error)) {
    g_error_free(error);
    return Failure{std::string(kElevationRefused)};
  }
  // pkexec ends with 126 or 127 when authentication is refused, cancelled or
  // impossible; when it succeeds it becomes the program. Wait for either.
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      // Ended before it was seen running: only a clean run counts.
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Ok{};
      return Failure{std::string(kElevationRefused)};
    }
    if (r < 0 && errno != EINTR) return Failure{std::string(kElevationRefused)};
    if (r == 0 && runs_program(pid, *exe)) return Ok{};
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

}  // namespace tarnwick
