/*
 * Turns counts, sizes, fractions, times and age thresholds into Portuguese display text, with "."
 * between thousands and "," before decimals. append_count does the grouping and append_decimal
 * builds on it, so size, percentage and decimal texts share one grouping; each format_ function
 * wraps its append_ function in a new string. Dates go through format_timestamp with a strftime
 * pattern, and format_date_setting takes that pattern from a date format held in one relaxed
 * atomic byte.
 */
#include "base/format.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <vector>

#include "base/invariant.h"

namespace tarnwick {
namespace {

// Holds a DateFormat value and starts at 0, Data; the byte stands alone, so relaxed loads and
// stores are used.
std::atomic<uint8_t> g_date_format{0};

// 9999-12-31T23:59:59Z: beyond any real file time, and years keep four digits.
constexpr int64_t kLastRepresentable = 253402300799;

// The three month bands get fixed words; other multiples of 365 read as years and the rest as
// days, so 730 gives "2 anos" and 45 gives "45 dias".
std::string threshold_text(int64_t t) {
  if (t == 30) return "1 mês";
  if (t == 91) return "3 meses";
  if (t == 182) return "6 meses";
  if (t % 365 == 0) {
    const int64_t n = t / 365;
    return std::to_string(n) + (n == 1 ? " ano" : " anos");
  }
  return std::to_string(t) + (t == 1 ? " dia" : " dias");
}

}  // namespace

int64_t now_unix_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // A clock before 1970 reads as 0, which format_timestamp shows as the missing date.
  return ts.tv_sec < 0 ? 0 : static_cast<int64_t>(ts.tv_sec);
}

void append_count(std::string& out, uint64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const auto n = static_cast<int>(end - digits);
  for (int i = 0; i < n; ++i) {
    // A dot goes before each digit that has a multiple of three digits after it: 1234567 (n = 7)
    // gets dots before i = 1 and i = 4, giving "1.234.567".
    if (i > 0 && (n - i) % 3 == 0) out.push_back('.');
    out.push_back(digits[i]);
  }
}

std::string format_count(uint64_t value) {
  std::string out;
  append_count(out, value);
  return out;
}

void append_decimal(std::string& out, double value, unsigned decimals) {
  invariant(decimals <= 65535, "Formatting argument out of range");
  // The digits of "%.*f" in the C locale, whatever the process's locale.
  // A finite double has at most 309 digits before the point.
  char small[400];
  std::vector<char> large;
  char* first = small;
  char* last = small + sizeof small;
  // Past 64 decimals the stack buffer could be too short, so a heap buffer sized for the decimals
  // plus the longest integer part is used instead.
  if (decimals > 64) {
    large.resize(decimals + 340);
    first = large.data();
    last = first + large.size();
  }
  const auto end = std::to_chars(first, last, value, std::chars_format::fixed, static_cast<int>(decimals)).ptr;
  const std::string_view text(first, static_cast<size_t>(end - first));
  const size_t dot = text.find('.');
  uint64_t integer = 0;
  // Non-digit characters are skipped and the integer part is regrouped, then the decimals follow a
  // comma: 1234.5 with one decimal gives "1.234,5".
  for (char c : text.substr(0, dot)) {
    if (c < '0' || c > '9') continue;
    integer = integer * 10 + static_cast<uint64_t>(c - '0');
  }
  append_count(out, integer);
  if (dot != std::string_view::npos) {
    out.push_back(',');
    out.append(text.substr(dot + 1));
  }
}

std::string format_decimal(double value, unsigned decimals) {
  std::string out;
  append_decimal(out, value, decimals);
  return out;
}

void append_size(std::string& out, uint64_t bytes, SizeUnit unit) {
  double divisor;
  const char* word;
  switch (unit) {
    case SizeUnit::GB:
      divisor = 1073741824.0;
      word = "GB";
      break;
    case SizeUnit::MB:
      divisor = 1048576.0;
      word = "MB";
      break;
    case SizeUnit::KB:
      divisor = 1024.0;
      word = "KB";
      break;
    // Auto picks the largest unit the size reaches; below 1024 the exact byte count is written,
    // with no decimals.
    default:
      if (bytes >= (uint64_t{1} << 40)) {
        divisor = 1099511627776.0;
        word = "TB";
      } else if (bytes >= (uint64_t{1} << 30)) {
        divisor = 1073741824.0;
        word = "GB";
      } else if (bytes >= (uint64_t{1} << 20)) {
        divisor = 1048576.0;
        word = "MB";
      } else if (bytes >= 1024) {
        divisor = 1024.0;
        word = "KB";
      } else {
        char digits[24];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, bytes).ptr);
        out.append(" Bytes");
        return;
      }
  }
  // Always one decimal: 1536 bytes in Auto or KB give "1,5 KB", and 512 bytes in MB give "0,0 MB".
  append_decimal(out, static_cast<double>(bytes) / divisor, 1);
  out.push_back(' ');
  out.append(word);
}

std::string format_size(uint64_t bytes, SizeUnit unit) {
  std::string out;
  append_size(out, bytes, unit);
  return out;
}

float clamp_fraction(uint64_t part, uint64_t whole) {
  // A zero whole gives 0 instead of a division by zero; a part above the whole is held at 1.
  if (whole == 0) return 0.0f;
  double f = static_cast<double>(part) / static_cast<double>(whole);
  if (f > 1.0) f = 1.0;
  return static_cast<float>(f);
}

std::string format_percent(uint64_t part, uint64_t whole) { return format_share(clamp_fraction(part, whole)); }

std::string format_share(float fraction) {
  // NaN fails this comparison and becomes 0; 0.125 gives "12,5 %".
  if (!(fraction > 0.0f)) fraction = 0.0f;
  if (fraction > 1.0f) fraction = 1.0f;
  return format_decimal(static_cast<double>(fraction) * 100.0, 1) + " %";
}

std::string format_timestamp(int64_t unix_seconds, const char* pattern) {
  if (unix_seconds < 1 || unix_seconds > kLastRepresentable) return kNoDate;
  const time_t t = static_cast<time_t>(unix_seconds);
  tm local{};
  if (localtime_r(&t, &local) == nullptr) return kNoDate;
  char buf[128];
  const size_t n = std::strftime(buf, sizeof buf, pattern, &local);
  // A text that does not fit the 128-byte buffer, or is empty, gives an empty string rather than
  // the missing date.
  if (n == 0) return std::string();
  return std::string(buf, n);
}

const char* date_format_pattern(DateFormat format) {
  switch (format) {
    case DateFormat::Minutos:
      return "%d/%m/%Y %H:%M";
    case DateFormat::Segundos:
      return "%d/%m/%Y %H:%M:%S";
    default:
      return "%d/%m/%Y";
  }
}

void set_current_date_format(DateFormat format) {
  g_date_format.store(static_cast<uint8_t>(format), std::memory_order_relaxed);
}

DateFormat current_date_format() {
  const uint8_t v = g_date_format.load(std::memory_order_relaxed);
  return (v == 1 || v == 2) ? static_cast<DateFormat>(v) : DateFormat::Data;
}

std::string format_date_setting(int64_t unix_seconds) {
  return format_timestamp(unix_seconds, date_format_pattern(current_date_format()));
}

std::string format_date_minutes(int64_t unix_seconds) {
  return format_timestamp(unix_seconds, "%d/%m/%Y %H:%M");
}

std::string age_band_label(std::span<const int64_t> thresholds, size_t index) {
  const size_t n = thresholds.size();
  if (index >= n) return std::string();
  // The last band is open-ended and a band starting at 0 names only its upper bound: for {0, 30,
  // 365}, index 0 gives "Até 1 mês", 1 gives "De 1 mês a 1 ano", 2 gives "Mais de 1 ano".
  if (index == n - 1) return "Mais de " + threshold_text(thresholds[index]);
  if (thresholds[index] == 0) return "Até " + threshold_text(thresholds[index + 1]);
  return "De " + threshold_text(thresholds[index]) + " a " + threshold_text(thresholds[index + 1]);
}

}  // namespace tarnwick
