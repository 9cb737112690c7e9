#include "desktop/drives.h"

#include <gtest/gtest.h>

#include <sstream>

#include "desktop/atomic_file.h"
#include "desktop/desktop_support.h"
#include "support/temp_tree.h"

namespace tarnwick {
namespace {

std::vector<MountEntry> fixture_mounts() {
  auto text = read_whole_file(std::string(TARNWICK_TEST_DATA) + "/mountinfo-desktop.txt", 1 << 20);
  EXPECT_TRUE(text.ok());
  return text ? parse_mount_table(*text) : std::vector<MountEntry>{};
}

TEST(DrivesTest, MountTableFixtureGivesTheDrivesRootFirst) {
  const auto mounts = fixture_mounts();
  ASSERT_EQ(mounts.size(), 25u);  // the two malformed lines are skipped

  std::vector<std::string> points;
  for (const auto& m : drive_mounts(mounts)) points.push_back(m.mount_point);
  // Left out: kernel views, in-memory volumes, the snap image, the desktop's
  // virtual folders, the DVD, the container layer, and /mnt/velho, hidden by
  // the tmpfs mounted over it. /dados shows the later of its two mounts.
  const std::vector<std::string> expected{"/",         "/boot/efi", "/dados", "/home", "/media/ana/PEN DRIVE",
                                          "/mnt/nas", "/mnt/tab\te\\barra"};
  EXPECT_EQ(points, expected);

  const auto dados = drive_mounts(mounts)[2];
  EXPECT_EQ(dados.fs_type, "xfs");
  EXPECT_EQ(dados.source, "/dev/nvme0n1p5");
  EXPECT_EQ(dados.major, 259u);
  EXPECT_EQ(dados.minor, 5u);
}

TEST(DrivesTest, VolumeKinds) {
  struct Case {
    const char* type;
    const char* point;
    bool removable;
    VolumeKind kind;
  };
  const Case cases[] = {
      {"ext4", "/", false, VolumeKind::Fixed},
      {"vfat", "/media/ana/PEN", true, VolumeKind::Removable},
      {"nfs4", "/mnt/nas", false, VolumeKind::Remote},
      {"cifs", "/mnt/win", false, VolumeKind::Remote},
      {"fuse.sshfs", "/mnt/ssh", false, VolumeKind::Remote},
      {"iso9660", "/media/cd", true, VolumeKind::Optical},
      {"tmpfs", "/tmp", false, VolumeKind::Ram},
      {"proc", "/proc", false, VolumeKind::Virtual},
      {"overlay", "/", false, VolumeKind::Fixed},  // a container's own root
      {"overlay", "/var/lib/docker/overlay2/x/merged", false, VolumeKind::Virtual},
  };
  for (const auto& c : cases) {
    MountEntry m;
    m.fs_type = c.type;
    m.mount_point = c.point;
    EXPECT_EQ(classify_volume(m, c.removable), c.kind) << c.type << " " << c.point;
  }
}

// (fundamental block size, total blocks, free blocks) as stat(1) reads them.
std::vector<uint64_t> stat_f(const std::string& path) {
  const auto r = testing::run_program({"stat", "-f", "-c", "%S %b %f", path});
  std::istringstream in(r.output);
  std::vector<uint64_t> v(3);
  in >> v[0] >> v[1] >> v[2];
  return v;
}

TEST(DrivesTest, RootTotalsMatchStat) {
  const auto drives = list_drives();
  ASSERT_FALSE(drives.empty());
  EXPECT_EQ(drives[0].root, "/");
  EXPECT_TRUE(drives[0].ready);
  // The total never changes; the free space does, as other programs write to
  // this disk. It must equal stat(1)'s reading in a moment when the disk held
  // still: stat before and after ours agree and ours agrees with them.
  const auto reference = stat_f("/");
  EXPECT_EQ(drives[0].total, reference[0] * reference[1]);
  EXPECT_EQ(cluster_size_of("/"), std::optional<uint32_t>(static_cast<uint32_t>(reference[0])));
  bool matched = false;
  for (int attempt = 0; attempt < 100 && !matched; ++attempt) {
    const auto before = stat_f("/");
    const auto ours = list_drives();
    const auto space = disk_free_space("/");
    const auto after = stat_f("/");
    ASSERT_FALSE(ours.empty());
    ASSERT_TRUE(space.has_value());
    EXPECT_EQ(space->first, before[0] * before[1]);
    // Other programs write to the disk meanwhile: our readings, taken
    // between two of stat's, must lie between them.
    const uint64_t low = std::min(before[0] * before[2], after[0] * after[2]);
    const uint64_t high = std::max(before[0] * before[2], after[0] * after[2]);
    matched = before[0] == after[0] && before[1] == after[1] && low <= ours[0].free && ours[0].free <= high &&
              low <= space->second && space->second <= high;
  }
  EXPECT_TRUE(matched) << "the free space of / never matched stat -f /";
}

TEST(DrivesTest, VolumeOfAPath) {
  // A path below another mount point belongs to that volume.
  const auto proc = volume_of("/proc/self/status");
  ASSERT_TRUE(proc.has_value());
  EXPECT_EQ(proc->mount_point, "/proc");
  EXPECT_EQ(proc->kind, VolumeKind::Virtual);

  // A link is on its own folder's volume, wherever it points.
  testing::TempTree t;
  const std::string link = t.symlink("para-proc", "/proc/self");
  const auto here = volume_of(t.root());
  const auto of_link = volume_of(link);
  ASSERT_TRUE(here && of_link);
  EXPECT_EQ(of_link->mount_point, here->mount_point);
  EXPECT_EQ(volume_path_of(link), here->mount_point);

  EXPECT_FALSE(volume_of("").has_value());
  EXPECT_FALSE(disk_free_space(t.path("nao-existe")).has_value());
  EXPECT_FALSE(cluster_size_of(t.path("nao-existe")).has_value());
}

}  // namespace
}  // namespace tarnwick
