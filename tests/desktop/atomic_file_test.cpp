#include "desktop/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/temp_tree.h"

namespace tarnwick {
namespace {

std::string slurp(const std::string& path) {
  auto r = read_whole_file(path, 1 << 20);
  return r ? *r : "<unreadable>";
}

size_t entries_in(const std::string& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// Operations that fail at one chosen step with ENOSPC.
enum class FailAt { None, Write, Fsync, Rename };
FailAt g_fail = FailAt::None;
ssize_t failing_write(int fd, const void* d, size_t n) {
  if (g_fail == FailAt::Write) {
    errno = ENOSPC;
    return -1;
  }
  return ::write(fd, d, n);
}
int failing_fsync(int fd) {
  if (g_fail == FailAt::Fsync) {
    errno = EIO;
    return -1;
  }
  return ::fsync(fd);
}
int failing_rename(const char* a, const char* b) {
  if (g_fail == FailAt::Rename) {
    errno = EXDEV;
    return -1;
  }
  return ::rename(a, b);
}

TEST(AtomicFileTest, ReplacesTheTarget) {
  testing::TempTree t;
  const std::string path = t.file("p.txt", "old");
  ASSERT_TRUE(write_file_atomically(path, "new content").ok());
  EXPECT_EQ(slurp(path), "new content");
  EXPECT_EQ(entries_in(t.root()), 1u);  // no temporary file left behind
}

TEST(AtomicFileTest, AFailedStepLeavesTheEarlierFileIntact) {
  testing::TempTree t;
  const std::string path = t.file("p.txt", "precious");
  FileOps ops = system_file_ops();
  ops.write = failing_write;
  ops.fsync = failing_fsync;
  ops.rename = failing_rename;
  for (FailAt where : {FailAt::Write, FailAt::Fsync, FailAt::Rename}) {
    g_fail = where;
    auto r = write_file_atomically(path, std::string(200000, 'z'), ops);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(slurp(path), "precious");
    EXPECT_EQ(entries_in(t.root()), 1u);
  }
  g_fail = FailAt::None;
}

TEST(AtomicFileTest, UncommittedFileIsRemoved) {
  testing::TempTree t;
  {
    AtomicFile f;
    ASSERT_TRUE(f.open(t.path("x.bin")).ok());
    f.write("partial");
  }
  EXPECT_EQ(entries_in(t.root()), 0u);
}

TEST(AtomicFileTest, FolderThatCannotHoldTheFile) {
  testing::TempTree t;
  t.file("plain", "a file, not a folder");
  auto r = write_file_atomically(t.path("plain/below.txt"), "x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(io_error_text(r.error()), "não encontrado");  // ENOTDIR
}

// A path is cut at its first NUL byte by every system call: the file beside
// it, named by the bytes before the NUL, would be written in its place.
int g_opens = 0;
int counting_open(const char* path, int flags, mode_t mode) {
  ++g_opens;
  return ::open(path, flags, mode);
}

TEST(AtomicFileTest, APathWithANulByteIsRefusedBeforeAnyCall) {
  testing::TempTree t;
  const std::string before = t.file("a", "antes");
  FileOps ops = system_file_ops();
  ops.open = counting_open;
  g_opens = 0;
  for (const std::string& path :
       {before + std::string(1, '\0') + "b", t.path("novo") + std::string(1, '\0'), std::string(1, '\0') + before}) {
    AtomicFile file(ops);
    auto opened = file.open(path);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(io_error_description(opened.error()), "o caminho contém um caractere nulo");
    auto written = write_file_atomically(path, "depois", ops);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(io_error_description(written.error()), "o caminho contém um caractere nulo");
  }
  EXPECT_EQ(g_opens, 0);
  EXPECT_EQ(slurp(before), "antes");
  EXPECT_EQ(entries_in(t.root()), 1u);
}

TEST(AtomicFileTest, ReadWholeFileLimitsAndRefusesFifos) {
  testing::TempTree t;
  const std::string big = t.file("big", std::string(100, 'a'));
  EXPECT_FALSE(read_whole_file(big, 99).ok());
  EXPECT_TRUE(read_whole_file(big, 100).ok());
  const std::string fifo = t.path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_FALSE(read_whole_file(fifo, 100).ok());  // returns at once, never blocks
}

// A writer held up in the middle of its file when the owner of its list
// ends the list: its temporary file goes at once, and whatever the writers
// do next (write on, commit, have a library fill the file through its
// descriptor, open another) makes and renames nothing. A file committed
// before stays; the earlier file of the target stays as it was.
TEST(TemporaryFilesTest, EndingTheListLeavesEachFileWholeOrGone) {
  testing::TempTree t;
  const std::string target = t.file("analise.trwk", "anterior");
  TemporaryFiles temporaries;
  FileOps ops = system_file_ops();
  ops.temporaries = &temporaries;
  ASSERT_TRUE(write_file_atomically(t.path("pronta.txt"), "completa", ops).ok());
  AtomicFile writing(ops), filled(ops);
  ASSERT_TRUE(writing.open(target).ok());
  writing.write(std::string(200000, 'x'));
  ASSERT_TRUE(filled.open(t.path("planilha.xlsx")).ok());
  EXPECT_EQ(temporaries.count(), 2u);
  EXPECT_EQ(entries_in(t.root()), 4u);

  EXPECT_EQ(temporaries.remove_all(), 2u);
  EXPECT_EQ(temporaries.count(), 0u);
  EXPECT_EQ(entries_in(t.root()), 2u) << "the temporary files are still there";

  writing.write("mais");
  const auto committed = writing.commit();
  ASSERT_FALSE(committed.ok());
  EXPECT_EQ(committed.error().code, ECANCELED);
  // As a library makes its file: created when missing.
  const int library = ::open(filled.descriptor_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  EXPECT_TRUE(library >= 0 && ::write(library, "planilha", 8) == 8);
  if (library >= 0) ::close(library);
  EXPECT_FALSE(filled.commit_written().ok());
  {
    AtomicFile later(ops);
    EXPECT_FALSE(later.open(t.path("depois.txt")).ok());
  }
  EXPECT_EQ(slurp(target), "anterior");
  EXPECT_EQ(slurp(t.path("pronta.txt")), "completa");
  EXPECT_EQ(entries_in(t.root()), 2u);
}

}  // namespace
}  // namespace tarnwick
