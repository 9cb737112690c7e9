/*
 * Decodes UTF-8 for the UTF-16 encoders, the validity check and the display text, and words
 * file-system errors in Portuguese. decode_one is the single decoder: it reports the length of
 * each valid sequence or maximal invalid subpart, and surrogates are accepted only when the caller
 * passes a place to put them, so encoding keeps raw surrogate names while validation rejects them.
 * to_long_path_wide builds on encode_utf16_units, and io_error_description falls back on
 * io_error_text.
 */
#include "base/winutil.h"

#include <cerrno>
#include <cstring>

namespace tarnwick {
namespace {

// Decodes one UTF-8 sequence at `i`. Returns the code point and sets `len`;
// returns -1 with `len` the length of the maximal invalid subpart when the
// bytes there are not a valid sequence. Surrogates (ED A0..BF xx) are
// reported as -2 with their code in `surrogate`, so callers decide.
int32_t decode_one(std::string_view s, size_t i, size_t& len, uint32_t* surrogate) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) {
    len = 1;
    return c;
  }
  size_t need;
  uint32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    cp = c & 0x0F;
    // lo and hi narrow only the second byte: E0 needs A0 or more and F0 needs 90 or more, ruling
    // out overlong forms; F4 stops at 8F, nothing past U+10FFFF; ED stops at 9F, ruling out
    // surrogates, only when no surrogate pointer is given.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED && !surrogate) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    // C0, C1, F5 and above, and a lone continuation byte start no sequence, so they are one
    // invalid byte each.
    len = 1;
    return -1;
  }
  size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= s.size()) break;
    const unsigned char d = b(i + k);
    const unsigned char l = (k == 1) ? lo : 0x80;
    const unsigned char h = (k == 1) ? hi : 0xBF;
    if (d < l || d > h) break;
    cp = (cp << 6) | (d & 0x3F);
  }
  // The loop stops at the first missing or out-of-range byte, so len covers the lead and the bytes
  // already accepted: E2 82 41 gives -1 with len 2.
  if (k <= need) {
    len = k;
    return -1;
  }
  len = need + 1;
  if (cp >= 0xD800 && cp <= 0xDFFF) {
    if (surrogate) *surrogate = cp;
    return -2;
  }
  return static_cast<int32_t>(cp);
}

void append_utf16(std::u16string& out, uint32_t cp) {
  // U+1F600 becomes 0xF600 after the subtraction, then the pair D83D DE00.
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

}  // namespace

bool IoError::is_not_found() const {
  if (kind == Kind::Os) return code == ENOENT || code == ENOTDIR;
  return kind == Kind::NotFound;
}

std::string io_error_text(const IoError& error) {
  switch (error.kind) {
    case IoError::Kind::Os:
      if (error.code == ENOENT || error.code == ENOTDIR) return "não encontrado";
      if (error.code == EACCES || error.code == EPERM) return "acesso negado";
      return "erro do sistema " + std::to_string(error.code);
    case IoError::Kind::NotFound:
      return "não encontrado";
    case IoError::Kind::PermissionDenied:
      return "acesso negado";
    case IoError::Kind::IsFolder:
      return "é uma pasta";
    case IoError::Kind::NotRegularFile:
      return "não é um arquivo comum";
    // Other, InvalidData and UnexpectedEof have no wording of their own.
    default:
      return "erro do sistema 0";
  }
}

std::string io_error_description(const IoError& error) {
  // An Os error always gets the errno wording, even when it carries a message.
  if (error.kind != IoError::Kind::Os && !error.message.empty()) return error.message;
  return io_error_text(error);
}

std::u16string encode_utf16_units(std::string_view text) {
  std::u16string out;
  // Each sequence or invalid subpart gives at most as many units as it has bytes, so this reserve
  // is never outgrown.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t len = 0;
    uint32_t sur = 0;
    const int32_t cp = decode_one(text, i, len, &sur);
    if (cp >= 0)
      append_utf16(out, static_cast<uint32_t>(cp));
    else if (cp == -2)
      out.push_back(static_cast<char16_t>(sur));
    else
      out.push_back(u'\uFFFD');
    i += len;
  }
  return out;
}

std::u16string to_wide_nul(std::string_view text) {
  std::u16string out = encode_utf16_units(text);
  out.push_back(u'\0');
  return out;
}

std::u16string to_long_path_wide(std::string_view path) {
  std::u16string units = encode_utf16_units(path);
  std::u16string out;
  // A path already starting with "\\?\" stays as it is, "\\server\share" becomes
  // "\\?\UNC\server\share", a drive path longer than "C:" gets the "\\?\" prefix, and anything
  // else, such as a relative path, is unchanged.
  if (units.size() >= 4 && units.compare(0, 4, u"\\\\?\\") == 0) {
    out = std::move(units);
  } else if (units.size() >= 2 && units[0] == u'\\' && units[1] == u'\\') {
    out = u"\\\\?\\UNC\\" + units.substr(2);
  } else if (units.size() > 2 && units[1] == u':') {
    out = u"\\\\?\\" + units;
  } else {
    out = std::move(units);
  }
  out.push_back(u'\0');
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    if (i + 8 <= bytes.size()) {  // eight ASCII bytes at a time
      uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      // No high bit set in the word means all eight bytes are ASCII.
      if (!(word & 0x8080808080808080ull)) {
        i += 8;
        continue;
      }
    }
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Two-byte sequences (the accented Latin letters) need no more checks.
    if (c >= 0xC2 && c <= 0xDF && i + 1 < bytes.size() && (static_cast<unsigned char>(bytes[i + 1]) & 0xC0) == 0x80) {
      i += 2;
      continue;
    }
    size_t len = 0;
    // No surrogate pointer is passed, so an encoded surrogate counts as invalid here.
    if (decode_one(bytes, i, len, nullptr) < 0) return false;
    i += len;
  }
  return true;
}

std::string display_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t run = 0;  // start of the pending valid run
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = 0;
    if (decode_one(bytes, i, len, nullptr) >= 0) {
      i += len;
      continue;
    }
    // The pending valid run is copied, then one U+FFFD stands for the whole invalid subpart: "a",
    // E2 82, "b" gives "a", U+FFFD, "b".
    out.append(bytes.substr(run, i - run));
    out.append("\xEF\xBF\xBD");
    i += len;
    run = i;
  }
  out.append(bytes.substr(run));
  return out;
}

}  // namespace tarnwick
