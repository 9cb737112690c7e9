#include "desktop/end_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include "desktop/atomic_file.h"

namespace tarnwick {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
// The list's lock is held across one quick call; a file system that does
// not answer must still not keep the process alive.
constexpr std::chrono::seconds kRemovalLimit{1};

int g_wake_fd = -1;  // the pipe's writing end, set before any handler runs

void on_signal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // Non-blocking: a full pipe already holds a signal the thread will act on.
  (void)!::write(g_wake_fd, &number, 1);
  errno = saved;
}

[[noreturn]] void end_by(int signal) {
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  ::sigemptyset(&plain.sa_mask);
  ::sigaction(signal, &plain, nullptr);
  sigset_t only;
  ::sigemptyset(&only);
  ::sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // not reached: the default action ends the process
}

void watch(int read_fd, const std::shared_ptr<TemporaryFiles>& temporaries) {
  unsigned char number = 0;
  for (;;) {
    const ssize_t n = ::read(read_fd, &number, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    return;  // the pipe is gone: nothing more can come
  }
  temporaries->remove_all_within(kRemovalLimit);
  end_by(number);
}

}  // namespace

bool end_on_termination_signals(std::shared_ptr<TemporaryFiles> temporaries) {
  if (g_wake_fd >= 0 || !temporaries) return false;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  try {
    std::thread([read_fd = fds[0], temporaries = std::move(temporaries)] {
      pthread_setname_np(pthread_self(), "sinais");
      watch(read_fd, temporaries);
    }).detach();
  } catch (const std::system_error&) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  g_wake_fd = fds[1];
  struct sigaction action {};
  action.sa_handler = on_signal;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  bool all = true;
  for (const int signal : kSignals) {
    // A signal the program was started to ignore (nohup, a background
    // job of a shell) stays ignored.
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    all = ::sigaction(signal, &action, nullptr) == 0 && all;
  }
  return all;
}

}  // namespace tarnwick
