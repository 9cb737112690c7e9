// The scan pool's record of a folder whose sub-folders are still being read
// (private to the pool; in a header of its own so that tests can hold and
// release frames as the workers do).
//
// Each job of a sub-folder, and each publication of its listing, holds a
// reference to the frame of the folder it is in, and each frame to the one
// above it: the last sub-folder of a branch to finish releases the frames of
// every level it completes, on whichever worker that happens.
#pragma once

#include <cstddef>
#include <memory>

#include "engine/model.h"

namespace tarnwick {

struct FolderFrame : std::enable_shared_from_this<FolderFrame> {
  NodeId node = 0;
  std::shared_ptr<FolderFrame> above;  // the folder it is in; none for a folder given to the pool
  size_t depth = 0;                    // levels below the folder given to the pool
  // The nearest folder at or above this one whose depth is a positive
  // multiple of kEagerLevels: totals stop there until it has been read
  // completely. None above the first such level.
  FolderFrame* checkpoint = nullptr;
  // Guarded by the tree's write lock:
  size_t pending = 0;   // sub-folders not read completely yet
  TotalsDelta owed;     // added to this folder, not yet to the folders above it
  bool listed = false;  // in TotalsInTransit::frames

  FolderFrame() = default;
  FolderFrame(const FolderFrame&) = delete;
  FolderFrame& operator=(const FolderFrame&) = delete;
  // Runs once the last reference is gone, which the reference count orders
  // after every other holder's use of the frame. The end of a deep folder's
  // last job may free the frames of all the levels above it at once: they
  // go one after another, not nested on the stack.
  ~FolderFrame();
};

}  // namespace tarnwick
