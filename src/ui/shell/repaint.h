// Waking the window for a new frame from any thread.
//
// The window draws only when something happens: input, or a request made
// through a handle like this one. Jobs and the scan thread keep a copy and
// request a frame when they deliver. Copies share one target; once the
// window is gone the shell disconnects it and every later request does
// nothing, so a detached thread that outlives the window stays harmless.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace tarnwick {

class RepaintHandle {
 public:
  // A handle that wakes nothing (for tests and for work without a window).
  RepaintHandle() = default;
  explicit RepaintHandle(std::function<void()> wake) : target_(std::make_shared<Target>()) {
    target_->wake = std::move(wake);
  }

  // Thread-safe; the wake function runs under the handle's own lock.
  void request() const {
    if (!target_) return;
    std::lock_guard lock(target_->mutex);
    if (target_->wake) target_->wake();
  }
  // After this returns no wake function runs any more, on any thread.
  void disconnect() const {
    if (!target_) return;
    std::lock_guard lock(target_->mutex);
    target_->wake = nullptr;
  }

 private:
  struct Target {
    std::mutex mutex;
    std::function<void()> wake;
  };
  std::shared_ptr<Target> target_;
};

}  // namespace tarnwick
