// Where the report writers put the bytes of the file they produce.
//
// A writer streams into a sink instead of building the whole file in memory,
// so a report of a million lines costs a buffer, not its size. A sink never
// reports an error to the writer: `AtomicFileSink` keeps the first failure in
// its AtomicFile, where the caller's commit() finds it, and ignores the
// writes after it.
#pragma once

#include <atomic>
#include <cerrno>
#include <string>
#include <string_view>

#include "desktop/atomic_file.h"

namespace tarnwick {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

// Collects the bytes in `text` (tests, small files read back at once).
class StringSink final : public ByteSink {
 public:
  void write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// Sends the bytes to an opened AtomicFile; the caller commits it. Once
// `cancel` (when given) is raised, the writing ends as a failure: nothing
// more goes to the disk, and the commit leaves the target as it was.
class AtomicFileSink final : public ByteSink {
 public:
  explicit AtomicFileSink(AtomicFile& file, const std::atomic<bool>* cancel = nullptr) : file_(file), cancel_(cancel) {}
  void write(std::string_view bytes) override {
    if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
      file_.fail(ECANCELED);
      return;
    }
    file_.write(bytes);
  }

 private:
  AtomicFile& file_;
  const std::atomic<bool>* cancel_;
};

}  // namespace tarnwick
