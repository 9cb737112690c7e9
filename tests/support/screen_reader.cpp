/*
 * Runs orca in a private home of its own and lets tests wait on what it says. The constructor
 * writes the configuration, opens a pseudo-terminal, starts read_log on a thread, then starts orca
 * with the terminal's other side as its debug file. read_log keeps each complete line's utterance
 * in said_ under mutex_, where said, mark, heard and said_since read it. The destructor stops
 * orca, then the thread, then closes the terminal.
 */
#include "support/screen_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace tarnwick::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kSpeech = "SPEECH OUTPUT: '";

// The utterance a log line holds: SPEECH OUTPUT: 'text'{...}
std::optional<std::string> utterance_of(std::string_view line) {
  const size_t at = line.find(kSpeech);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + kSpeech.size());
  // The text may hold quotes itself, so it ends at the last quote before the last brace: in SPEECH
  // OUTPUT: 'it's on'{x} the rest is it's on'{x}, the brace is at 8, the quote at 7, and the
  // utterance is it's on.
  const size_t brace = rest.rfind('{');
  const size_t quote = rest.rfind('\'', brace == std::string_view::npos ? std::string_view::npos : brace);
  if (quote == std::string_view::npos) return std::nullopt;
  return std::string(rest.substr(0, quote));
}

}  // namespace

ScreenReader::ScreenReader(const std::string& bus, const std::string& display, Ms limit) {
  // Speech goes to the dummy module, which needs an audio output that
  // opens without a device: libao's null driver.
  const std::string config = home_.dir("config");
  home_.file("config/speech-dispatcher/speechd.conf",
             "AddModule \"dummy\" \"sd_dummy\" \"\"\nDefaultModule dummy\nAudioOutputMethod \"libao\"\n");
  home_.file("home/.libao", "default_driver=null\n");
  const std::string runtime = home_.dir("runtime");
  ::chmod(runtime.c_str(), 0700);
  // Orca looks for other instances with pgrep: here it finds none.
  const std::string fake = home_.file("bin/pgrep", "#!/bin/sh\nexit 1\n");
  ::chmod(fake.c_str(), 0755);

  // Its log on a terminal: Python writes a terminal line by line, a file in
  // blocks (the last utterance would wait for the next event).
  log_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // ptsname_r fills this with the path of the other side, which orca gets as its debug file; any
  // failure here leaves the reader not ok, with no thread started.
  char name[128] = {};
  if (log_ < 0 || ::grantpt(log_) != 0 || ::unlockpt(log_) != 0 || ::ptsname_r(log_, name, sizeof name) != 0) {
    failure_ = "no terminal for the screen reader's log";
    return;
  }
  // Held open here, so that reading never meets a terminal with no writer.
  const int other_side = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  // Raw mode on the writing side turns off output processing, such as newline becoming carriage
  // return and newline, so read_log gets the bytes as written.
  termios raw{};
  if (other_side < 0 || ::tcgetattr(other_side, &raw) != 0) {
    failure_ = "the screen reader's terminal cannot be set";
    if (other_side >= 0) ::close(other_side);
    return;
  }
  ::cfmakeraw(&raw);
  ::tcsetattr(other_side, TCSANOW, &raw);
  // The thread owns other_side and closes it only after read_log returns, once stop_ is set.
  reader_ = std::thread([this, other_side] {
    read_log();
    ::close(other_side);
  });

  // The fake pgrep's folder goes first, so it hides the real one; an unset PATH falls back to the
  // usual folders.
  const char* path = std::getenv("PATH");
  const std::vector<EnvChange> env{
      {"DBUS_SESSION_BUS_ADDRESS", bus},
      {"DISPLAY", display},
      {"AT_SPI_BUS_ADDRESS", std::nullopt},
      {"NO_AT_BRIDGE", std::nullopt},
      {"GTK_MODULES", std::nullopt},
      {"WAYLAND_DISPLAY", std::nullopt},
      {"XDG_CONFIG_HOME", config},
      {"XDG_DATA_HOME", home_.dir("data")},
      {"XDG_CACHE_HOME", home_.dir("cache")},
      {"XDG_RUNTIME_DIR", runtime},
      {"HOME", home_.path("home")},
      {"PATH", home_.path("bin") + ":" + (path ? path : "/usr/bin:/bin")},
      {"LC_ALL", "C.UTF-8"},
      {"PYTHONDONTWRITEBYTECODE", "1"},
  };
  // Through the interpreter: the process is then not named "orca".
  orca_ = std::make_unique<BackgroundProgram>(
      std::vector<std::string>{"/usr/bin/python3", "/usr/bin/orca", "-u", home_.dir("prefs"), "--debug-file", name},
      env);
  if (!orca_->started()) {
    failure_ = "orca did not start";
    return;
  }
  const auto on = [](const std::string& s) { return s.find("Screen reader on") != std::string::npos; };
  if (!heard(0, on, limit)) {
    const std::optional<std::string> why = end_reason();
    failure_ = why ? *why : "orca said nothing within its limit: " + orca_->errors() + " said: " + said_since(0);
  }
}

// A zero-limit wait only polls: no end seen means the process still runs.
bool ScreenReader::running() { return orca_ && orca_->started() && !orca_->wait_for(Ms(0)); }

pid_t ScreenReader::pid() const { return orca_ ? orca_->pid() : -1; }

std::optional<std::string> ScreenReader::end_reason() {
  if (!orca_ || !orca_->started()) return std::nullopt;
  const std::optional<ProgramEnd> end = orca_->wait_for(Ms(0));
  if (!end) return std::nullopt;
  std::string why = "the screen reader ended before the test did";
  if (end->signal == SIGKILL)
    why +=
        " (killed by SIGKILL): another program on this machine may have started \"orca --replace\", which kills "
        "every orca of the user, this test's reader included";
  else if (end->signal != 0)
    why += " (ended by signal " + std::to_string(end->signal) + ")";
  else
    why += " (exit status " + std::to_string(end->status) + "); its errors: " + orca_->errors();
  // At most the last five utterances: with 3 so far, max(3, 5) - 5 is 0 and all three are shown;
  // with 12 they start at 7.
  return why + "; it had said: " + said_since(std::max<size_t>(mark(), 5) - 5);
}

ScreenReader::~ScreenReader() {
  orca_.reset();
  // The speech server it started went off on its own.
  std::ifstream pid_file(home_.path("runtime/speech-dispatcher/pid/speech-dispatcher.pid"));
  // Only a positive pid is signalled, because kill with 0 would signal this process's own group,
  // and a missing or unreadable file leaves pid at 0.
  if (pid_t pid = 0; pid_file >> pid && pid > 0) ::kill(pid, SIGTERM);
  {
    // stop_ is read under the same lock; the poll's 100 ms timeout bounds how long the join waits.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  if (reader_.joinable()) reader_.join();
  // Closed only after the join, so the thread never polls a closed descriptor that might already
  // be reused.
  if (log_ >= 0) ::close(log_);
}

void ScreenReader::read_log() {
  char buffer[1 << 16];
  while (true) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    pollfd fd{log_, POLLIN, 0};
    if (::poll(&fd, 1, 100) <= 0) continue;
    const ssize_t n = ::read(log_, buffer, sizeof buffer);
    // EINTR and EAGAIN retry at once; an end of file or another error waits 20 ms rather than
    // spinning.
    if (n <= 0) {
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      std::this_thread::sleep_for(Ms(20));
      continue;
    }
    std::lock_guard lock(mutex_);
    partial_.append(buffer, static_cast<size_t>(n));
    // Only complete lines are parsed: with a\nb buffered, a is parsed, start becomes 2, and b
    // stays for the next read.
    size_t start = 0;
    for (size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1)
      if (auto said = utterance_of(std::string_view(partial_).substr(start, end - start))) said_.push_back(*said);
    partial_.erase(0, start);
  }
}

std::vector<std::string> ScreenReader::said() const {
  std::lock_guard lock(mutex_);
  return said_;
}

size_t ScreenReader::mark() const {
  std::lock_guard lock(mutex_);
  return said_.size();
}

bool ScreenReader::heard(size_t from, const std::function<bool(const std::string&)>& wanted, Ms limit) {
  // Utterances are checked before the time and the running check, so one logged just before the
  // limit or the end still counts.
  const auto until = Clock::now() + limit;
  while (true) {
    {
      std::lock_guard lock(mutex_);
      for (size_t i = from; i < said_.size(); ++i)
        if (wanted(said_[i])) return true;
    }
    // What it said before it ended is all there will be.
    if (Clock::now() >= until || !running()) return false;
    std::this_thread::sleep_for(Ms(20));
  }
}

bool ScreenReader::wait_for(size_t from, const std::function<bool(const std::string&)>& wanted, Ms limit) {
  if (heard(from, wanted, limit)) return true;
  // end_told_ reports the end once per reader, however many waits fail after it; the failure is
  // non-fatal, so the test still says what it waited for.
  if (std::optional<std::string> why = end_reason(); why && !end_told_) {
    end_told_ = true;
    ADD_FAILURE() << *why;
  }
  return false;
}

bool ScreenReader::wait_for(size_t from, std::string_view text, Ms limit) {
  return wait_for(
      from, [&](const std::string& s) { return s.find(text) != std::string::npos; }, limit);
}

std::string ScreenReader::said_since(size_t from) const {
  std::lock_guard lock(mutex_);
  std::string out;
  for (size_t i = from; i < said_.size(); ++i) out += (out.empty() ? "" : " | ") + said_[i];
  return out;
}

}  // namespace tarnwick::testing
