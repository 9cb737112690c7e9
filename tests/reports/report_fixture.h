// Shared pieces of the report tests: a fixed local time zone, and a small
// analysis whose names hold everything a report must escape.
#pragma once

#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/child_process.h"
#include "support/tree_builder.h"

namespace tarnwick::testing {

// Brasília time without daylight saving, written so that no time-zone
// database is needed.
inline constexpr const char* kReportZone = "<-03>3";
// 14/11/2023 19:13 in that zone.
inline constexpr int64_t kReportTime = 1700000000;

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone = kReportZone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> old_;
};

// Names with markup, quotes, separators, line breaks, formula starts, control
// characters, the two non-characters XML forbids, bytes that are not UTF-8
// and letters beyond ASCII. The file "=SOMA(A1)" has no modified time.
inline BuiltTree hostile_tree() {
  constexpr int64_t t = kReportTime;
  constexpr uint64_t mb = 1048576;
  return build_tree(
      {
          {"pasta \"aspas\" & <tags>/a<b>&\"c'd.txt", 3000, t - 86400, 4096},
          {"pasta \"aspas\" & <tags>/semi;colon,comma.csv", 1536, t - 3600, 4096},
          {"pasta \"aspas\" & <tags>/line\nfeed\rcr.txt", 100, t - 60, 4096},
          {"pasta \"aspas\" & <tags>/tab\there.txt", 50, t - 7200, 4096},
          {"=SOMA(A1)", 700, 0, 4096},
          {"-menos", 10, t - 1, 4096},
          {"+mais", 20, t - 2, 4096},
          {"@arroba", 30, t - 3, 4096},
          {"ctrl\x01\x1b\x7f.bin", 2048, t - 4, 4096},
          {"nonchar\xEF\xBF\xBF\xEF\xBF\xBE.dat", 5000, t - 5, 8192},
          {"invalid\xFF\xFE" "bytes", 6000, t - 6, 8192},
          {"ação ✓ 😀/]]>--<!-- x.xml", 3 * mb / 2, t - 7, 3 * mb / 2},
          {"vazia/"},
      },
      "/r");
}

}  // namespace tarnwick::testing
