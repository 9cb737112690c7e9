// What a long walk of the tree shares with the thread that asked for it: how
// far it has gone, and a flag that stops it. The statistics of a folder and
// the file search take one when they run on a job thread of the window.
#pragma once

#include <atomic>
#include <cstdint>

namespace tarnwick {

struct WalkControl {
  // What the walk has counted so far (files for the statistics, nodes for
  // the search), brought up to date every few thousand of them.
  std::atomic<uint64_t> walked{0};
  // Raised by the other thread; the walk stops at its next check and its
  // result, made of part of the tree only, is the caller's to drop.
  std::atomic<bool> cancel{false};
};

// A walk's side of a WalkControl, which may be absent: call `stop` once per
// node with the count so far; every few thousand nodes (a fraction of a
// millisecond) it publishes the count and reads the flag. `finish` publishes
// the last count.
class WalkCheckpoint {
 public:
  explicit WalkCheckpoint(WalkControl* control) : control_(control) {}
  bool stop(uint64_t counted) {
    if (control_ == nullptr || --until_check_ != 0) return false;
    until_check_ = kEvery;
    control_->walked.store(counted, std::memory_order_relaxed);
    return control_->cancel.load(std::memory_order_relaxed);
  }
  void finish(uint64_t counted) {
    if (control_ != nullptr) control_->walked.store(counted, std::memory_order_relaxed);
  }

 private:
  static constexpr uint32_t kEvery = 4096;
  WalkControl* control_;
  uint32_t until_check_ = kEvery;
};

}  // namespace tarnwick
