// Releasing the scan pool's folder frames: whichever thread lets go of a
// frame last frees it, ordered after every other thread's use of it, and a
// branch of any depth is freed without nesting on the stack.
#include "engine/scan_frames.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace tarnwick {
namespace {

std::shared_ptr<FolderFrame> frame_below(std::shared_ptr<FolderFrame> above, NodeId node) {
  auto frame = std::make_shared<FolderFrame>();
  frame->node = node;
  if (above) frame->depth = above->depth + 1;
  frame->above = std::move(above);
  return frame;
}

// A worker publishing a listing walks up the frames of its job (settling the
// counts of sub-folders still to read) and then drops its reference, while
// the worker that read the branch's last folder drops that folder's frame.
// Nothing else orders the two: in half the rounds the publisher lets go
// first, seen only through a relaxed flag, in the others they race. Run under
// ThreadSanitizer, a frame freed without the last release being ordered after
// the publisher's reads is reported.
TEST(FolderFrameTest, FramesReleasedOnTwoThreadsAtOnce) {
  for (int round = 0; round < 200; ++round) {
    std::shared_ptr<FolderFrame> top = frame_below(nullptr, 1);
    std::shared_ptr<FolderFrame> middle = frame_below(top, 2);
    std::shared_ptr<FolderFrame> last_job = frame_below(middle, 3);
    top.reset();
    std::atomic<bool> dropped{false};
    std::thread publisher([held = std::move(middle), &dropped]() mutable {
      NodeId levels = 0;
      for (FolderFrame* f = held.get(); f; f = f->above.get()) levels += f->node;
      EXPECT_EQ(levels, 3u);
      held.reset();
      dropped.store(true, std::memory_order_relaxed);
    });
    if (round % 2 == 0) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!dropped.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
      EXPECT_TRUE(dropped.load(std::memory_order_relaxed)) << "the publisher never let go";
    }
    last_job.reset();
    publisher.join();
  }
}

// Runs `body` on a thread with a stack of `stack_bytes` and waits for it, at
// most a minute; false when it could not start or did not end in time.
bool run_on_small_stack(size_t stack_bytes, void (*body)()) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  const bool started = ::pthread_create(
                           &thread, &attr,
                           [](void* run) -> void* {
                             (*static_cast<void (**)()>(run))();
                             return nullptr;
                           },
                           &body) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return false;
  timespec deadline{};
  ::clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += 60;
  return ::pthread_timedjoin_np(thread, nullptr, &deadline) == 0;
}

// The last job of a branch a million levels deep releases every frame of it
// at once. A destructor per level nested inside the one below would need
// hundreds of megabytes of stack; on 256 KiB the frames must go one by one.
// (Under ThreadSanitizer, whose shadow memory would make a million frames
// cost about a gigabyte, a tenth of them: still far past 256 KiB nested.)
TEST(FolderFrameTest, AMillionLevelBranchIsFreedOnASmallStack) {
#if defined(__SANITIZE_THREAD__)
  constexpr NodeId kLevels = 100'000;
#else
  constexpr NodeId kLevels = 1'000'000;
#endif
  static std::shared_ptr<FolderFrame> bottom;
  std::weak_ptr<FolderFrame> top;
  for (NodeId level = 0; level < kLevels; ++level) {
    bottom = frame_below(std::move(bottom), level);
    if (level == 0) top = bottom;
  }
  ASSERT_TRUE(run_on_small_stack(256 << 10, [] { bottom.reset(); }));
  EXPECT_TRUE(top.expired());
}

}  // namespace
}  // namespace tarnwick
