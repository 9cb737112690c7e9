// The profile store: what the program remembers between runs, in three UTF-8
// files of the profile folder (see app_paths.h):
//   "preferencias.txt"  key=value lines in ascending byte order, no final LF
//   "recentes.txt"      recently analysed paths, newest first, no final LF
//   "historico.tsv"     time TAB size TAB allocated TAB files TAB path LF,
//                       one line per finished single-root analysis, appended
//
// The store lives in the application state and is used by the GUI thread
// only. Memory is the reference: each change is applied in memory and then
// written at once. Write failures are dropped without a message, and a
// missing or unreadable file reads as empty, so the program runs the same
// without a profile, only without memory. A rewrite goes through a temporary
// file renamed over the target, so a failed write keeps the earlier file.
// Files are read whole, whatever their size, and a file that is there but
// could not be read is never replaced: no save loses what it holds.
// Two running instances overwrite each other's files (the last writer wins).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"
#include "desktop/atomic_file.h"
#include "settings/prefs.h"

namespace tarnwick {

inline constexpr const char* kPreferencesFileName = "preferencias.txt";
inline constexpr const char* kRecentFileName = "recentes.txt";
inline constexpr const char* kHistoryFileName = "historico.tsv";
inline constexpr size_t kMaxRecentPaths = 20;
// The largest profile or options file read: far above anything the program
// writes; a larger file is not one of ours.
inline constexpr size_t kProfileFileLimit = 16u << 20;

// Recently analysed paths, newest first, at most 20.
using RecentList = std::vector<std::string>;

struct HistoryRecord {
  int64_t time = 0;  // Unix seconds
  uint64_t size = 0;
  uint64_t allocated = 0;
  uint64_t files = 0;
  bool operator==(const HistoryRecord&) const = default;
};

struct AppDataStore {
  RecentList recent;
  std::optional<std::string> folder;  // none: nothing is read or written
  // Every line of the preferences file, keys the table does not know and
  // the ribbon's "modo" and "unidade" included.
  PreferenceMap preferences;
  const FileOps* file_ops = &system_file_ops();  // tests make a step fail
  // The preferences or the recent file is there but could not be read (a
  // read error, a folder or a FIFO in its place): what it holds is unknown,
  // so it is never replaced; the in-memory state still changes.
  bool preferences_unread = false;
  bool recent_unread = false;
};

// Reads the preferences map and the recent list (the first 20 non-empty
// lines, repeats kept) from the folder; lines that do not parse are skipped.
AppDataStore open_app_data(std::optional<std::string> folder);

// Store the pairs and rewrite the preferences file (once). Keys hold no "="
// and no line break, values no line break. An empty list writes nothing.
void set_preference(AppDataStore& store, std::string_view key, std::string_view value);
void set_preferences(AppDataStore& store, const PreferencePairs& pairs);

// Creates the profile folder when needed and replaces the file `name` in it
// with `text`. Without a folder nothing happens and the result is Ok.
Result<Ok, IoError> write_app_data_file(const AppDataStore& store, std::string_view name, std::string_view text);

// Moves or adds the path to the front (exact byte comparison), keeps 20, and
// rewrites the recent file. A path no line can carry (empty, holding an LF,
// ending in a CR) is not added.
void push_recent_path(AppDataStore& store, std::string_view path);
// Cuts the list to `count` entries; rewrites the file only when it shrank.
void truncate_recent_list(AppDataStore& store, size_t count);

// Appends one history line. A path holding a TAB or an LF, or ending in a CR,
// is not recorded. A failed append leaves the file as it was.
void append_history_line(const AppDataStore& store, std::string_view root_path, const HistoryRecord& record);
// The records of exactly that path, in file order (oldest first).
std::vector<HistoryRecord> read_history_for_path(const AppDataStore& store, std::string_view path);

struct HistoryLine {
  HistoryRecord record;
  std::string_view path;  // everything after the fourth TAB
};
// Nothing for a line with fewer than four TABs or a number field that is
// empty, malformed or overflows.
std::optional<HistoryLine> parse_history_line(std::string_view line);

// The stored preferences over the defaults, and the ribbon's size mode and
// unit (alocado and Auto unless stored).
Preferences stored_preferences(const AppDataStore& store);
SizeMetric stored_size_metric(const AppDataStore& store);
SizeUnit stored_size_unit(const AppDataStore& store);

}  // namespace tarnwick
