#include "ui/panels/table_rows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "base/text.h"
#include "base/winutil.h"
#include "ui/panels/tree_view.h"
#include "ui/state/app_state.h"

namespace tarnwick {
namespace {

constexpr const char* kDash = "\xE2\x80\x94";

struct ColumnRow {
  const char* caption;
  float width;
  bool right;
};
constexpr ColumnRow kColumns[kListColumnCount] = {
    {"Nome", 138, false},         {"Tamanho", 68, true},  {"Alocado", 68, true},       {"Arquivos", 54, true},
    {"Pastas", 46, true},         {"% do pai", 74, false}, {"Modificado em", 0, false}, {"Último acesso", 0, false},
    {"Proprietário", 100, false}, {"Custo", 78, true},    {"Atributos", 110, false},   {"Pasta", 320, false},
};

bool is_date(ListColumn c) { return c == ListColumn::Modificado || c == ListColumn::Acesso; }

// Bytes `from` to `from` + 8 of a text as one number (zeros past its end),
// so that most comparisons of two keys never touch the texts. A text holds
// no zero byte of its own except path separators, and a shorter text
// compares first either way.
uint64_t prefix_key(std::string_view text, size_t from) {
  unsigned char bytes[8] = {};
  if (from < text.size()) std::memcpy(bytes, text.data() + from, std::min<size_t>(8, text.size() - from));
  uint64_t key = 0;
  for (unsigned char b : bytes) key = (key << 8) | b;
  return key;
}

constexpr uint32_t kKeyBytes = 16;

// Signed times ordered as unsigned numbers.
uint64_t time_key(int64_t t) { return static_cast<uint64_t>(t) ^ (uint64_t{1} << 63); }

bool is_text_column(ListColumn c) { return c == ListColumn::Nome || c == ListColumn::Pasta; }

uint64_t number_key(const Tree& tree, NodeId id, ListColumn column, SizeMetric metric) {
  switch (column) {
    case ListColumn::Tamanho: return tree.size(id);
    case ListColumn::Alocado:
    case ListColumn::Custo: return tree.allocated(id);
    case ListColumn::Arquivos: return tree.files(id);
    case ListColumn::Pastas: return tree.folders(id);
    case ListColumn::DoPai: return node_measure(tree, id, metric == SizeMetric::Porcentagem ? SizeMetric::Alocado : metric);
    case ListColumn::Modificado: return time_key(tree.modified(id));
    case ListColumn::Acesso: return time_key(tree.accessed(id));
    case ListColumn::Atributos: return tree.flags(id);
    case ListColumn::Nome:
    case ListColumn::Proprietario:
    case ListColumn::Pasta: break;
  }
  return 0;
}

// The measure the share column divides: size, file count, else allocated.
uint64_t share_measure(const Tree& tree, NodeId id, SizeMetric metric) {
  return node_measure(tree, id, metric == SizeMetric::Porcentagem ? SizeMetric::Alocado : metric);
}

}  // namespace

// [SECTION] Columns and sort state

ColumnInfo column_info(ListColumn column, DateFormat dates) {
  const ColumnRow& column_row = kColumns[static_cast<size_t>(column)];
  float width = column_row.width;
  if (is_date(column)) width = dates == DateFormat::Segundos ? 130.0f : dates == DateFormat::Minutos ? 112.0f : 84.0f;
  return {column_row.caption, width, column_row.right};
}

std::vector<std::string> date_width_texts(DateFormat dates) {
  std::vector<std::string> texts{kNoDate};
  const std::string_view pattern = date_format_pattern(dates);
  for (char digit = '0'; digit <= '9'; ++digit) {
    std::string text;
    for (size_t i = 0; i < pattern.size(); ++i) {
      if (pattern[i] != '%' || i + 1 == pattern.size()) {
        text += pattern[i];
        continue;
      }
      text.append(pattern[++i] == 'Y' ? 4 : 2, digit);
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

std::vector<std::string> size_width_texts(SizeUnit unit, uint64_t largest) {
  std::vector<std::string> texts{format_size(largest, unit)};
  if (unit != SizeUnit::Auto) return texts;
  // Just below each unit's change the text is longest: "1023 Bytes",
  // "1.024,0 KB", "1.024,0 MB", "1.024,0 GB".
  for (uint64_t below : {uint64_t{1023}, (uint64_t{1} << 20) - 1, (uint64_t{1} << 30) - 1, (uint64_t{1} << 40) - 1})
    if (below <= largest) texts.push_back(format_size(below, unit));
  return texts;
}

std::vector<ListColumn> detail_columns(const Preferences& prefs) {
  using C = ListColumn;
  std::vector<ListColumn> columns{C::Nome, C::Tamanho, C::Alocado, C::Arquivos, C::Pastas, C::DoPai, C::Modificado};
  const bool beyond_simple = prefs.modo_aplicacao != AppMode::Simples;
  if (beyond_simple) columns.push_back(C::Acesso);
  if (beyond_simple && prefs.coluna_proprietario) columns.push_back(C::Proprietario);
  if (prefs.custo_por_gb > 0) columns.push_back(C::Custo);
  if (prefs.modo_aplicacao == AppMode::Especialista) columns.push_back(C::Atributos);
  return columns;
}

std::vector<ListColumn> largest_columns() {
  using C = ListColumn;
  return {C::Nome, C::Tamanho, C::Alocado, C::Modificado, C::Acesso, C::Pasta};
}

std::vector<ListColumn> find_columns() {
  using C = ListColumn;
  return {C::Nome, C::Tamanho, C::Alocado, C::Modificado, C::Pasta};
}

std::string header_caption(ListSort sort, ListColumn column) {
  std::string text = kColumns[static_cast<size_t>(column)].caption;
  if (sort.direction != kNoSorting && sort.column == column) text += sort.direction == kAscending ? " ↑" : " ↓";
  return text;
}

bool header_clickable(ListSort sort, ListColumn column) {
  return sort.direction != kNoSorting && column != ListColumn::Proprietario;
}

ListSort header_click(ListSort sort, ListColumn column) {
  if (!header_clickable(sort, column)) return {};
  if (sort.column == column)
    return {sort.direction == kAscending ? kDescending : kAscending, column};
  const bool ascending = column == ListColumn::Nome || column == ListColumn::Pasta;
  return {ascending ? kAscending : kDescending, column};
}

// [SECTION] Order

namespace {

// The text a "Pasta" key holds for a child of the listed folder: its own
// name as the system gave it.
std::string_view own_name_bytes(const Tree& tree, NodeId id) {
  const std::string_view raw = tree.raw_name(id);
  return raw.empty() ? tree.name(id) : raw;
}

// Whether every id is a child of one folder: then "Pasta" orders by the
// names alone, the folder's path ordering nothing.
bool children_of_one_folder(const Tree& tree, std::span<const NodeId> ids) {
  if (ids.empty() || !tree.contains(tree.parent(ids[0]))) return false;
  const NodeId parent = tree.parent(ids[0]);
  return std::all_of(ids.begin(), ids.end(), [&](NodeId id) { return tree.parent(id) == parent; });
}

// The text of a row goes into the arena: "Nome" lower-cased, the rest as it is.
void append_key_text(SortContext& context, SortRow& row, std::string_view text) {
  row.text_begin = static_cast<uint32_t>(context.texts.size());
  if (context.column == ListColumn::Nome)
    append_lower_unicode(context.texts, text);
  else
    context.texts += text;
  row.text_end = static_cast<uint32_t>(context.texts.size());
}

// Once every text is in the arena: the prefix all texts share orders
// nothing (paths of one folder share their folder's path) and is left out;
// the next 16 bytes become the two key numbers.
void key_text_rows(std::vector<SortRow>& rows, const std::string& texts) {
  if (rows.empty()) return;
  const std::string_view all(texts);
  const std::string_view first = all.substr(rows[0].text_begin, rows[0].text_end - rows[0].text_begin);
  size_t shared = first.size();
  for (const SortRow& row : rows) {
    const std::string_view text = all.substr(row.text_begin, row.text_end - row.text_begin);
    shared = std::min(shared, static_cast<size_t>(std::mismatch(first.begin(), first.begin() + std::min(shared, text.size()),
                                                                text.begin()).first - first.begin()));
  }
  for (SortRow& row : rows) {
    const std::string_view text = all.substr(row.text_begin + shared, row.text_end - row.text_begin - shared);
    row.key = prefix_key(text, 0);
    row.key2 = prefix_key(text, 8);
    row.text_begin = static_cast<uint32_t>(std::min<size_t>(row.text_begin + shared + kKeyBytes, row.text_end));
  }
}

}  // namespace

std::vector<SortRow> make_sort_rows(const Tree& tree, std::span<const NodeId> ids, SizeMetric metric,
                                    SortContext& context) {
  context.texts.clear();
  std::vector<SortRow> rows(ids.size());
  if (!is_text_column(context.column)) {
    for (size_t i = 0; i < ids.size(); ++i) rows[i] = {number_key(tree, ids[i], context.column, metric), 0, 0, 0, ids[i]};
    return rows;
  }
  context.texts.reserve(ids.size() * 32);
  // A list of one folder's children (Detalhes) shares the folder's path,
  // which orders nothing: its rows' texts are their own names alone.
  const bool one_folder = context.column == ListColumn::Pasta && children_of_one_folder(tree, ids);
  std::unordered_map<NodeId, std::string> folder_paths;
  NodeId last_parent = kNoNode;
  const std::string* last_path = nullptr;
  for (size_t i = 0; i < ids.size(); ++i) {
    const NodeId id = ids[i];
    SortRow& row = rows[i];
    row.id = id;
    if (context.column == ListColumn::Nome) {
      append_key_text(context, row, tree.name(id));
      continue;
    }
    if (one_folder) {
      append_key_text(context, row, own_name_bytes(tree, id));
      continue;
    }
    // Components compared one by one: the separator sorts below every
    // byte a name can hold, so a shorter component comes first. A list
    // holds few folders, so each folder's path is built once; neighbours
    // in a list mostly share their folder.
    row.text_begin = static_cast<uint32_t>(context.texts.size());
    const NodeId parent = tree.parent(id);
    if (parent != last_parent || last_path == nullptr) {
      auto folder = folder_paths.find(parent);
      if (folder == folder_paths.end()) {
        std::string path = tree.contains(parent) ? node_path(tree, parent) : std::string();
        std::replace(path.begin(), path.end(), '/', '\0');
        folder = folder_paths.emplace(parent, std::move(path)).first;
      }
      last_parent = parent;
      last_path = &folder->second;
    }
    if (tree.contains(parent)) {
      const std::string& path = *last_path;
      context.texts += path;
      if (path.empty() || path.back() != '\0') context.texts += '\0';  // a root "/" ends in one
      context.texts += own_name_bytes(tree, id);
    } else {
      std::string root = node_path(tree, id);
      std::replace(root.begin(), root.end(), '/', '\0');
      context.texts += root;
    }
    row.text_end = static_cast<uint32_t>(context.texts.size());
  }
  key_text_rows(rows, context.texts);
  return rows;
}

bool compare_rows(const SortContext& context, const SortRow& a, const SortRow& b) {
  if (a.key != b.key) return context.descending ? a.key > b.key : a.key < b.key;
  if (a.key2 != b.key2) return context.descending ? a.key2 > b.key2 : a.key2 < b.key2;
  if (a.text_end > a.text_begin || b.text_end > b.text_begin) {
    const std::string_view all(context.texts);
    const int order = all.substr(a.text_begin, a.text_end - a.text_begin)
                          .compare(all.substr(b.text_begin, b.text_end - b.text_begin));
    if (order != 0) return context.descending ? order > 0 : order < 0;
  }
  return a.id < b.id;
}

namespace {

// Sorts by `digits` bytes, least significant first (`digit(row, d)` is
// byte d): a least-significant-digit radix sort, one stable pass per byte.
// A byte that every row shares orders nothing and its pass is skipped. A
// few passes over the list instead of some twenty comparisons per row.
template <class Row, class Digit>
void radix_sort(std::vector<Row>& rows, unsigned digits, Digit digit) {
  std::vector<std::array<uint32_t, 256>> counts(digits, std::array<uint32_t, 256>{});
  for (const Row& row : rows)
    for (unsigned d = 0; d < digits; ++d) ++counts[d][digit(row, d)];
  std::vector<Row> other(rows.size());
  for (unsigned d = 0; d < digits; ++d) {
    std::array<uint32_t, 256>& count = counts[d];
    if (std::find(count.begin(), count.end(), static_cast<uint32_t>(rows.size())) != count.end()) continue;
    uint32_t at = 0;
    for (uint32_t& c : count) at += std::exchange(c, at);  // starts of the buckets
    for (const Row& row : rows) other[count[digit(row, d)]++] = row;
    rows.swap(other);
  }
}

inline unsigned byte_of(uint64_t v, unsigned i) { return static_cast<unsigned>(v >> (8 * i)) & 0xFFu; }

// The 16 key bytes of a text row as two words, in the list's direction.
inline uint64_t key_word(const SortRow& row, unsigned word, uint64_t flip) {
  return (word == 0 ? row.key : row.key2) ^ flip;
}

// Orders text rows as `compare_rows` does: a most-significant-byte-first
// radix sort over the 16 key bytes, which splits the rows into buckets by
// one byte and goes on inside each bucket with the next byte that differs.
// Names are read a byte at a time, once per row, instead of in some twenty
// comparisons per row. Small buckets, and rows equal in all 16 bytes, go
// to the comparison. The rows of a level move between `from` and `to` (the
// same range of the list and of a scratch list of its length), so nothing
// is copied back but the last buckets; the result ends in `home`. The
// depth is at most 16.
void sort_text_rows(const SortContext& context, SortRow* from, SortRow* to, size_t n, unsigned byte, SortRow* home) {
  constexpr size_t kSmall = 32;
  const uint64_t flip = context.descending ? ~uint64_t{0} : 0;
  // Bytes the whole bucket shares order nothing: skip to the first that
  // differs, one pass per key word.
  while (n >= kSmall && byte < kKeyBytes) {
    const unsigned word = byte / 8;
    const uint64_t first = key_word(*from, word, flip);
    uint64_t differ = 0;
    for (const SortRow* row = from; row != from + n; ++row) differ |= key_word(*row, word, flip) ^ first;
    differ &= ~uint64_t{0} >> (8 * (byte % 8));  // the bytes before `byte` are known equal
    if (differ != 0) {
      byte = 8 * word + static_cast<unsigned>(std::countl_zero(differ)) / 8;
      break;
    }
    byte = 8 * (word + 1);
  }
  if (n < kSmall || byte == kKeyBytes) {
    // Ids break every tie: the order is total.
    std::sort(from, from + n, [&](const SortRow& a, const SortRow& b) { return compare_rows(context, a, b); });
    if (from != home) std::copy(from, from + n, home);
    return;
  }
  const unsigned word = byte / 8, shift = 8 * (7 - byte % 8);
  auto digit = [&](const SortRow& row) { return static_cast<unsigned>(key_word(row, word, flip) >> shift) & 0xFFu; };
  std::array<uint32_t, 256> count{};
  for (const SortRow* row = from; row != from + n; ++row) ++count[digit(*row)];
  std::array<uint32_t, 256> next{};
  uint32_t at = 0;
  for (unsigned b = 0; b < 256; ++b) next[b] = std::exchange(at, at + count[b]);
  for (const SortRow* row = from; row != from + n; ++row) to[next[digit(*row)]++] = *row;
  for (unsigned b = 0, start = 0; b < 256; start += count[b++]) {
    if (count[b] == 1 && to + start != home + start) home[start] = to[start];
    if (count[b] > 1) sort_text_rows(context, to + start, from + start, count[b], byte + 1, home + start);
  }
}

bool raised(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

}  // namespace

SortKeys gather_sort_keys(const Tree& tree, std::span<const NodeId> ids, ListSort sort, SizeMetric metric) {
  SortKeys keys{sort, {}, {}, {}, {sort.column, sort.direction == kDescending, {}}, {}, {}};
  if (sort.direction == kNoSorting) {
    keys.unsorted.assign(ids.begin(), ids.end());
  } else if (!is_text_column(sort.column) && ids.size() < UINT32_MAX) {
    // A descending sort orders the complements of the keys ascending.
    const uint64_t flip = sort.direction == kDescending ? ~uint64_t{0} : 0;
    keys.numbers.resize(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
      keys.numbers[i] = {number_key(tree, ids[i], sort.column, metric) ^ flip, ids[i]};
  } else if (sort.column == ListColumn::Nome || (sort.column == ListColumn::Pasta && children_of_one_folder(tree, ids))) {
    keys.names.resize(ids.size());
    keys.name_bytes.reserve(ids.size() * 16);
    for (size_t i = 0; i < ids.size(); ++i) {
      keys.name_bytes += sort.column == ListColumn::Nome ? tree.name(ids[i]) : own_name_bytes(tree, ids[i]);
      keys.names[i] = {keys.name_bytes.size(), ids[i]};
    }
  } else {
    keys.rows = make_sort_rows(tree, ids, metric, keys.context);
  }
  return keys;
}

std::optional<std::vector<NodeId>> sort_gathered(SortKeys keys, const std::atomic<bool>* cancel) {
  if (keys.sort.direction == kNoSorting) return std::move(keys.unsorted);
  std::vector<NodeId> ids;
  if (!keys.numbers.empty()) {
    // The order (key, id): the id's four bytes first, then the key's.
    radix_sort(keys.numbers, 12, [](const std::pair<uint64_t, NodeId>& row, unsigned d) {
      return d < 4 ? byte_of(row.second, d) : byte_of(row.first, d - 4);
    });
    if (raised(cancel)) return std::nullopt;
    ids.resize(keys.numbers.size());
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = keys.numbers[i].second;
    return ids;
  }
  SortContext& context = keys.context;
  std::vector<SortRow>& rows = keys.rows;
  if (!keys.names.empty()) {
    // Made here, off the tree: lower-casing a million names is the long part.
    context.texts.reserve(keys.names.size() * 32);
    rows.resize(keys.names.size());
    const std::string_view bytes(keys.name_bytes);
    size_t begin = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i % 65536 == 0 && raised(cancel)) return std::nullopt;
      const auto [end, id] = keys.names[i];
      rows[i].id = id;
      append_key_text(context, rows[i], bytes.substr(begin, end - begin));
      begin = end;
    }
    std::vector<std::pair<size_t, NodeId>>().swap(keys.names);
    std::string().swap(keys.name_bytes);
    key_text_rows(rows, context.texts);
  }
  if (raised(cancel)) return std::nullopt;
  std::vector<SortRow> scratch(rows.size());
  sort_text_rows(context, rows.data(), scratch.data(), rows.size(), 0, rows.data());
  if (raised(cancel)) return std::nullopt;
  ids.resize(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) ids[i] = rows[i].id;
  return ids;
}

void sort_node_list(const Tree& tree, std::vector<NodeId>& ids, ListSort sort, SizeMetric metric) {
  if (sort.direction == kNoSorting) return;
  ids = *sort_gathered(gather_sort_keys(tree, ids, sort, metric));
}

// [SECTION] Cells

RowStyle node_row_style(const AppState& app, Colour text, const Tree& tree, NodeId id) {
  const Preferences& prefs = app.prefs;
  RowStyle style{text, false};
  if (prefs.comprimidos_azul && (tree.flags(id) & kCompressed))
    style.colour = app.dark ? Colour{120, 180, 255} : Colour{20, 90, 200};
  if (prefs.caminhos_longos && node_path(tree, id).size() > prefs.caminho_longo_tamanho)
    style.colour = app.dark ? Colour{255, 128, 118} : Colour{190, 30, 20};
  if (id == 0 || !prefs.negrito) return style;
  const uint64_t allocated = tree.allocated(id);
  if (prefs.negrito_unidade) {
    style.bold = allocated > uint64_t{prefs.negrito_valor} * 1048576u;
  } else {
    const uint64_t root = tree.allocated(0);
    const double share =
        root == 0 ? 0.0 : std::min(1.0, static_cast<double>(allocated) / static_cast<double>(root)) * 100.0;
    style.bold = share > static_cast<double>(prefs.negrito_valor);
  }
  return style;
}

Colour folder_icon_colour(bool dark) { return dark ? Colour{140, 156, 255} : Colour{63, 81, 190}; }

Colour tree_bar_colour(TreeBarColor colour, bool dark) {
  switch (colour) {
    case TreeBarColor::Azul: return dark ? Colour{40, 76, 120} : Colour{176, 208, 250};
    case TreeBarColor::Verde: return dark ? Colour{36, 90, 70} : Colour{172, 224, 190};
    case TreeBarColor::Cinza: return dark ? Colour{72, 72, 72} : Colour{212, 212, 212};
    case TreeBarColor::Tema: break;
  }
  return dark ? Colour{62, 66, 94} : Colour{255, 214, 138};
}

TextCut name_cut(const Tree& tree, NodeId id) {
  if (!tree.contains(id)) return TextCut::AtEnd;
  // The root of several folders has no path, and its children are named by theirs.
  const bool whole_path = id == 0 ? !tree.root_path().empty() : tree.parent(id) == 0 && tree.root_path().empty();
  return whole_path ? TextCut::KeepingTheEnd : TextCut::AtEnd;
}

std::string list_name_text(const AppState& app, const Tree& tree, NodeId id) {
  std::string text(tree.name(id));
  const NodeFlags flags = tree.flags(id);
  if (flags & kLink) text += "  (atalho)";
  if (flags & kUnreadable) text += "  (incompleta)";
  if (app.recycling_ids.contains(id)) text += "  (movendo para a Lixeira…)";
  return text;
}

std::string list_cell_text(const AppState& app, const Tree& tree, NodeId id, ListColumn column) {
  switch (column) {
    case ListColumn::Tamanho: return format_size(tree.size(id), app.unit);
    case ListColumn::Alocado: return format_size(tree.allocated(id), app.unit);
    case ListColumn::Arquivos: return format_count(tree.files(id));
    case ListColumn::Pastas: return format_count(tree.folders(id));
    case ListColumn::Modificado: return format_date_setting(tree.modified(id));
    case ListColumn::Acesso: return format_date_setting(tree.accessed(id));
    case ListColumn::Custo:
      return "R$ " + format_decimal(static_cast<double>(tree.allocated(id)) / 1073741824.0 * app.prefs.custo_por_gb, 2);
    case ListColumn::Atributos: {
      const NodeFlags flags = tree.flags(id);
      std::string words;
      auto add = [&](NodeFlags flag, const char* word) {
        if (!(flags & flag)) return;
        if (!words.empty()) words += ", ";
        words += word;
      };
      add(kCompressed, "Comprimido");
      add(kHidden, "Oculto");
      add(kOffline, "Na nuvem");
      add(kLink, "Atalho");
      return words;
    }
    case ListColumn::Pasta: {
      // The system's bytes of a path go to system calls only: shown, a name
      // that is not UTF-8 takes one U+FFFD per invalid sequence, as in the tree.
      const NodeId parent = tree.parent(id);
      return tree.contains(parent) ? display_text(node_path(tree, parent)) : std::string();
    }
    case ListColumn::Nome: return list_name_text(app, tree, id);
    case ListColumn::DoPai: return list_share(app, tree, id).label;
    case ListColumn::Proprietario: break;
  }
  return {};
}

Share list_share(const AppState& app, const Tree& tree, NodeId id) {
  const NodeId parent = tree.parent(id);
  const uint64_t part = share_measure(tree, id, app.metric);
  const uint64_t whole = tree.contains(parent) ? share_measure(tree, parent, app.metric) : 0;
  return {clamp_fraction(part, whole), format_percent(part, whole)};
}

OwnerText list_owner_text(AppState& app, const Tree& tree, NodeId id, OwnerLookup lookup) {
  auto it = app.users.names.find(id);
  if (it == app.users.names.end()) {
    std::optional<std::string> owner = lookup(node_path(tree, id), app.users.cache);
    it = app.users.names.emplace(id, owner ? std::move(*owner) : std::string(kDash)).first;
  }
  const std::string& full = it->second;
  const size_t slash = full.rfind('\\');
  const bool short_form = app.prefs.formato_usuario;
  return {short_form && slash != std::string::npos ? full.substr(slash + 1) : full, full};
}

// [SECTION] Clicks and the context menu

void list_primary_click(AppState& app, std::span<const NodeId> list, NodeId id, bool ctrl, bool shift) {
  if (shift && app.anchor) {
    const auto anchor = std::find(list.begin(), list.end(), *app.anchor);
    const auto clicked = std::find(list.begin(), list.end(), id);
    if (anchor != list.end() && clicked != list.end()) {
      const auto [first, last] = std::minmax(anchor, clicked);
      app.selection.clear();
      app.selection.insert(first, last + 1);
      return;
    }
  }
  if (ctrl) {
    if (!app.selection.erase(id)) app.selection.insert(id);
  } else {
    app.selection.clear();
    app.selection.insert(id);
  }
  app.anchor = id;
}

void list_double_click(const Tree& tree, NodeId id, CommandQueue& queue) {
  if (!tree.is_folder(id)) {
    queue.push_back(ShowInExplorer{id});
    return;
  }
  queue.push_back(Navigate{id, 0});
  queue.push_back(SelectView{ViewTab::Detalhes});
}

std::optional<size_t> list_key_row(std::span<const NodeId> list, std::optional<NodeId> anchor, int64_t delta) {
  if (list.empty()) return std::nullopt;
  const auto at = anchor ? std::find(list.begin(), list.end(), *anchor) : list.end();
  const int64_t last = static_cast<int64_t>(list.size()) - 1;
  // With no row chosen the keys start just before the first row: Down and
  // Home reach the first, End the last, Page Down a page on.
  const int64_t from = at == list.end() ? (delta > 0 ? -1 : 0) : static_cast<int64_t>(at - list.begin());
  const int64_t to = delta > 0 ? from + std::min<int64_t>(delta, last + 1) : from + std::max<int64_t>(delta, -last - 1);
  return static_cast<size_t>(std::clamp(to, int64_t{0}, last));
}

void list_secondary_click(AppState& app, NodeId id) {
  if (app.selection.contains(id)) return;
  app.selection.clear();
  app.selection.insert(id);
  app.anchor = id;
}

std::vector<NodeId> context_menu_ids(const AppState& app, std::span<const NodeId> list, NodeId row) {
  if (!app.selection.contains(row)) return {row};
  std::vector<NodeId> ids;
  for (NodeId id : list)
    if (app.selection.contains(id)) ids.push_back(id);
  if (ids.empty()) ids.push_back(row);
  return ids;
}

std::vector<MenuEntry> row_menu_entries(std::span<const NodeId> ids, bool folder) {
  std::vector<MenuEntry> entries;
  const std::vector<NodeId> all(ids.begin(), ids.end());
  if (ids.size() == 1) {
    entries.push_back({folder ? "Abrir pasta" : "Abrir arquivo", OpenItem{ids[0]}});
    entries.push_back({"Mostrar no gerenciador de arquivos", ShowInExplorer{ids[0]}});
    if (folder) entries.push_back({"Ver na árvore", Navigate{ids[0], 0}});
  }
  entries.push_back({"Copiar caminho", CopyPaths{all}});
  entries.push_back({"Exportar selecionados para CSV…", ExportListCsv{all}});
  entries.push_back({"Mover para a Lixeira…", MoveToRecycleBin{all}});
  return entries;
}

}  // namespace tarnwick
