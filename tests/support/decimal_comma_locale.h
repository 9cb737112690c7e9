// A real decimal-comma locale for tests: Brazilian Portuguese (decimal point
// ",", thousands separator "."), the locale of the program's users. GTK puts
// the environment's locale in force when the file chooser starts, so every
// number the program writes or reads must come out the same under it.
#pragma once

#include <string>

namespace tarnwick::testing {

// Puts pt_BR.UTF-8 in force for every category (setlocale LC_ALL) while the
// object lives, and "C" back afterwards. The locale is compiled once per build
// folder with localedef (Debian's "locales" package holds its sources) into a
// folder of the build, which LOCPATH names. ok() is false, with the reason in
// error(), when that is not possible.
class ScopedDecimalCommaLocale {
 public:
  ScopedDecimalCommaLocale();
  ~ScopedDecimalCommaLocale();
  ScopedDecimalCommaLocale(const ScopedDecimalCommaLocale&) = delete;
  ScopedDecimalCommaLocale& operator=(const ScopedDecimalCommaLocale&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  std::string error_;
};

}  // namespace tarnwick::testing
