/*
 * Lower-cases, trims and shortens UTF-8 text, and turns wildcard masks into regular-expression
 * text. Lower-casing takes an ASCII fast path when every byte is below 0x80; otherwise a valid
 * text goes whole to ICU through a case map kept per thread, while an invalid one is split into
 * valid runs that go to ICU and invalid bytes that are copied unchanged. The cutting functions
 * work in bytes but move each cut to a character boundary before adding "…".
 */
#include "base/text.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

#include "base/winutil.h"

namespace tarnwick {
namespace {

// Lets unique_ptr release the ICU case map through ucasemap_close.
struct CaseMapDeleter {
  void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

bool all_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Lower-cases one valid UTF-8 run with ICU (root locale rules).
std::string lower_valid(std::string_view s) {
  // One case map per thread, opened on first use with the root locale and kept for the thread's
  // life.
  thread_local std::unique_ptr<UCaseMap, CaseMapDeleter> map = [] {
    UErrorCode err = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, CaseMapDeleter>(ucasemap_open("", U_FOLD_CASE_DEFAULT, &err));
  }();
  // Sixteen spare bytes cover small growth; on overflow ICU reports the length it needs, the
  // buffer becomes that plus one and the call runs once more. Any other failure gives back the
  // input unchanged.
  std::string out(s.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), s.data(),
                                           static_cast<int32_t>(s.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<size_t>(n) + 1, '\0');
      continue;
    }
    if (U_FAILURE(err)) return std::string(s);
    out.resize(static_cast<size_t>(n));
    return out;
  }
  return std::string(s);
}

}  // namespace

void append_lower_unicode(std::string& out, std::string_view text) {
  if (!all_ascii(text)) {
    out += lower_unicode(text);
    return;
  }
  const size_t at = out.size();
  out += text;
  for (size_t i = at; i < out.size(); ++i)
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
}

std::string lower_unicode(std::string_view text) {
  if (all_ascii(text)) {
    std::string out;
    append_lower_unicode(out, text);
    return out;
  }
  if (is_valid_utf8(text)) return lower_valid(text);
  // Lower-case the valid runs; keep invalid bytes.
  std::string out;
  size_t i = 0, run = 0;
  while (i < text.size()) {
    UChar32 cp;
    const size_t at = i;
    int32_t idx = static_cast<int32_t>(i);
    // U8_NEXT gives a negative cp for an invalid sequence: the valid run before it is lower-cased,
    // the invalid bytes are copied as they are, and a new run starts after them, so "AB", 0xFF,
    // "C" gives "ab", 0xFF, "c".
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), idx, static_cast<int32_t>(text.size()), cp);
    i = static_cast<size_t>(idx);
    if (cp < 0) {
      out += lower_valid(text.substr(run, at - run));
      out.append(text.substr(at, i - at));
      run = i;
    }
  }
  out += lower_valid(text.substr(run));
  return out;
}

std::string_view trim_unicode(std::string_view text) {
  auto is_space_at_start = [&](size_t& len) {
    UChar32 cp;
    int32_t i = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), cp);
    len = static_cast<size_t>(i);
    // An invalid sequence counts as not white space, so trimming stops there.
    return cp >= 0 && u_isUWhiteSpace(cp);
  };
  size_t len = 0;
  while (!text.empty() && is_space_at_start(len)) text.remove_prefix(len);
  while (!text.empty()) {
    int32_t i = static_cast<int32_t>(text.size());
    UChar32 cp;
    // U8_PREV moves i back to the start of the last character, and that character is dropped if it
    // is white space. The result views the caller's text, so it lives only as long as that text.
    U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, i, cp);
    if (cp < 0 || !u_isUWhiteSpace(cp)) break;
    text.remove_suffix(text.size() - static_cast<size_t>(i));
  }
  return text;
}

std::string cut_text(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  const auto continuation = [&](size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  // A character holds at most three continuation bytes: four in a row at
  // the cut belong to no character, and cutting there splits none.
  size_t cut = limit;
  while (cut > 0 && limit - cut < 3 && continuation(cut)) --cut;
  if (continuation(cut)) cut = limit;
  std::string out(text.substr(0, cut));
  out += "\xE2\x80\xA6";
  return out;
}

std::string cut_text_start(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  // When the cut falls inside a character (its lead byte at most three
  // bytes back, and long enough to reach the cut), the cut moves to that
  // character's end; a stray continuation byte is a character of its own.
  const size_t first = text.size() - limit;
  // first is where the kept end begins; lead looks back up to three bytes for the byte that starts
  // the character covering first.
  size_t cut = first;
  size_t lead = first;
  while (lead > 0 && first - lead < 3 && (byte(lead) & 0xC0) == 0x80) --lead;
  const unsigned char b = byte(lead);
  const size_t length = b >= 0xF8 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  // For "éa" (C3 A9 61) with limit 2: first = 1 is a continuation, lead = 0 holds C3 of length 2,
  // which reaches past first, so cut = 2 and the result is "…a".
  if (lead < first && lead + length > first) cut = std::min(text.size(), lead + length);
  std::string out = "\xE2\x80\xA6";
  out += text.substr(cut);
  return out;
}

std::string wildcard_to_regex(std::string_view mask) {
  std::string out;
  out.reserve(mask.size() * 2);
  for (unsigned char c : mask) {
    if (c == '*') {
      out += ".*";
    } else if (c == '?') {
      out += '.';
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c >= 0x80) {
      out += static_cast<char>(c);
    } else if (c == 0) {
      out += "\\x00";
    } else {
      out += '\\';
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace tarnwick
