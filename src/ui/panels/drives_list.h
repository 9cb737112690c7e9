// The drives list at the top of the left panel: one row per mount point,
// with its total size, free space and free share. A double click on a row
// queues its analysis. `drives_table` (panels.h) draws it.
#pragma once

#include <string>

#include "desktop/drives.h"

namespace tarnwick {

// What one row shows. Sizes are always in the Auto unit, whatever the
// ribbon's unit; the share is free ÷ total clamped to 0..1, 0 for a total of 0.
struct DriveRow {
  std::string name;
  std::string total;
  std::string free;
  float share = 0;
  std::string percent;
  bool operator==(const DriveRow&) const = default;
};
DriveRow drive_row(const DriveInfo& drive);

}  // namespace tarnwick
