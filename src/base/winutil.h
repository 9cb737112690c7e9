// Text conversions shared by all code that talks to the operating system,
// and the Portuguese wording of operating-system errors.
//
// Paths are kept as operating-system strings (raw bytes on Linux). A path or
// name shown to the user goes through `display_text`, which replaces every
// invalid UTF-8 sequence with U+FFFD; the raw bytes are what system calls get.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

// An error of a file-system or system operation.
struct IoError {
  enum class Kind : uint8_t {
    Os,                // `code` holds the system's error number (errno)
    NotFound,          // raised by this program: the item is not there
    PermissionDenied,  // raised by this program: access refused
    InvalidData,       // raised by this program: a file's content is not acceptable
    UnexpectedEof,     // raised by this program: a file ended before its content did
    IsFolder,          // raised by this program: a file was wanted and a folder is there
    NotRegularFile,    // raised by this program: a FIFO, device or socket where a file was wanted
    Other,
  };
  Kind kind = Kind::Other;
  int code = 0;          // errno for Kind::Os, else 0
  std::string message;   // optional description of a program-raised error

  static IoError os(int errno_value) { return {Kind::Os, errno_value, {}}; }
  static IoError of(Kind kind, std::string message = {}) { return {kind, 0, std::move(message)}; }
  bool is_not_found() const;
};

// "não encontrado", "acesso negado", "é uma pasta", "não é um arquivo comum"
// or "erro do sistema {}" (the errno, or 0 for an error this program raised
// of another kind).
std::string io_error_text(const IoError& error);

// The description of an error as an operation reports it to the user: the
// program's own message when it has one, else io_error_text.
std::string io_error_description(const IoError& error);

// UTF-16 encodings of a UTF-8 text. Invalid UTF-8 input becomes U+FFFD; a
// UTF-8 encoded surrogate (as raw names may hold) becomes that single unit.
std::u16string encode_utf16_units(std::string_view text);
std::u16string to_wide_nul(std::string_view text);      // with one final 0 unit
std::u16string to_long_path_wide(std::string_view path);  // "\\?\" forms, final 0 unit

bool is_valid_utf8(std::string_view bytes);
// The bytes as UTF-8 text, each maximal invalid sequence replaced by U+FFFD.
std::string display_text(std::string_view bytes);

}  // namespace tarnwick
