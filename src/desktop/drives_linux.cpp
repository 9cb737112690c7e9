/*
 * Lists mounted volumes by reading /proc/self/mountinfo, turning each line into a MountEntry, and
 * classifying each entry by its file-system type and, where asked, by the removable flag of its
 * block device in sysfs. drive_mounts keeps the last mount seen on each mount point and only the
 * drive kinds; list_drives then also drops points that are not folders or whose space cannot be
 * read. volume_of picks the longest mount point that holds a path's resolved folder. Sizes come
 * from fstatvfs on an O_PATH handle, in fragment-size units.
 */
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <map>

#include "desktop/atomic_file.h"
#include "desktop/drives.h"
#include "desktop/fs.h"

namespace tarnwick {
namespace {

// mountinfo escapes blanks, tabs, line breaks and backslashes as \ooo.
std::string unescape_octal(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto oct = [&](size_t k) { return s[k] >= '0' && s[k] <= '7'; };
  for (size_t i = 0; i < s.size(); ++i) {
    // Only a backslash followed by three octal digits, the first at most 3 so the value fits a
    // byte, is decoded; "\040" becomes 32, a blank, and any other backslash is copied as it is.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && oct(i + 2) && oct(i + 3)) {
      out.push_back(static_cast<char>(((s[i + 1] - '0') << 6) | ((s[i + 2] - '0') << 3) | (s[i + 3] - '0')));
      i += 3;
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

// Fields are cut at runs of blanks and empty fields are never produced, so "a  b " gives {"a",
// "b"}.
std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

bool parse_u32(std::string_view s, uint32_t& out) {
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    // Any sign, blank or other non-digit refuses the whole text, and out is then left unchanged.
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Checked after every digit, so v is at most 4294967295 before the next step and v * 10 + 9
    // cannot overflow 64 bits.
    if (v > std::numeric_limits<uint32_t>::max()) return false;
  }
  out = static_cast<uint32_t>(v);
  return true;
}

bool type_in(std::string_view type, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), type) != list.end();
}

bool is_drive_kind(VolumeKind k) {
  return k == VolumeKind::Fixed || k == VolumeKind::Removable || k == VolumeKind::Remote;
}

// What the block device says of its media; partitions ask their disk.
bool device_is_removable(uint32_t major, uint32_t minor) {
  if (major == 0) return false;  // not backed by a block device
  const std::string dev = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
  char real[PATH_MAX];
  if (!::realpath(dev.c_str(), real)) return false;
  std::string dir = real;
  // A partition's sysfs folder holds a "partition" file and sits inside its disk's folder, so
  // .../sda/sda1 is cut to .../sda, where the media flag lives.
  if (::access((dir + "/partition").c_str(), F_OK) == 0) dir = dir.substr(0, dir.rfind('/'));
  auto flag = read_whole_file(dir + "/removable", 16);
  // An unreadable or empty flag file counts as not removable.
  return flag && !flag->empty() && (*flag)[0] == '1';
}

std::vector<MountEntry> system_mounts() {
  // The read is capped at 64 MiB; when it fails, the caller sees no mounts at all.
  auto text = read_whole_file("/proc/self/mountinfo", 64u << 20);
  if (!text) return {};
  return parse_mount_table(*text);
}

std::optional<struct statvfs> volume_stats(std::string_view path) {
  auto fd = open_path(path, O_PATH);
  if (!fd) return std::nullopt;
  struct statvfs st {};
  if (::fstatvfs(fd->get(), &st) != 0) return std::nullopt;
  return st;
}

// A zero f_frsize falls back on f_bsize.
uint64_t fragment_size(const struct statvfs& st) { return st.f_frsize ? st.f_frsize : st.f_bsize; }

}  // namespace

std::vector<MountEntry> parse_mount_table(std::string_view text) {
  std::vector<MountEntry> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const auto fields = split_fields(text.substr(pos, end - pos));
    // For the last line without a newline, pos passes the end and the loop stops.
    pos = end + 1;
    // id parent major:minor root mount-point options [optional...] - type source super-options
    if (fields.size() < 9) continue;
    // Optional fields start at index 6 and run up to "-"; in "36 35 98:0 /mnt1 /mnt2 rw master:1 -
    // ext3 /dev/root rw" dash is 7, so the type is ext3 and the source /dev/root.
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    // Both the type and the source must exist after the dash, or the line is skipped.
    if (dash + 2 >= fields.size()) continue;
    MountEntry m;
    const std::string_view dev = fields[2];
    const size_t colon = dev.find(':');
    if (colon == std::string_view::npos || !parse_u32(dev.substr(0, colon), m.major) ||
        !parse_u32(dev.substr(colon + 1), m.minor))
      continue;
    m.mount_point = unescape_octal(fields[4]);
    // Entries whose mount point is not absolute are dropped, so callers may rely on a leading "/".
    if (m.mount_point.empty() || m.mount_point[0] != '/') continue;
    m.fs_type = unescape_octal(fields[dash + 1]);
    m.source = unescape_octal(fields[dash + 2]);
    out.push_back(std::move(m));
  }
  return out;
}

VolumeKind classify_volume(const MountEntry& mount, bool removable) {
  const std::string_view t = mount.fs_type;
  // Checked first, so an overlay outside /var/lib and every type not named here falls through to
  // Fixed or Removable.
  if (type_in(t, {"proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs", "pstore", "bpf",
                  "tracefs", "debugfs", "configfs", "fusectl", "mqueue", "hugetlbfs", "autofs", "binfmt_misc",
                  "efivarfs", "nsfs", "rpc_pipefs", "squashfs", "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal"}))
    return VolumeKind::Virtual;
  // Container engines keep their image layers under /var/lib.
  if (t == "overlay" && mount.mount_point.rfind("/var/lib/", 0) == 0) return VolumeKind::Virtual;
  if (type_in(t, {"tmpfs", "ramfs"})) return VolumeKind::Ram;
  if (type_in(t, {"iso9660", "udf"})) return VolumeKind::Optical;
  if (type_in(t, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "9p", "afs", "ceph", "glusterfs",
                  "fuse.glusterfs", "fuse.sshfs", "fuse.rclone", "davfs", "fuse.davfs2", "lustre"}))
    return VolumeKind::Remote;
  return removable ? VolumeKind::Removable : VolumeKind::Fixed;
}

std::vector<MountEntry> drive_mounts(const std::vector<MountEntry>& mounts) {
  // A later mount on the same point hides the earlier one.
  std::map<std::string, const MountEntry*> visible;
  // Each later entry overwrites the pointer stored for its point, and the map stores pointers into
  // mounts, which must outlive the loop below.
  for (const auto& m : mounts) visible[m.mount_point] = &m;
  std::vector<MountEntry> out;
  for (const auto& [point, m] : visible)
    if (is_drive_kind(classify_volume(*m, false))) out.push_back(*m);
  // The map already sorts by mount point, and "/" sorts before any other.
  return out;
}

std::vector<DriveInfo> list_drives() {
  std::vector<DriveInfo> out;
  for (const auto& m : drive_mounts(system_mounts())) {
    // Files bind-mounted into containers (/etc/hosts) are not drives.
    struct stat st {};
    // stat follows links, so a point that is a link to a folder still counts.
    if (::stat(m.mount_point.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    auto space = disk_free_space(m.mount_point);
    if (!space) continue;
    out.push_back(DriveInfo{m.mount_point, true, space->first, space->second});
  }
  return out;
}

std::vector<std::string> drive_mount_points() {
  std::vector<std::string> out;
  for (auto& m : drive_mounts(system_mounts())) out.push_back(std::move(m.mount_point));
  return out;
}

std::optional<Volume> volume_of(std::string_view path) {
  if (path.empty()) return std::nullopt;
  const std::string where = resolve_item_folder(path);
  const MountEntry* best = nullptr;
  const auto mounts = system_mounts();
  for (const auto& m : mounts) {
    const std::string& mp = m.mount_point;
    // "/" holds every path, and a prefix must end at a separator, so /mnt/a does not hold /mnt/ab.
    const bool holds = mp == "/" || where == mp || (where.size() > mp.size() && where.compare(0, mp.size(), mp) == 0 &&
                                                    where[mp.size()] == '/');
    // Longest mount point wins; on a tie the later mount is the visible one.
    if (holds && (!best || mp.size() >= best->mount_point.size())) best = &m;
  }
  if (!best) return std::nullopt;
  // The sysfs flag is read only for the chosen mount.
  return Volume{best->mount_point, classify_volume(*best, device_is_removable(best->major, best->minor))};
}

std::optional<std::string> volume_path_of(std::string_view path) {
  auto v = volume_of(path);
  if (!v) return std::nullopt;
  return std::move(v->mount_point);
}

std::optional<uint32_t> cluster_size_of(std::string_view path) {
  auto st = volume_stats(path);
  if (!st) return std::nullopt;
  const uint64_t size = fragment_size(*st);
  // A fragment size above 4294967295 is clamped rather than truncated.
  return static_cast<uint32_t>(std::min<uint64_t>(size, std::numeric_limits<uint32_t>::max()));
}

std::optional<std::pair<uint64_t, uint64_t>> disk_free_space(std::string_view path) {
  auto st = volume_stats(path);
  if (!st) return std::nullopt;
  const uint64_t unit = fragment_size(*st);
  // Bytes are blocks times fragment size, so 1000 free blocks of 4096 give 4096000; f_bfree also
  // counts blocks reserved for the superuser.
  return std::make_pair(static_cast<uint64_t>(st->f_blocks) * unit, static_cast<uint64_t>(st->f_bfree) * unit);
}

}  // namespace tarnwick
