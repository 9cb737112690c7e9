// Shared helpers of the PDF, workbook and database report tests: a tree with
// hostile names, a report of it, and ways to run an independent reader or a
// child process with a file-size limit.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "prefs.h"
#include "report.h"
#include "support/scoped_env.h"
#include "support/tree_builder.h"

namespace tarnwick::testing {

inline constexpr int64_t kTime = 1700000000;  // 14/11/2023 22:13 UTC

// Names that break naive writers: PDF string delimiters and keywords, SQL and
// spreadsheet formulas, quotes, control characters, invalid UTF-8 and
// characters outside Latin-1.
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

struct CommandResult {
  int status = -1;  // the exit status, or -1 when the command did not end normally
  std::string output;
};

// Runs a shell command and collects its standard output and error.
inline CommandResult run_command(const std::string& command) {
  CommandResult r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

inline std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs `body` in a child process and returns the text it gave back, or
// "(child failed)" when the child did not end normally. With a limit, the
// child's files may not grow beyond it: a write past it fails with EFBIG, as
// on a full disk.
inline std::string run_in_child(const std::function<std::string()>& body, uint64_t max_file_bytes = RLIM_INFINITY) {
  int fds[2];
  if (::pipe(fds) != 0) return "(pipe failed)";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{max_file_bytes, max_file_bytes};
    if (max_file_bytes != RLIM_INFINITY) ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::string text = body();
    const ssize_t written = ::write(fds[1], text.data(), text.size());
    ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string text;
  char buf[1024];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "(child failed)";
}

}  // namespace tarnwick::testing
