#include "support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace tarnwick::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Milliseconds left until `deadline`, for poll: 0 once it has passed.
int poll_timeout(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

std::string seconds_text(milliseconds limit) {
  const auto tenths = limit.count() / 100;
  return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " s";
}

// In a forked child, before anything else: it leads a process group of its
// own (so that it can be killed with its children) and dies with the test.
// Only system calls: the parent may have threads.
void become_test_child(pid_t parent) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(126);  // the test ended before the child got here
}

// The parent's side of the same: the group exists whichever side runs first.
void adopt_group(pid_t pid) { ::setpgid(pid, pid); }

// Waits for `pid` until `deadline`: its wait status, or nothing when it
// still runs then. A child that cannot be waited for counts as ended badly.
std::optional<int> wait_until(pid_t pid, Clock::time_point deadline) {
  for (milliseconds pause{1};; pause = std::min(pause * 2, milliseconds(20))) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return W_EXITCODE(255, 0);
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(pause);
  }
}

// Ends the child and everything it started, and reaps it.
void kill_group(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);  // in case it never got to lead its group
  wait_until(pid, Clock::now() + std::chrono::seconds(10));
}

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

ProgramEnd end_of(int status) {
  return WIFEXITED(status) ? ProgramEnd{WEXITSTATUS(status), 0} : ProgramEnd{-1, WTERMSIG(status)};
}

std::string overrun_text(const std::string& what, milliseconds limit) {
  return "waited " + seconds_text(limit) + " for " + what + "; it was still running and was killed";
}

// Reads both pipes to their end at once, so that a child filling one of them
// never waits on a parent that reads the other. False when `deadline` came
// first.
bool drain(int out_fd, int err_fd, std::string& out, std::string& err, Clock::time_point deadline) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = (out_fd >= 0) + (err_fd >= 0);
  char buf[65536];
  while (open_count > 0) {
    if (Clock::now() >= deadline) return false;
    const int ready = ::poll(fds, 2, poll_timeout(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  return true;
}

// The argument and environment arrays of execvpe, pointing into `argv` and
// `env`, built before a fork.
struct ExecArrays {
  std::vector<char*> args, envp;
  ExecArrays(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
};

// In a forked child: standard input from `in_fd` (-1: /dev/null), output
// and errors to the descriptors given, then the program. Only system calls
// after the fork.
[[noreturn]] void exec_child(pid_t parent, const ExecArrays& exec, int out_fd, int err_fd, int in_fd = -1) {
  become_test_child(parent);
  const int null_fd = in_fd >= 0 ? in_fd : ::open("/dev/null", O_RDONLY);
  if (null_fd >= 0) ::dup2(null_fd, 0);
  ::dup2(out_fd, 1);
  ::dup2(err_fd, 2);
  ::execvpe(exec.args[0], exec.args.data(), exec.envp.data());
  ::_exit(127);
}

// The environment of this process with the changes applied.
std::vector<std::string> changed_environment(const std::vector<EnvChange>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool changed = false;
    for (const auto& change : changes) changed |= change.first == name;
    if (!changed) env.push_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (value) env.push_back(name + "=" + *value);
  return env;
}

}  // namespace

ProgramRun run_program(const std::vector<std::string>& argv, const std::vector<EnvChange>& env, milliseconds limit) {
  ProgramRun run;
  if (argv.empty()) return run;
  // Everything the child needs is prepared before the fork: after it, a
  // multi-threaded parent's child may only make system calls.
  const std::vector<std::string> env_strings = changed_environment(env);
  const ExecArrays exec(argv, env_strings);

  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return run;
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return run;
  }
  const auto deadline = Clock::now() + limit;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) exec_child(parent, exec, out_pipe[1], err_pipe[1]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (pid > 0) {
    adopt_group(pid);
    std::optional<int> status;
    if (drain(out_pipe[0], err_pipe[0], run.output, run.errors, deadline)) status = wait_until(pid, deadline);
    if (status) {
      run.status = exit_code(*status);
    } else {
      kill_group(pid);
      const std::string text = overrun_text(argv[0], limit);
      run.errors += "\n" + text + "\n";
      ADD_FAILURE() << text;
    }
  }
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  return run;
}

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& argv, const std::vector<EnvChange>& env,
                                     bool input) {
  if (argv.empty()) return;
  name_ = argv[0];
  const std::vector<std::string> env_strings = changed_environment(env);
  const ExecArrays exec(argv, env_strings);
  int out_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return;
  err_fd_ = ::memfd_create("errors", MFD_CLOEXEC);
  if (err_fd_ < 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return;
  }
  // Its input: a socket rather than a pipe, so that a write to a program
  // that has ended fails instead of raising SIGPIPE.
  int in_pair[2] = {-1, -1};
  if (input && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in_pair) != 0) in_pair[0] = in_pair[1] = -1;
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) exec_child(parent, exec, out_pipe[1], err_fd_, in_pair[1]);
  if (pid_ > 0) adopt_group(pid_);
  ::close(out_pipe[1]);
  out_fd_ = out_pipe[0];
  if (in_pair[1] >= 0) ::close(in_pair[1]);
  in_fd_ = in_pair[0];
}

bool BackgroundProgram::write_line(std::string_view line) {
  if (in_fd_ < 0) return false;
  std::string text(line);
  text += '\n';
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::send(in_fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

BackgroundProgram::~BackgroundProgram() {
  if (pid_ > 0 && !end_) {
    // Asked first, as a session ends it; what does not go is killed.
    ::kill(-pid_, SIGTERM);
    ::kill(pid_, SIGTERM);
    if (!wait_until(pid_, Clock::now() + std::chrono::seconds(10))) kill_group(pid_);
  }
  if (out_fd_ >= 0) ::close(out_fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
  if (in_fd_ >= 0) ::close(in_fd_);
}

std::string BackgroundProgram::read_line(milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  std::string line;
  char c;
  for (;;) {
    pollfd fd{out_fd_, POLLIN, 0};
    const int ready = ::poll(&fd, 1, poll_timeout(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      ADD_FAILURE() << "waited " << seconds_text(limit) << " for a line from " << name_ << "; it had written \"" << line
                    << "\"";
      return {};
    }
    const ssize_t n = ::read(out_fd_, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1 || c == '\n') break;
    line.push_back(c);
  }
  return line;
}

std::optional<ProgramEnd> BackgroundProgram::wait_for(milliseconds limit) {
  if (end_ || pid_ <= 0) return end_;
  if (const auto status = wait_until(pid_, Clock::now() + limit)) end_ = end_of(*status);
  return end_;
}

std::string BackgroundProgram::errors() const {
  std::string text;
  if (err_fd_ < 0) return text;
  char buf[4096];
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(err_fd_, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    at += n;
  }
  return text;
}

ProgramRun run_python(std::string_view script, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/python3", "-c", std::string(script)};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv);
}

std::string run_in_child(const std::function<std::string()>& body, ChildLimits limits) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return "(child failed)";
  const auto deadline = Clock::now() + limits.wait_limit;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    become_test_child(parent);
    ::close(fds[0]);
    if (limits.max_file_bytes != std::numeric_limits<uint64_t>::max()) {
      ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
      const rlimit limit{limits.max_file_bytes, limits.max_file_bytes};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    }
    if (limits.as_nobody) {
      if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
          ::setresuid(65534, 65534, 65534) != 0)
        ::_exit(3);
    }
    if (limits.no_new_threads) {
      const rlimit none{0, 0};
      if (::setrlimit(RLIMIT_NPROC, &none) != 0) ::_exit(4);
    }
    const std::string text = body();
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ::_exit(1);
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return "(child failed)";
  }
  adopt_group(pid);
  std::string text, unused;
  const int never = -1;  // no second pipe
  std::optional<int> status;
  if (drain(fds[0], never, text, unused, deadline)) status = wait_until(pid, deadline);
  ::close(fds[0]);
  if (!status) {
    kill_group(pid);
    ADD_FAILURE() << overrun_text(limits.what, limits.wait_limit);
    return "(child failed)";
  }
  return exit_code(*status) == 0 ? text : "(child failed)";
}

bool child_succeeds(const std::function<bool()>& body, ChildLimits limits) {
  return run_in_child([&] { return std::string(body() ? "ok" : "failed"); }, limits) == "ok";
}

}  // namespace tarnwick::testing
