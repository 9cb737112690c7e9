/*
 * Tests the path and text helpers. It checks how narrow paths become UTF-16 long-path forms that
 * end in one 0 unit, how bytes are encoded as UTF-16, and how IoError values map to Portuguese
 * texts. It also checks how invalid UTF-8 is repaired for display, how paths are normalized
 * lexically, and that open_path and stat_path reach a file whose path is longer than a plain open
 * accepts. Each test stands alone.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/winutil.h"
#include "desktop/fs.h"
#include "support/temp_tree.h"

namespace tarnwick {
namespace {

// Builds the expected output with its single trailing 0, since the helpers return strings that
// carry their own terminator.
std::u16string nul(std::u16string s) {
  s.push_back(u'\0');
  return s;
}

TEST(WinutilTest, LongPathForms) {
  struct Case {
    const char* in;
    std::u16string out;
  } cases[] = {
      {"C:\\x", u"\\\\?\\C:\\x"},
      {"\\\\srv\\share\\x", u"\\\\?\\UNC\\srv\\share\\x"},
      {"\\\\?\\C:\\x", u"\\\\?\\C:\\x"},
      {"C:", u"C:"},
      {"x\\y", u"x\\y"},
      {"", u""},
      {"/home/a", u"/home/a"},
  };
  for (const auto& c : cases) {
    const std::u16string got = to_long_path_wide(c.in);
    EXPECT_EQ(got, nul(c.out)) << c.in;
    // ASSERT rather than EXPECT, so back() is never called on an empty string.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), u'\0');
    // The first 0 must be the last unit. For "C:\x" the result has 9 units, and find returns 8.
    EXPECT_EQ(got.find(u'\0'), got.size() - 1) << "exactly one final 0 unit for " << c.in;
  }
}

TEST(WinutilTest, Utf16Encoding) {
  // U+1F600 outside the BMP: a surrogate pair.
  EXPECT_EQ(encode_utf16_units("a\xF0\x9F\x98\x80"), (std::u16string{u'a', 0xD83D, 0xDE00}));
  EXPECT_EQ(to_wide_nul("ção"), nul(u"ção"));
  // An embedded 0 passes through unchanged.
  EXPECT_EQ(to_wide_nul(std::string_view("a\0b", 3)), (std::u16string{u'a', 0, u'b', 0}));
  // A lone surrogate as a raw name may carry it (ED A0 80 = U+D800) comes out as that single unit.
  EXPECT_EQ(to_long_path_wide("C:\\\xED\xA0\x80"), (std::u16string{u'\\', u'\\', u'?', u'\\', u'C', u':', u'\\', 0xD800, 0}));
  // Bytes that are not UTF-8 at all become U+FFFD.
  EXPECT_EQ(encode_utf16_units("\xFF"), std::u16string(1, u'\uFFFD'));
}

// OS errors map by errno. ENOENT and ENOTDIR both read as not found, EACCES and EPERM as access
// denied, and any other errno as "erro do sistema N". Kind-built errors map by kind, and
// InvalidData carries errno 0.
TEST(WinutilTest, IoErrorTexts) {
  struct Case {
    IoError error;
    const char* text;
  } cases[] = {
      {IoError::os(ENOENT), "não encontrado"},
      {IoError::os(ENOTDIR), "não encontrado"},
      {IoError::os(EACCES), "acesso negado"},
      {IoError::os(EPERM), "acesso negado"},
      {IoError::os(EBUSY), "erro do sistema 16"},
      {IoError::of(IoError::Kind::NotFound), "não encontrado"},
      {IoError::of(IoError::Kind::PermissionDenied), "acesso negado"},
      {IoError::of(IoError::Kind::InvalidData, "arquivo de índice inválido"), "erro do sistema 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(io_error_text(c.error), c.text);
  // The description prefers the attached message. Without one, as in the EACCES case below, it
  // falls back to the same text.
  EXPECT_EQ(io_error_description(IoError::of(IoError::Kind::InvalidData, "arquivo de índice inválido")),
            "arquivo de índice inválido");
  EXPECT_EQ(io_error_description(IoError::os(EACCES)), "acesso negado");
}

TEST(WinutilTest, DisplayTextReplacesInvalidSequences) {
  struct Case {
    std::string in;
    std::string out;
    bool valid;
  } cases[] = {
      {"plain", "plain", true},
      {"ação", "ação", true},
      {"a\xFF" "b", "a\uFFFD" "b", false},
      {"\xC3", "\uFFFD", false},                       // truncated sequence
      {"\xE2\x82" "x", "\uFFFD" "x", false},            // maximal subpart is one replacement
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD", false},   // encoded surrogate is not UTF-8
      {"\xC0\xAF", "\uFFFD\uFFFD", false},             // overlong
      {"x\ny", "x\ny", true},
      // Long runs of ASCII around the sequences, as in file names.
      {"relatorio-anual-\xC3\xA7\xC3\xA3o-de-2024.pdf", "relatorio-anual-ção-de-2024.pdf", true},
      {"relatorio-anual-2024-\xC3", "relatorio-anual-2024-\uFFFD", false},
      {"0123456789abcdef\xC3(", "0123456789abcdef\uFFFD(", false},
      {"0123456789abcdef\xFF", "0123456789abcdef\uFFFD", false},
  };
  // Both functions must agree on which inputs need a replacement.
  for (const auto& c : cases) {
    EXPECT_EQ(display_text(c.in), c.out);
    EXPECT_EQ(is_valid_utf8(c.in), c.valid);
  }
}

TEST(WinutilTest, LexicalAbsolutePaths) {
  // Repeated slashes and "." are dropped, ".." removes the previous part, and the trailing slash
  // goes. ".." at the root stays at "/".
  EXPECT_EQ(normalize_absolute("/a//b/./c/../d/"), "/a/b/d");
  EXPECT_EQ(normalize_absolute("/.."), "/");
  EXPECT_EQ(normalize_absolute("/"), "/");
  EXPECT_EQ(make_absolute(""), "");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Relative input is resolved against the working directory: "x/./y/.." becomes cwd + "/x".
  EXPECT_EQ(make_absolute("x/./y/.."), normalize_absolute(std::string(cwd) + "/x"));
  EXPECT_EQ(join_path("/", "a"), "/a");
  EXPECT_EQ(join_path("/a", "b"), "/a/b");
  EXPECT_EQ(join_path("", "/abs"), "/abs");
}

TEST(WinutilTest, OpensPathsLongerThanPathMax) {
  testing::TempTree t;
  // Build a chain of folders with directory handles: the full path is over 5000 bytes.
  const std::string comp(200, 'd');
  std::string full = t.root();
  int dir = ::open(t.root().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  // Each level is made and opened relative to the previous handle, so no call here ever receives
  // the long path.
  for (int i = 0; i < 26; ++i) {
    ASSERT_EQ(::mkdirat(dir, comp.c_str(), 0755), 0);
    const int next = ::openat(dir, comp.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(dir);
    dir = next;
    ASSERT_GE(dir, 0);
    full += "/" + comp;
  }
  const int f = ::openat(dir, "leaf.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(f, 0);
  ASSERT_EQ(::write(f, "hello", 5), 5);
  ::close(f);
  ::close(dir);
  full += "/leaf.txt";
  ASSERT_GT(full.size(), 5000u);

  // A plain open fails; the helper reaches it.
  EXPECT_LT(::open(full.c_str(), O_RDONLY), 0);
  // Shows that a plain open cannot reach the file, so the helper's success below is not trivial.
  EXPECT_EQ(errno, ENAMETOOLONG);
  auto fd = open_path(full, O_RDONLY);
  ASSERT_TRUE(fd.ok());
  // Zero-filled, so the 5 bytes read stay terminated for EXPECT_STREQ.
  char buf[8] = {};
  EXPECT_EQ(::read(fd->get(), buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "hello");
  auto st = stat_path(full, false);
  ASSERT_TRUE(st.ok());
  EXPECT_EQ(st->st_size, 5);
  // A file name that does not exist still yields the not-found text through the long-path route.
  auto missing = stat_path(full + "x", false);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(io_error_text(missing.error()), "não encontrado");
}

}  // namespace
}  // namespace tarnwick
