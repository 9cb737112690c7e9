/*
 * Builds the strings and free share one drives-table row shows from a drive's root, total and free
 * bytes.
 */
#include "ui/panels/drives_list.h"

#include "base/format.h"
#include "base/winutil.h"

namespace tarnwick {

DriveRow drive_row(const DriveInfo& drive) {
  // Braced values follow DriveRow's field order: name, total, free, share, percent.
  return {display_text(drive.root), format_size(drive.total, SizeUnit::Auto), format_size(drive.free, SizeUnit::Auto),
          clamp_fraction(drive.free, drive.total), format_percent(drive.free, drive.total)};
}

}  // namespace tarnwick
