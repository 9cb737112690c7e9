#include "base/text.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

namespace tarnwick {
namespace {

TEST(TextTest, LowerUnicode) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"ABC.TXT", "abc.txt"},  {"ÁRVORE.JPG", "árvore.jpg"}, {"ΣΊΣΥΦΟΣ", "σίσυφος"},
      {"straße", "straße"},    {"İ", "i̇"},                   {"", ""},
      {"A\xFF" "B", "a\xFF" "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(lower_unicode(c.in), c.out) << c.in;
}

TEST(TextTest, AsciiFastPathAgreesWithIcu) {
  std::string all;
  for (int c = 1; c < 128; ++c) all.push_back(static_cast<char>(c));
  // Force the ICU path by adding one non-ASCII character, then compare.
  const std::string via_icu = lower_unicode(all + "é");
  EXPECT_EQ(lower_unicode(all) + "é", via_icu);
}

TEST(TextTest, TrimUnicode) {
  EXPECT_EQ(trim_unicode("  a b \t\n"), "a b");
  EXPECT_EQ(trim_unicode("\u00A0\u2003x\u3000"), "x");
  EXPECT_EQ(trim_unicode("   "), "");
  EXPECT_EQ(trim_unicode("\xFF "), "\xFF");
}

TEST(TextTest, CutTextKeepsWholeCharacters) {
  const std::string e = "\xC3\xA9";             // é, two bytes
  const std::string clef = "\xF0\x9D\x84\x9E";  // 𝄞, four bytes
  struct Case {
    std::string text;
    size_t limit;
    std::string cut;
  } cases[] = {
      {"abcdef", 6, "abcdef"},  // exactly at the limit: whole, no mark
      {"abcdef", 7, "abcdef"},
      {"abcdefg", 6, "abcdef…"},
      {"", 0, ""},
      {"a", 0, "…"},
      {"abcd" + e + "x", 5, "abcd…"},  // the limit falls inside é
      {"abcd" + e + "x", 6, "abcd" + e + "…"},
      {"ab" + clef + "x", 3, "ab…"},
      {"ab" + clef + "x", 5, "ab…"},
      {"ab" + clef + "x", 6, "ab" + clef + "…"},
      {e + e, 1, "…"},
      // Invalid bytes are characters of their own: a lone lead byte, and a
      // run of continuation bytes longer than any character, is cut anywhere.
      {"ab\xC3xyz", 3, "ab\xC3…"},
      {"a\x80\x80\x80\x80\x80\x80", 5, "a\x80\x80\x80\x80…"},
      {"\x80\x80\x80", 1, "\x80…"},
  };
  for (const Case& c : cases) EXPECT_EQ(cut_text(c.text, c.limit), c.cut) << c.text << " at " << c.limit;
}

TEST(TextTest, CutTextStartKeepsTheEndAndWholeCharacters) {
  const std::string e = "\xC3\xA9";             // é, two bytes
  const std::string clef = "\xF0\x9D\x84\x9E";  // 𝄞, four bytes
  struct Case {
    std::string text;
    size_t limit;
    std::string cut;
  } cases[] = {
      {"/srv/abc", 8, "/srv/abc"},  // exactly at the limit: whole, no mark
      {"/srv/abc", 5, "…v/abc"},
      {"", 0, ""},
      {"a", 0, "…"},
      {"x" + e + "abcd", 5, "…abcd"},  // the limit falls inside é
      {"x" + e + "abcd", 6, "…" + e + "abcd"},
      {"x" + clef + "ab", 3, "…ab"},
      {"x" + clef + "ab", 5, "…ab"},
      {"x" + clef + "ab", 6, "…" + clef + "ab"},
      {e + e, 1, "…"},
      // Invalid bytes are characters of their own: a stray continuation
      // byte, a lone lead byte, a run longer than any character.
      {"ab\x80\x80z", 3, "…\x80\x80z"},
      {"a\x80\x80\x80\x80\x80\x80z", 5, "…\x80\x80\x80\x80z"},
      {"ab\xC3xyz", 3, "…xyz"},
      {"ab\xC3xyz", 4, "…\xC3xyz"},
  };
  for (const Case& c : cases) EXPECT_EQ(cut_text_start(c.text, c.limit), c.cut) << c.text << " at " << c.limit;
}

TEST(TextTest, WildcardsQuoteEverythingElse) {
  struct Case {
    const char* mask;
    const char* subject;
    bool matches;
  } cases[] = {
      {"*.tmp", "x.tmp", true},   {"*.tmp", "x.tmp.bak", false}, {"a?c", "abc", true},
      {"a?c", "ac", false},       {"(1)", "(1)", true},          {"(1)", "1", false},
      {"a.b", "axb", false},      {"[x]+", "[x]+", true},        {"C:\\Temp\\*", "C:\\Temp\\a\\b", true},
      {"ç?", "çã", true},
  };
  for (const auto& c : cases) {
    RE2 re("^" + wildcard_to_regex(c.mask) + "$");
    ASSERT_TRUE(re.ok()) << c.mask;
    EXPECT_EQ(RE2::FullMatch(c.subject, re), c.matches) << c.mask << " / " << c.subject;
  }
}

}  // namespace
}  // namespace tarnwick
