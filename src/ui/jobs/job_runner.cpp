#include "ui/jobs/job_runner.h"

#include <pthread.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace tarnwick {

struct ThreadEnd {
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;
};

bool JobEnd::wait_until(std::chrono::steady_clock::time_point deadline) const {
  if (!end_) return true;
  std::unique_lock lock(end_->mutex);
  return end_->changed.wait_until(lock, deadline, [&] { return end_->ended; });
}

void give_back_freed_memory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

std::optional<JobThread> start_detached(const char* name, std::shared_ptr<std::atomic<bool>> cancel,
                                        RepaintHandle repaint, std::unique_ptr<Runnable> work) {
  auto end = std::make_shared<ThreadEnd>();
  try {
    std::thread([name, end, repaint = std::move(repaint), work = std::move(work)]() mutable {
      // The system keeps 15 bytes of a name; a longer one would be refused.
      char shown[16] = {};
      for (size_t i = 0; i + 1 < sizeof shown && name[i] != '\0'; ++i) shown[i] = name[i];
      pthread_setname_np(pthread_self(), shown);
      try {
        work->run();
      } catch (...) {
        // The job failed as a whole; its channel ends without a message.
      }
      work.reset();  // its sender and its tree go before anyone is told
      repaint.request();
      {
        std::lock_guard lock(end->mutex);
        end->ended = true;
      }
      end->changed.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  return JobThread(std::move(cancel), std::move(end));
}

}  // namespace tarnwick
