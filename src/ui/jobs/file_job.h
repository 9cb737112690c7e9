// What the jobs over one index file the user chose share: the saving, the
// loading and the comparison with a saved analysis.
#pragma once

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

}  // namespace tarnwick
