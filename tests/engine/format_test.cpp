/*
 * Checks the text formatters against fixed expected strings. It covers counts and decimals with
 * "." grouping and "," decimals, byte sizes in a chosen or automatic unit, percentages and clamped
 * fractions, Unix times under a chosen time zone, the date setting and age-band labels. The number
 * tables run once per locale through the parameterised NumberFormatTest, so their output must not
 * depend on the C library's locale. Time tests set TZ only for their own scope through ScopedTz.
 * The date-setting test changes a process-wide format and puts Data back at its end.
 */
#include "base/format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "support/decimal_comma_locale.h"

namespace tarnwick {
namespace {

// Sets TZ for one test and restores it afterwards.
class ScopedTz {
 public:
  // Keeps the earlier TZ before overwriting it. had_ tells an unset variable apart from one set to
  // an empty string, so the destructor can restore either state exactly.
  explicit ScopedTz(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
    setenv("TZ", tz, 1);
    // tzset makes the C library read TZ again now; without it, localtime could keep the zone it
    // loaded before.
    tzset();
  }
  ~ScopedTz() {
    // Unsets TZ when it had no value before, rather than leaving an empty one, then calls tzset
    // again so later tests run under the earlier zone.
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

// The number tables run twice: in the "C" locale and in a real decimal-comma
// one, where the C library's printf would write "1,5" for 1.5 and a text
// built from it would read "15 KB".
class NumberFormatTest : public ::testing::TestWithParam<bool> {
 protected:
  // The false run keeps the "C" locale. The true run installs the decimal-comma locale and proves
  // it reaches snprintf. A locale that cannot be set fails the test here, instead of letting it
  // pass in the "C" locale while claiming to cover the other one.
  void SetUp() override {
    if (!GetParam()) return;
    locale_.emplace();
    ASSERT_TRUE(locale_->ok()) << locale_->error();
    char c_library[16];
    std::snprintf(c_library, sizeof c_library, "%.1f", 1.5);
    ASSERT_STREQ(c_library, "1,5");  // the locale is in force for the C library
  }
  // Stays empty in the "C" run; it lives as long as the fixture, so the whole test body runs with
  // the locale in force.
  std::optional<testing::ScopedDecimalCommaLocale> locale_;
};
// false and true give runs named "C" and "DecimalComma", which appear in the test names.
INSTANTIATE_TEST_SUITE_P(Locales, NumberFormatTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "DecimalComma" : "C");
                         });

// Groups of three digits joined by "." over the whole uint64_t range: the 20-digit maximum needs
// six separators.
TEST_P(NumberFormatTest, Count) {
  struct Case {
    uint64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1.000"},
      {1023, "1.023"},
      {1234567, "1.234.567"},
      {18446744073709551615ull, "18.446.744.073.709.551.615"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_count(c.value), c.text) << c.value;
}

// Rounding happens before grouping: 1023.9990234375 to one decimal is 1024,0, and the carry adds
// the thousands ".". 2.25 is exact in binary and shows as "2,2", a tie going to the even digit,
// while 12.3456 rounds up to "12,35".
TEST_P(NumberFormatTest, Decimal) {
  struct Case {
    double value;
    unsigned decimals;
    const char* text;
  } cases[] = {
      {0.0, 1, "0,0"},       {1.5, 1, "1,5"},  {1234.56, 1, "1.234,6"},         {1536.0, 0, "1.536"},
      {12.3456, 2, "12,35"}, {2.25, 1, "2,2"}, {1023.9990234375, 1, "1.024,0"}, {0.5, 500, "0,5"},
  };
  for (const auto& c : cases) {
    // 500 decimals: more than the writer's small buffer holds.
    std::string text = c.text;
    // The expected text is "0,5" followed by 499 zeros, 500 decimals in all.
    if (c.decimals == 500) text.append(499, '0');
    EXPECT_EQ(format_decimal(c.value, c.decimals), text) << c.value;
  }
}

// Auto picks its unit from the raw byte count and only then rounds. 1048575 is one byte short of 1
// MiB, so it stays in KB, and 1048575/1024 = 1023.999… shows as "1.024,0 KB". Below 1024 bytes
// Auto writes whole bytes with no decimals, while a forced unit always keeps one decimal. Auto
// also reaches TB, a unit no case forces.
TEST_P(NumberFormatTest, SizeTable) {
  struct Case {
    uint64_t bytes;
    const char* auto_, *gb, *mb, *kb;
  } cases[] = {
      {0, "0 Bytes", "0,0 GB", "0,0 MB", "0,0 KB"},
      {1023, "1023 Bytes", "0,0 GB", "0,0 MB", "1,0 KB"},
      {1024, "1,0 KB", "0,0 GB", "0,0 MB", "1,0 KB"},
      {1536, "1,5 KB", "0,0 GB", "0,0 MB", "1,5 KB"},
      {1048575, "1.024,0 KB", "0,0 GB", "1,0 MB", "1.024,0 KB"},
      {1048576, "1,0 MB", "0,0 GB", "1,0 MB", "1.024,0 KB"},
      {5368709120ull, "5,0 GB", "5,0 GB", "5.120,0 MB", "5.242.880,0 KB"},
      {1ull << 40, "1,0 TB", "1.024,0 GB", "1.048.576,0 MB", "1.073.741.824,0 KB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_size(c.bytes, SizeUnit::Auto), c.auto_) << c.bytes;
    EXPECT_EQ(format_size(c.bytes, SizeUnit::GB), c.gb) << c.bytes;
    EXPECT_EQ(format_size(c.bytes, SizeUnit::MB), c.mb) << c.bytes;
    EXPECT_EQ(format_size(c.bytes, SizeUnit::KB), c.kb) << c.bytes;
  }
}

// A percentage is part over whole, capped at 100 % (7 of 3) and 0 % when the whole is 0;
// clamp_fraction keeps the same caps as a float in [0, 1].
TEST_P(NumberFormatTest, PercentAndFraction) {
  EXPECT_EQ(format_percent(1, 3), "33,3 %");
  EXPECT_EQ(format_percent(2, 1), "100,0 %");
  EXPECT_EQ(format_percent(7, 3), "100,0 %");
  EXPECT_EQ(format_percent(5, 0), "0,0 %");
  EXPECT_EQ(format_percent(0, 0), "0,0 %");
  EXPECT_FLOAT_EQ(clamp_fraction(1, 4), 0.25f);
  EXPECT_FLOAT_EQ(clamp_fraction(9, 4), 1.0f);
  EXPECT_FLOAT_EQ(clamp_fraction(9, 0), 0.0f);
}

// The same instant shows as 19:13 here and as 22:13 under UTC in the date-setting test below, so
// the result follows the TZ that ScopedTz sets. One second after the epoch still falls on the
// previous day in this zone.
TEST(FormatTest, TimestampInSaoPaulo) {
  ScopedTz tz("America/Sao_Paulo");
  EXPECT_EQ(format_timestamp(1700000000, "%d/%m/%Y %H:%M"), "14/11/2023 19:13");
  EXPECT_EQ(format_date_minutes(1700000000), "14/11/2023 19:13");
  EXPECT_EQ(format_timestamp(1, "%d/%m/%Y"), "31/12/1969");
  EXPECT_EQ(format_timestamp(1700000000, "%d/%m/%Y %H:%M:%S"), "14/11/2023 19:13:20");
}

// 0, negative seconds and INT64_MAX, far beyond any calendar year, all show as "—" whatever the
// pattern. The last check shows that 1, unlike 0, counts as a real time.
TEST(FormatTest, MissingAndOutOfRangeTimes) {
  ScopedTz tz("UTC");
  for (const char* pattern : {"%d/%m/%Y", "%d/%m/%Y %H:%M", "%d/%m/%Y %H:%M:%S"}) {
    EXPECT_EQ(format_timestamp(0, pattern), "—");
    EXPECT_EQ(format_timestamp(-5, pattern), "—");
    EXPECT_EQ(format_timestamp(INT64_MAX, pattern), "—");
  }
  EXPECT_EQ(format_timestamp(1, "%d/%m/%Y"), "01/01/1970");
}

TEST(FormatTest, DateSettingFollowsTheCurrentFormat) {
  ScopedTz tz("UTC");
  struct Case {
    DateFormat format;
    const char* text;
  } cases[] = {
      {DateFormat::Data, "14/11/2023"},
      {DateFormat::Minutos, "14/11/2023 22:13"},
      {DateFormat::Segundos, "14/11/2023 22:13:20"},
      {static_cast<DateFormat>(7), "14/11/2023"},
  };
  // set_current_date_format changes state shared by the whole process. An unknown value such as 7
  // falls back to the date alone.
  for (const auto& c : cases) {
    set_current_date_format(c.format);
    EXPECT_EQ(format_date_setting(1700000000), c.text);
  }
  // Restores the default so tests that run later do not inherit Segundos or the unknown value.
  set_current_date_format(DateFormat::Data);
}

TEST(FormatTest, AgeBandLabels) {
  const std::vector<int64_t> defaults{0, 30, 91, 182, 365, 730, 1095};
  const char* expected[] = {"Até 1 mês",         "De 1 mês a 3 meses", "De 3 meses a 6 meses", "De 6 meses a 1 ano",
                            "De 1 ano a 2 anos", "De 2 anos a 3 anos", "Mais de 3 anos"};
  // Band i runs from bounds[i] to bounds[i+1], the last band is "Mais de" its bound, and an index
  // past the last band gives "".
  for (size_t i = 0; i < defaults.size(); ++i) EXPECT_EQ(age_band_label(defaults, i), expected[i]);
  EXPECT_EQ(age_band_label(defaults, 7), "");

  const std::vector<int64_t> two{0, 30};
  EXPECT_EQ(age_band_label(two, 0), "Até 1 mês");
  EXPECT_EQ(age_band_label(two, 1), "Mais de 1 mês");
  EXPECT_EQ(age_band_label(two, 2), "");
  const std::vector<int64_t> wide{10, 730};
  // Bounds of 10 and 730 mix days and years in one label.
  EXPECT_EQ(age_band_label(wide, 0), "De 10 dias a 2 anos");

  struct Case {
    int64_t days;
    const char* text;
  } singles[] = {{7, "Mais de 7 dias"}, {1, "Mais de 1 dia"}, {60, "Mais de 60 dias"},
                 {400, "Mais de 400 dias"}, {1460, "Mais de 4 anos"}, {0, "Mais de 0 anos"}};
  // A single bound gives one open band. 400 days is not shown as a year and 60 days not as months,
  // while 1460 shows as 4 anos and 0 as "0 anos".
  for (const auto& c : singles) EXPECT_EQ(age_band_label(std::vector<int64_t>{c.days}, 0), c.text) << c.days;
}

TEST(FormatDeathTest, TooManyDecimalsEndsTheProgram) {
  // EXPECT_DEATH runs the call in a child process: 65536 decimals must end that process with this
  // message, not return.
  EXPECT_DEATH(format_decimal(1.0, 65536), "Formatting argument out of range");
}

TEST(FormatTest, NowIsPlausible) {
  const int64_t now = now_unix_seconds();
  EXPECT_GT(now, 1700000000);
  // The slack of two seconds allows for a second boundary falling between the two clock reads.
  EXPECT_LE(std::abs(now - static_cast<int64_t>(std::time(nullptr))), 2);
}

}  // namespace
}  // namespace tarnwick
