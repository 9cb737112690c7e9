#include "settings/profile.h"

#include <algorithm>
#include <limits>

#include "desktop/app_paths.h"
#include "desktop/fs.h"

namespace tarnwick {
namespace {

// A profile file is read whole, whatever its size: the program writes these
// files itself (a recent list of deep paths can be large), and one that read
// as empty would be replaced, and lost, by the next save. `unread` is set
// when the file is there but could not be read (a read error, a folder or a
// FIFO in its place): such a file is never replaced.
std::string read_profile_file(const std::optional<std::string>& folder, const char* name, bool* unread = nullptr) {
  if (!folder) return {};
  auto text = read_whole_file(join_path(*folder, name), std::numeric_limits<size_t>::max());
  if (text) return std::move(*text);
  if (unread && !text.error().is_not_found()) *unread = true;
  return {};
}

// A line of the recent list or the history that ends in a CR would come back
// without it, and an LF would split it in two.
bool fits_one_line(std::string_view path) {
  return path.find('\n') == std::string_view::npos && (path.empty() || path.back() != '\r');
}

void write_preferences_file(const AppDataStore& store) {
  if (store.preferences_unread) return;
  std::vector<std::string> lines;
  lines.reserve(store.preferences.size());
  for (const auto& [key, value] : store.preferences) lines.push_back(key + "=" + value);
  // Whole lines in byte order, not keys: "a-b=1" comes before "a=2".
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text.push_back('\n');
    text += lines[i];
  }
  (void)write_app_data_file(store, kPreferencesFileName, text);
}

void write_recent_file(const AppDataStore& store) {
  if (store.recent_unread) return;
  std::string text;
  for (size_t i = 0; i < store.recent.size(); ++i) {
    if (i > 0) text.push_back('\n');
    text += store.recent[i];
  }
  (void)write_app_data_file(store, kRecentFileName, text);
}

// The next field ended by a TAB; consumes it and the TAB.
std::optional<std::string_view> take_field(std::string_view& rest) {
  const size_t tab = rest.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  const std::string_view field = rest.substr(0, tab);
  rest.remove_prefix(tab + 1);
  return field;
}

}  // namespace

AppDataStore open_app_data(std::optional<std::string> folder) {
  AppDataStore store;
  store.folder = std::move(folder);
  store.preferences =
      parse_key_value_lines(read_profile_file(store.folder, kPreferencesFileName, &store.preferences_unread));
  // The recent paths are the system's paths, bytes as they are: a folder
  // whose name is not UTF-8 is still a folder that can be analysed again.
  const std::string recent = read_profile_file(store.folder, kRecentFileName, &store.recent_unread);
  for (std::string_view line : split_lf_lines(recent)) {
    if (store.recent.size() == kMaxRecentPaths) break;
    if (!line.empty()) store.recent.emplace_back(line);
  }
  return store;
}

void set_preference(AppDataStore& store, std::string_view key, std::string_view value) {
  store.preferences.insert_or_assign(std::string(key), std::string(value));
  write_preferences_file(store);
}

void set_preferences(AppDataStore& store, const PreferencePairs& pairs) {
  if (pairs.empty()) return;
  for (const auto& [key, value] : pairs) store.preferences.insert_or_assign(key, value);
  write_preferences_file(store);
}

Result<Ok, IoError> write_app_data_file(const AppDataStore& store, std::string_view name, std::string_view text) {
  if (!store.folder) return Ok{};
  if (auto r = create_folder_tree(*store.folder); !r) return r;
  return write_file_atomically(join_path(*store.folder, name), text, *store.file_ops);
}

void push_recent_path(AppDataStore& store, std::string_view path) {
  if (path.empty() || !fits_one_line(path)) return;
  std::erase(store.recent, path);
  store.recent.emplace(store.recent.begin(), path);
  if (store.recent.size() > kMaxRecentPaths) store.recent.resize(kMaxRecentPaths);
  write_recent_file(store);
}

void truncate_recent_list(AppDataStore& store, size_t count) {
  if (store.recent.size() <= count) return;
  store.recent.resize(count);
  write_recent_file(store);
}

void append_history_line(const AppDataStore& store, std::string_view root_path, const HistoryRecord& r) {
  if (!store.folder) return;
  if (root_path.find('\t') != std::string_view::npos || !fits_one_line(root_path)) return;
  if (!create_folder_tree(*store.folder)) return;
  std::string line = std::to_string(r.time) + "\t" + std::to_string(r.size) + "\t" + std::to_string(r.allocated) +
                     "\t" + std::to_string(r.files) + "\t";
  line.append(root_path);
  line.push_back('\n');
  (void)append_to_file(join_path(*store.folder, kHistoryFileName), line, *store.file_ops);
}

std::optional<HistoryLine> parse_history_line(std::string_view line) {
  std::string_view rest = line;
  const auto time = take_field(rest);
  const auto size = take_field(rest);
  const auto allocated = take_field(rest);
  const auto files = take_field(rest);
  if (!files) return std::nullopt;
  HistoryLine out{};
  const auto t = parse_plain_integer<int64_t>(*time);
  const auto s = parse_plain_integer<uint64_t>(*size);
  const auto a = parse_plain_integer<uint64_t>(*allocated);
  const auto f = parse_plain_integer<uint64_t>(*files);
  if (!t || !s || !a || !f) return std::nullopt;
  out.record = {*t, *s, *a, *f};
  out.path = rest;
  return out;
}

std::vector<HistoryRecord> read_history_for_path(const AppDataStore& store, std::string_view path) {
  std::vector<HistoryRecord> records;
  const std::string text = read_profile_file(store.folder, kHistoryFileName);
  for (std::string_view line : split_lf_lines(text)) {
    auto parsed = parse_history_line(line);
    if (parsed && parsed->path == path) records.push_back(parsed->record);
  }
  return records;
}

Preferences stored_preferences(const AppDataStore& store) { return preferences_from_map(store.preferences); }

SizeMetric stored_size_metric(const AppDataStore& store) {
  const auto it = store.preferences.find(kSizeMetricKey);
  return it == store.preferences.end() ? SizeMetric::Alocado : parse_size_metric(it->second);
}

SizeUnit stored_size_unit(const AppDataStore& store) {
  const auto it = store.preferences.find(kSizeUnitKey);
  return it == store.preferences.end() ? SizeUnit::Auto : parse_size_unit(it->second);
}

}  // namespace tarnwick
