// The SQLite report: the tables `relatorio` (one row) and `itens` (one row
// per report line), filled in one transaction through one prepared
// statement whose values are all bound, never put into the SQL text.
//
// The database is built under a temporary name beside the target and renamed
// over it after the commit, so a failed export never costs the user an
// earlier file at that path.
#include <sqlite3.h>

#include <string>

#include "desktop/atomic_file.h"
#include "reports/report_writers.h"

namespace tarnwick {
namespace {

const char* const kFailure = "não foi possível criar o banco: ";
constexpr size_t kRowsPerWriteback = 16384;

constexpr const char* kSchema =
    "DROP TABLE IF EXISTS itens; DROP TABLE IF EXISTS relatorio;"
    "CREATE TABLE relatorio (local TEXT, gerado_unix INTEGER);"
    "CREATE TABLE itens (nivel INTEGER, tipo TEXT, nome TEXT, caminho TEXT,\n"
    "  tamanho INTEGER, alocado INTEGER, arquivos INTEGER, pastas INTEGER, modificado_unix INTEGER);";

// One connection for the length of an export. The first failure is kept;
// later calls do nothing once it is set.
class Database {
 public:
  ~Database() {
    if (db_) {
      if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(db_);
    }
  }

  bool open(const std::string& path) {
    // Without SQLITE_OPEN_URI; and since this library may still read names
    // beginning with "file:" as URIs, a relative path gets "./" first: the
    // user's file name must never become options of the open.
    const std::string name = path.front() == '/' ? path : "./" + path;
    // The file is there already (the export's temporary file): one that is
    // not (removed at the window's close) is not made again.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    const int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    return check(sqlite3_busy_timeout(db_, 5000));
  }

  bool exec(const char* sql) { return ok() && check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }

  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (ok()) check(sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr));
    return stmt;
  }

  // Steps a statement that returns no rows, then resets it for the next values.
  bool run(sqlite3_stmt* stmt) {
    if (!ok()) return false;
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc == SQLITE_ROW) return fail(SQLITE_MISUSE);
    return rc == SQLITE_DONE || fail(rc);
  }

  bool check(int rc) { return rc == SQLITE_OK || fail(rc); }

  bool close() {
    const int rc = sqlite3_close(db_);
    if (rc != SQLITE_OK) return fail(rc);
    db_ = nullptr;
    return true;
  }

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  bool fail(int rc) {
    if (error_.empty()) {
      const char* msg = db_ ? sqlite3_errmsg(db_) : nullptr;
      // errmsg describes the last call; when that one succeeded, use the code's text.
      error_ = (msg && db_ && sqlite3_extended_errcode(db_) == rc) ? msg : sqlite3_errstr(rc);
    }
    return false;
  }

  sqlite3* db_ = nullptr;
  std::string error_;
};

// Binds a text that lives until the statement is stepped.
int bind_text(sqlite3_stmt* stmt, int index, std::string_view text) {
  return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}
// Counts are unsigned; they are stored as signed 64-bit integers of the same bits.
int bind_count(sqlite3_stmt* stmt, int index, uint64_t value) {
  return sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(value));
}

void fill(Database& db, const Report& report, AtomicFile& file) {
  // The file is new and private until renamed, so a failure simply drops
  // it: the rollback journal can stay in memory. Pages of 16 KiB make a
  // quarter of the writes of the usual 4 KiB; the rows read the same.
  if (!db.exec("PRAGMA page_size=16384; PRAGMA journal_mode=MEMORY")) return;
  if (!db.exec("BEGIN DEFERRED") || !db.exec(kSchema)) return;

  sqlite3_stmt* head = db.prepare("INSERT INTO relatorio VALUES (?1, ?2)");
  if (!head) return;
  db.check(bind_text(head, 1, report.location)) && db.check(sqlite3_bind_int64(head, 2, report.generated_at)) &&
      db.run(head);
  sqlite3_finalize(head);

  sqlite3_stmt* item = db.prepare("INSERT INTO itens VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)");
  if (!item) return;
  ReportLineTexts texts(report);
  size_t rows = 0;
  for (const ReportLine& line : report.lines) {
    if (!db.ok()) break;
    // The pages the library has written out so far start on their way to
    // the disk, so its sync at the commit has little left to wait for.
    if (++rows % kRowsPerWriteback == 0) file.start_writeback();
    const std::string_view path = texts.path(line);
    const std::string_view name = texts.name(line);
    const bool bound = db.check(sqlite3_bind_int64(item, 1, line.level)) &&
                       db.check(sqlite3_bind_text(item, 2, line.is_folder ? "pasta" : "arquivo", -1, SQLITE_STATIC)) &&
                       db.check(bind_text(item, 3, name)) && db.check(bind_text(item, 4, path)) &&
                       db.check(bind_count(item, 5, line.size)) && db.check(bind_count(item, 6, line.allocated)) &&
                       db.check(bind_count(item, 7, line.files)) && db.check(bind_count(item, 8, line.folders)) &&
                       db.check(sqlite3_bind_int64(item, 9, line.modified));
    if (bound) db.run(item);
  }
  sqlite3_finalize(item);
  db.exec("COMMIT");
}

}  // namespace

Result<Ok, std::string> export_sqlite_report(const Report& report, const std::string& path, const FileOps& ops) {
  AtomicFile file(ops);  // creates the empty temporary database; removes it on failure
  if (auto r = file.open(path); !r) return Failure{kFailure + io_error_description(r.error())};
  Database db;
  if (db.open(file.temp_path())) fill(db, report, file);
  if (db.ok()) db.close();
  if (!db.ok()) return Failure{kFailure + db.error()};
  if (auto r = file.commit_written(); !r) return Failure{kFailure + io_error_description(r.error())};
  return Ok{};
}

}  // namespace tarnwick
