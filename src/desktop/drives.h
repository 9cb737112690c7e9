// The machine's drives: which volumes there are, how big and how full, and
// which volume holds a path.
//
// A drive is a mounted volume that holds files of its own: disks, removable
// media and network shares. Kernel views, in-memory volumes and optical
// media are not drives. Nothing here reports an error: a volume that cannot
// be read is left out of the list, and the per-path queries answer none.
// Every call is short and keeps no state, so any thread may use it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick {

// One drive of the list. `ready` is set on every listed drive (a drive that
// cannot report its space is not listed).
struct DriveInfo {
  std::string root;  // the mount point, e.g. "/" or "/media/ana/PEN"
  bool ready = false;
  uint64_t total = 0;  // bytes of the whole volume
  uint64_t free = 0;   // all free bytes, not only those the caller may use
};

enum class VolumeKind : uint8_t {
  Fixed,      // a local disk
  Removable,  // media the device reports as removable (a USB stick, a card)
  Remote,     // a network share
  Optical,    // CD, DVD, Blu-ray
  Ram,        // a volume kept in memory
  Virtual,    // a kernel view or a container layer: holds no user files
};

// One line of the system's mount table.
struct MountEntry {
  std::string mount_point;  // unescaped
  std::string fs_type;
  std::string source;
  uint32_t major = 0, minor = 0;  // the device that backs the volume
};

// The lines of a mount table in the kernel's mountinfo format, in order.
// Lines that do not have that form are skipped.
std::vector<MountEntry> parse_mount_table(std::string_view text);

// The kind of a mounted volume from its type and place; `removable` is what
// the device says of its media.
VolumeKind classify_volume(const MountEntry& mount, bool removable);

// The mounts that count as drives (fixed, removable and remote volumes, the
// visible one where several are mounted on one point), "/" first, then by
// mount point.
std::vector<MountEntry> drive_mounts(const std::vector<MountEntry>& mounts);

// The drives of this machine with their space; see drive_mounts.
std::vector<DriveInfo> list_drives();

// The mount points of this machine's drives (drive_mounts), read from the
// mount table alone: no volume is touched, so a share that stopped
// answering cannot hold the call up.
std::vector<std::string> drive_mount_points();

// The volume that holds a path: the mount point and its kind. A final
// symbolic link is not followed (the link lives on its folder's volume).
struct Volume {
  std::string mount_point;
  VolumeKind kind = VolumeKind::Fixed;
};
std::optional<Volume> volume_of(std::string_view path);
std::optional<std::string> volume_path_of(std::string_view path);

// Bytes per allocation unit of the path's volume, saturated to 32 bits.
std::optional<uint32_t> cluster_size_of(std::string_view path);

// (total bytes, free bytes) of the path's volume; free counts all free
// bytes, not only those the caller may use.
std::optional<std::pair<uint64_t, uint64_t>> disk_free_space(std::string_view path);

}  // namespace tarnwick
