#include "support/decimal_comma_locale.h"

#include <stdlib.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "support/child_process.h"

namespace tarnwick::testing {
namespace {

constexpr const char* kLocale = "pt_BR.UTF-8";

// The compiled locale, in the build folder's TARNWICK_TEST_LOCALE_DIR: the
// first test program that needs it compiles it (about a second) into a folder
// of its own and renames that into place, so concurrent programs never see
// half a locale and later ones find it ready.
struct CompiledLocale {
  std::string folder;  // for LOCPATH; empty when it could not be made
  std::string error;

  CompiledLocale() {
    namespace fs = std::filesystem;
    const std::string base = TARNWICK_TEST_LOCALE_DIR;
    const std::string ready = base + "/" + kLocale;
    std::error_code ec;
    if (!fs::exists(ready + "/LC_NUMERIC")) {
      fs::create_directories(base, ec);
      std::string work = base + "/.compilando-XXXXXX";
      if (!::mkdtemp(work.data())) {
        error = "mkdtemp failed in " + base;
        return;
      }
      const ProgramRun made = run_program({"localedef", "-i", "pt_BR", "-f", "UTF-8", work + "/" + kLocale});
      if (!fs::exists(work + "/" + kLocale + "/LC_NUMERIC")) {
        error = "localedef could not compile " + std::string(kLocale) + " (status " + std::to_string(made.status) +
                "): " + made.errors;
        fs::remove_all(work, ec);
        return;
      }
      fs::rename(work + "/" + kLocale, ready, ec);  // fails harmlessly when another program was first
      fs::remove_all(work, ec);
    }
    if (!fs::exists(ready + "/LC_NUMERIC")) {
      error = "no compiled locale at " + ready;
      return;
    }
    folder = base;
  }
};

const CompiledLocale& compiled_locale() {
  static const CompiledLocale compiled;
  return compiled;
}

}  // namespace

ScopedDecimalCommaLocale::ScopedDecimalCommaLocale() {
  const CompiledLocale& compiled = compiled_locale();
  if (compiled.folder.empty()) {
    error_ = compiled.error;
    return;
  }
  ::setenv("LOCPATH", compiled.folder.c_str(), 1);
  if (!std::setlocale(LC_ALL, kLocale)) {
    error_ = std::string("setlocale refused ") + kLocale;
    return;
  }
  if (std::strcmp(std::localeconv()->decimal_point, ",") != 0) error_ = "the locale's decimal point is not a comma";
}

ScopedDecimalCommaLocale::~ScopedDecimalCommaLocale() {
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LOCPATH");
}

}  // namespace tarnwick::testing
