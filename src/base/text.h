// Text helpers shared by the matchers and the statistics.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// Lower case with full Unicode rules (ß stays ß, "İ" becomes "i̇", ...); pure
// ASCII input takes a fast path with the same result. Invalid UTF-8 is
// lower-cased around its bytes, which stay as they are.
std::string lower_unicode(std::string_view text);
// lower_unicode(text) appended to `out`; ASCII goes in without a copy of its own.
void append_lower_unicode(std::string& out, std::string_view text);

// Removes Unicode white space from both ends.
std::string_view trim_unicode(std::string_view text);

// At most `limit` bytes of `text`, followed by "…" when anything was cut:
// a text of `limit` bytes or fewer stays whole. The cut falls on a
// character boundary, never inside a multi-byte character; an invalid
// byte counts as a character of its own.
std::string cut_text(std::string_view text, size_t limit);
// The same from the other side: at most `limit` bytes of the end of `text`,
// after "…" when anything was cut, so that a path keeps the part that tells
// it from its neighbours. The cut falls on a character boundary as above.
std::string cut_text_start(std::string_view text, size_t limit);

// A wildcard mask as regular-expression text: every character stands for
// itself (quoted), except `*` (any run, ".*") and `?` (one character, ".").
// Not anchored.
std::string wildcard_to_regex(std::string_view mask);

}  // namespace tarnwick
