// Shared helpers of the PDF, workbook and database report tests: a tree with
// hostile names and a report of it. Independent readers and children with a
// file-size limit are run through support/child_process.h.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reports/report.h"
#include "settings/prefs.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/tree_builder.h"

namespace tarnwick::testing {

inline constexpr int64_t kTime = 1700000000;  // 14/11/2023 22:13 UTC

// Names that break naive writers: PDF string delimiters and keywords, SQL and
// spreadsheet formulas, quotes, control characters, invalid UTF-8, the two
// non-characters U+FFFE and U+FFFF that XML forbids (legal in Linux names)
// and characters outside Latin-1.
inline BuiltTree hostile_tree() {
  return build_tree(
      {
          {"fotos/praia (1) \\ [final].jpg", 3000000, kTime},
          {"fotos/aspas 'simples' \"duplas\".png", 1500000, kTime},
          {"docs/ação/relatório ñ.pdf", 700000, kTime},
          {"docs/ação/日本語 ☃.txt", 4096, kTime},
          {"'; DROP TABLE itens; --", 10, kTime},
          {"=HYPERLINK(\"x\").xlsx", 20, kTime},
          {"linha\nquebra\x01.txt", 30, kTime},
          {"ruim\xff\xfe.bin", 40, kTime},
          {"não-caracteres \xEF\xBF\xBE\xEF\xBF\xBF.txt", 45, kTime},
          {"endstream endobj %%EOF xref.txt", 50, kTime},
          {"sem data.log", 60, 0},
          {"vazia/"},
      },
      "/dados/cópia (2)");
}

// A report of a tree, with the options of its format adjusted. Neither
// copyable nor movable: the report points at the tree and the preferences.
class TestReport {
 public:
  explicit TestReport(BuiltTree built, ReportFormat format,
                      const std::function<void(ExportOptions&, Preferences&)>& adjust = {})
      : built_(std::move(built)), prefs_(default_preferences()) {
    ExportOptions& o = prefs_.options_for(format);
    o.profundidade = ExportDepth::Tudo;
    o.conteudo = ExportContent::Arquivos;
    o.extensoes = false;
    o.maiores = false;
    if (adjust) adjust(o, prefs_);
    report_ = build_report(built_.tree, 0, format, prefs_, {});
  }
  TestReport(const TestReport&) = delete;
  TestReport& operator=(const TestReport&) = delete;

  Report& report() { return report_; }
  const Tree& tree() const { return built_.tree; }
  NodeId id(const std::string& path) const { return built_.id(path); }

 private:
  BuiltTree built_;
  Preferences prefs_;
  Report report_;
};

// Dates in the tests are read in UTC.
class UtcTime {
 public:
  UtcTime() {
    env_.emplace();
    env_->set("TZ", "UTC");
    ::tzset();
  }
  ~UtcTime() {
    env_.reset();
    ::tzset();
  }

 private:
  std::optional<ScopedEnv> env_;
};

}  // namespace tarnwick::testing
