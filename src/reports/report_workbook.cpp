// The workbook report, written with libxlsxwriter in its constant-memory
// mode: each row goes to a temporary file as soon as the next one starts, so
// a report of a million lines stays small in memory. That mode needs the
// rows of a sheet written in order and keeps strings inline in the cells.
//
// The library does not check its writes to those temporary files: when the
// system's temporary folder fills up it would save a workbook cut short and
// report success. The writer checks each file's stream before saving.
//
// The workbook is saved under a temporary name beside the target and renamed
// over it only when complete, so a failed export leaves an earlier file as
// it was.
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

#include "base/format.h"
#include "base/winutil.h"
#include "desktop/atomic_file.h"
#include "reports/report_writers.h"

namespace tarnwick {
namespace {

constexpr size_t kMaxLines = 1'000'000;
// The most characters a spreadsheet cell holds; the library refuses longer
// texts, and one deep path must not fail the whole export.
constexpr size_t kMaxCellChars = 32'767;

const char* const kFailure = "não foi possível criar a planilha: ";

std::string library_error_text(lxw_error e) {
  switch (e) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
      return "memória insuficiente";
    case LXW_ERROR_CREATING_XLSX_FILE:
      return "o arquivo não pôde ser criado";
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
      return "falha ao gravar os arquivos temporários";
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_CLOSE:
    case LXW_ERROR_ZIP_FILE_ADD:
      return "falha ao gravar o arquivo";
    default:
      return "erro " + std::to_string(static_cast<int>(e)) + " da biblioteca (" + lxw_strerror(e) + ")";
  }
}

// Text the sheet XML may hold: invalid UTF-8 and the non-characters U+FFFE
// and U+FFFF (EF BF BE, EF BF BF), both legal in Linux names, become U+FFFD,
// as the XML writer does. The library would pass them into the file, which
// spreadsheet programs then refuse to open.
std::string xml_characters(std::string text) {
  if (!is_valid_utf8(text)) text = display_text(text);
  for (size_t at = text.find("\xEF\xBF"); at != std::string::npos; at = text.find("\xEF\xBF", at + 1)) {
    if (at + 2 < text.size() && static_cast<unsigned char>(text[at + 2]) >= 0xBE) text[at + 2] = '\xBD';
  }
  return text;
}

// The first kMaxCellChars characters of a UTF-8 text, as the sheet XML may
// hold them.
std::string cell_text(std::string text) {
  text = xml_characters(std::move(text));
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (++chars > kMaxCellChars) {
      text.resize(i);
      break;
    }
  }
  return text;
}

// Writes the sheets; the first error of the library ends it.
class SheetWriter {
 public:
  SheetWriter(lxw_workbook* book, const Report& report) : book_(book), report_(report) {
    bold_ = workbook_add_format(book);
    format_set_bold(bold_);
    size_ = workbook_add_format(book);
    format_set_num_format(size_, report.options.unidades ? "#,##0.0,,\" MB\"" : "#,##0");
    share_ = workbook_add_format(book);
    format_set_num_format(share_, "0.0%");
  }

  lxw_error write() {
    folders_sheet();
    if (!report_.extension_rows.empty()) extensions_sheet();
    if (!report_.largest_files.empty()) largest_sheet();
    return error_;
  }

  // Whether adding a sheet failed (no memory, or no temporary file for it):
  // the library then cannot close the workbook without crashing, only free it.
  bool lost_sheet() const { return lost_sheet_; }

  // Whether every row written so far reached the sheets' temporary files
  // (the last row of each goes there when the workbook is saved).
  bool temporary_data_complete() const {
    for (lxw_worksheet* ws : sheets_) {
      FILE* f = ws->optimize_tmpfile;
      if (f && (std::fflush(f) != 0 || std::ferror(f))) return false;
    }
    return true;
  }

 private:
  void folders_sheet() {
    lxw_worksheet* ws = sheet("Pastas");
    if (!ws) return;
    column(ws, 0, 0, 60);
    column(ws, 1, 6, 16);
    worksheet_freeze_panes(ws, 1, 0);
    const char* heads[] = {"Nome", "Tamanho", "Alocado", "Arquivos", "Pastas", "% do pai", "Modificado em"};
    for (lxw_col_t c = 0; c < 7; ++c) text(ws, 0, c, heads[c], bold_);
    const size_t n = std::min(report_.lines.size(), kMaxLines);
    for (size_t i = 0; i < n && !error_; ++i) {
      const ReportLine& line = report_.lines[i];
      const auto row = static_cast<lxw_row_t>(i + 1);
      // Indentation beyond the cell's limit could never show.
      const size_t indent = std::min<uint64_t>(uint64_t{3} * line.level, kMaxCellChars);
      text(ws, row, 0, std::string(indent, ' ') + report_line_name(report_, line), line.is_folder ? bold_ : nullptr);
      number(ws, row, 1, line.size, size_);
      number(ws, row, 2, line.allocated, size_);
      number(ws, row, 3, line.files, nullptr);
      number(ws, row, 4, line.folders, nullptr);
      number(ws, row, 5, static_cast<double>(line.share), share_);
      text(ws, row, 6, format_timestamp(line.modified, "%d/%m/%Y %H:%M"), nullptr);
    }
  }

  void extensions_sheet() {
    lxw_worksheet* ws = sheet("Extensões");
    if (!ws) return;
    column(ws, 0, 3, 18);
    const char* heads[] = {"Extensão", "Tamanho", "Alocado", "Arquivos"};
    for (lxw_col_t c = 0; c < 4; ++c) text(ws, 0, c, heads[c], bold_);
    for (size_t i = 0; i < report_.extension_rows.size() && !error_; ++i) {
      const ReportExtensionRow& e = report_.extension_rows[i];
      const auto row = static_cast<lxw_row_t>(i + 1);
      text(ws, row, 0, e.name, nullptr);
      number(ws, row, 1, e.size, size_);
      number(ws, row, 2, e.allocated, size_);
      number(ws, row, 3, e.files, nullptr);
    }
  }

  void largest_sheet() {
    lxw_worksheet* ws = sheet("Maiores arquivos");
    if (!ws) return;
    column(ws, 0, 0, 90);
    column(ws, 1, 1, 16);
    for (size_t i = 0; i < report_.largest_files.size() && !error_; ++i) {
      const ReportLine& file = report_.largest_files[i];
      const auto row = static_cast<lxw_row_t>(i);
      text(ws, row, 0, report_line_path(report_, file), nullptr);
      number(ws, row, 1, file.size, size_);
    }
  }

  lxw_worksheet* sheet(const char* name) {
    if (error_) return nullptr;
    lxw_worksheet* ws = workbook_add_worksheet(book_, name);
    if (!ws) {
      error_ = LXW_ERROR_MEMORY_MALLOC_FAILED;
      lost_sheet_ = true;
    } else {
      sheets_.push_back(ws);
    }
    return ws;
  }
  void column(lxw_worksheet* ws, lxw_col_t first, lxw_col_t last, double width) {
    check(worksheet_set_column(ws, first, last, width, nullptr));
  }
  void text(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, std::string value, lxw_format* format) {
    if (!error_) check(worksheet_write_string(ws, row, col, cell_text(std::move(value)).c_str(), format));
  }
  void number(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, uint64_t value, lxw_format* format) {
    number(ws, row, col, static_cast<double>(value), format);
  }
  void number(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, double value, lxw_format* format) {
    if (!error_) check(worksheet_write_number(ws, row, col, value, format));
  }
  void check(lxw_error e) {
    if (!error_ && e != LXW_NO_ERROR) error_ = e;
  }

  lxw_workbook* book_;
  const Report& report_;
  lxw_format* bold_ = nullptr;
  lxw_format* size_ = nullptr;
  lxw_format* share_ = nullptr;
  lxw_error error_ = LXW_NO_ERROR;
  bool lost_sheet_ = false;
  std::vector<lxw_worksheet*> sheets_;
};

Failure<std::string> failure(const std::string& why) { return Failure{kFailure + why}; }

// The library writes its numbers (cell values, column widths) with the C
// library's printf, whose decimal point follows LC_NUMERIC: a decimal comma
// would make the file unreadable. While it lives, this thread works in the
// "C" locale (the library's texts are UTF-8 bytes it copies as they are);
// every other thread keeps the process's locale.
class ClassicLocale {
 public:
  ClassicLocale() : classic_(::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {
    if (classic_) previous_ = ::uselocale(classic_);
  }
  ~ClassicLocale() {
    if (!classic_) return;
    ::uselocale(previous_);
    ::freelocale(classic_);
  }
  ClassicLocale(const ClassicLocale&) = delete;
  ClassicLocale& operator=(const ClassicLocale&) = delete;

 private:
  locale_t classic_;
  locale_t previous_ = nullptr;
};

// The library prints "[ERROR]…" and "[WARNING]…" lines to standard error
// when something fails, and has no hook to stop it; a failure reaches the
// user as this writer's own message instead. While any of these lives, the
// C library's stderr stream is one that discards what it is given (it takes
// no file descriptor, so it works also when the process has none left, one
// of the failures the library prints about). Nothing else of the program
// writes there meanwhile (its only lines come at the end of a run), and the
// last one to go puts the real stream back, however exports overlap.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::lock_guard lock(mutex_);
    if (depth_++ > 0) return;
    static constexpr cookie_io_functions_t kDiscard{
        nullptr, [](void*, const char*, size_t size) { return static_cast<ssize_t>(size); }, nullptr, nullptr};
    sink_ = ::fopencookie(nullptr, "w", kDiscard);
    if (!sink_) return;
    std::fflush(stderr);
    real_ = stderr;
    stderr = sink_;
  }
  ~QuietStandardError() {
    std::lock_guard lock(mutex_);
    if (--depth_ > 0 || !sink_) return;
    stderr = real_;
    std::fclose(sink_);
    sink_ = nullptr;
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  static inline std::mutex mutex_;
  static inline int depth_ = 0;
  static inline FILE* sink_ = nullptr;
  static inline FILE* real_ = nullptr;
};

// The library closes its file without syncing it; the rename must not make
// visible a file whose data is not on the disk yet. Returns 0 or the errno.
int sync_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = (::fsync(fd) == 0 || errno == EINVAL) ? 0 : errno;
  ::close(fd);
  return error;
}

// The library writes the file's creation and modification dates through
// gmtime, whose result is one buffer for the whole process, and does so
// whatever date it is given; it formats them while closing the workbook. So
// two workbooks are never closed at once.
constinit std::mutex closing_mutex;

}  // namespace

Result<Ok, std::string> export_workbook_report(const Report& report, const std::string& path, const FileOps& ops) {
  AtomicFile file(ops);  // removes the temporary file on every early return
  if (auto r = file.open(path); !r) return failure(io_error_description(r.error()));

  const ClassicLocale classic_numbers;
  const QuietStandardError quiet;
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  // Through the descriptor: the library makes its file by name when it
  // closes the workbook, which must not make a new temporary file once the
  // window's close has removed this one.
  lxw_workbook* book = workbook_new_opt(file.descriptor_path().c_str(), &options);
  if (!book) return failure(library_error_text(LXW_ERROR_MEMORY_MALLOC_FAILED));

  SheetWriter sheets(book, report);
  const lxw_error written = sheets.write();
  if (sheets.lost_sheet()) {
    lxw_workbook_free(book);
    return failure(library_error_text(written));
  }
  const bool complete = sheets.temporary_data_complete();
  // Closing also frees the workbook; after a failure the file it saves is the
  // temporary one, removed on return.
  const lxw_error closed = [book] {
    const std::lock_guard lock(closing_mutex);
    return workbook_close(book);
  }();
  if (written != LXW_NO_ERROR) return failure(library_error_text(written));
  if (!complete) return failure(library_error_text(LXW_ERROR_CREATING_TMPFILE));
  if (closed != LXW_NO_ERROR) return failure(library_error_text(closed));
  if (const int e = sync_file(file.descriptor_path())) return failure(io_error_text(IoError::os(e)));
  if (auto r = file.commit_written(); !r) return failure(io_error_description(r.error()));
  return Ok{};
}

}  // namespace tarnwick
