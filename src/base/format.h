// Sizes, counts, fractions, percentages, age bands and dates as the Portuguese
// texts that every panel, view and report shows ("." groups thousands, ","
// comes before decimals, 1 KB = 1024 bytes).
//
// All functions are pure and thread-safe, except `now_unix_seconds` (the
// clock) and `format_date_setting` (the process-wide date format).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tarnwick {

enum class SizeUnit : uint8_t { Auto = 0, GB = 1, MB = 2, KB = 3 };
enum class SizeMetric : uint8_t { Tamanho = 0, Alocado = 1, Arquivos = 2, Porcentagem = 3 };
// The figure a metric reads: the size, the file count, or the allocated
// space (Alocado, and Porcentagem, whose shares are of allocated space).
inline uint64_t metric_value(SizeMetric metric, uint64_t size, uint64_t allocated, uint64_t files) {
  return metric == SizeMetric::Tamanho ? size : metric == SizeMetric::Arquivos ? files : allocated;
}
enum class DateFormat : uint8_t { Data = 0, Minutos = 1, Segundos = 2 };

// The missing-date text, U+2014.
inline constexpr const char* kNoDate = "\xE2\x80\x94";

int64_t now_unix_seconds();

std::string format_size(uint64_t bytes, SizeUnit unit);
std::string format_count(uint64_t value);
// Fixed decimals, correctly rounded (ties to even); more than 65535 decimals
// is an invariant violation.
std::string format_decimal(double value, unsigned decimals);
std::string format_percent(uint64_t part, uint64_t whole);
float clamp_fraction(uint64_t part, uint64_t whole);
// The percentage text of a fraction already worked out ("12,5 %"), clamped
// to 0..1: format_percent for a part and whole too wide for 64 bits.
std::string format_share(float fraction);

// The same texts appended to `out`, for writers that build long outputs.
void append_size(std::string& out, uint64_t bytes, SizeUnit unit);
void append_count(std::string& out, uint64_t value);
void append_decimal(std::string& out, double value, unsigned decimals);

// Local time through the process's time zone. A time below 1, or one beyond
// the year 9999, gives "—".
std::string format_timestamp(int64_t unix_seconds, const char* pattern);
std::string format_date_setting(int64_t unix_seconds);
std::string format_date_minutes(int64_t unix_seconds);

// The process-wide date format: Data at start, set by the GUI thread when the
// display preferences are applied. Values other than 1 and 2 read as Data.
void set_current_date_format(DateFormat format);
DateFormat current_date_format();
const char* date_format_pattern(DateFormat format);

// Label of band `index` of the ascending day thresholds ("Até 1 mês", ...).
std::string age_band_label(std::span<const int64_t> thresholds, size_t index);

}  // namespace tarnwick
