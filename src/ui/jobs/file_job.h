// What the jobs over one index file the user chose share: the saving, the
// loading and the comparison with a saved analysis.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "ui/jobs/job_registry.h"
#include "ui/jobs/job_runner.h"

namespace tarnwick {

// A job over one index file the user chose.
template <class T>
class FileJob : public ChannelJob<T> {
 public:
  FileJob(JobKind kind, JobHandle<T> handle, std::string file)
      : ChannelJob<T>(kind, std::move(handle)), file(std::move(file)) {}
  std::string file;
};

// A file job's one message once it has come.
template <class T>
struct Delivered {
  T message;
};

// None while nothing came; `over` is set once the job is over (a job that
// ended without a word, stopped or unable to finish, gives nothing).
template <class T>
std::optional<Delivered<T>> take_delivered(FileJob<T>& job, bool& over) {
  std::optional<T> message = job.receiver.try_receive();
  over = message.has_value() || job.receiver.disconnected();
  if (!message) return std::nullopt;
  return Delivered<T>{std::move(*message)};
}

}  // namespace tarnwick
