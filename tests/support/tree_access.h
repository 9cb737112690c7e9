// Calling a job's body directly, as the runner would: a TreeAccess to a
// shared tree, alive until the end of the full expression.
//
//   run_detail_sort_job(testing::AccessFor(shared), key, cancel, sender, repaint);
#pragma once

#include <utility>

#include "ui/jobs/job_runner.h"

namespace tarnwick::testing {

class AccessFor {
 public:
  explicit AccessFor(SharedTree tree) : access_(std::move(tree)) {}
  operator TreeAccess&() { return access_; }

 private:
  TreeAccess access_;
};

}  // namespace tarnwick::testing
