// The folder list's decisions: column sets, header sort changes, the order
// of rows, row styles, cell texts, the click rules and the context menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "support/tree_builder.h"
#include "ui/panels/table_rows.h"
#include "ui/state/app_state.h"

namespace tarnwick {
namespace {

using testing::build_tree;
using testing::BuiltTree;
using C = ListColumn;

// Takes `ids` by value, sorts that copy in place and returns it. The default metric is Alocado.
std::vector<NodeId> sorted(const Tree& tree, std::vector<NodeId> ids, ListSort sort,
                           SizeMetric metric = SizeMetric::Alocado) {
  sort_node_list(tree, ids, sort, metric);
  return ids;
}

// Commands cannot be copied, so no initializer list.
template <class... Cs>
CommandQueue queue_of(Cs&&... commands) {
  // The fold expression pushes every command in argument order, each one forwarded rather than
  // copied.
  CommandQueue queue;
  (queue.push_back(std::forward<Cs>(commands)), ...);
  return queue;
}

// [SECTION] Columns and header

TEST(TableRowsTest, ColumnSetsFollowTheModeTheOwnerColumnAndTheCost) {
  // One preferences object is reused across cases; every case sets all three fields, so nothing
  // carries over from the case before.
  Preferences p = default_preferences();
  struct Case {
    AppMode mode;
    bool owner;
    double cost;
    std::vector<C> columns;
  };
  // Simples shows only this base set, and in Simples the owner flag alone adds nothing.
  const std::vector<C> base{C::Nome, C::Tamanho, C::Alocado, C::Arquivos, C::Pastas, C::DoPai, C::Modificado};
  auto with = [&](std::initializer_list<C> more) {
    std::vector<C> v = base;
    v.insert(v.end(), more);
    return v;
  };
  // The cases show each rule. Normal adds Acesso, and Proprietario only when the owner column is
  // on. A cost above zero adds Custo even in Simples, and Especialista adds Atributos last.
  const Case cases[] = {
      {AppMode::Simples, true, 0, base},
      {AppMode::Normal, false, 0, with({C::Acesso})},
      {AppMode::Normal, true, 0, with({C::Acesso, C::Proprietario})},
      {AppMode::Simples, true, 0.5, with({C::Custo})},
      {AppMode::Especialista, true, 2, with({C::Acesso, C::Proprietario, C::Custo, C::Atributos})},
  };
  for (const Case& c : cases) {
    p.modo_aplicacao = c.mode;
    p.coluna_proprietario = c.owner;
    p.custo_por_gb = c.cost;
    EXPECT_EQ(detail_columns(p), c.columns);
  }
  EXPECT_EQ(largest_columns(), (std::vector<C>{C::Nome, C::Tamanho, C::Alocado, C::Modificado, C::Acesso, C::Pasta}));
  EXPECT_EQ(find_columns(), (std::vector<C>{C::Nome, C::Tamanho, C::Alocado, C::Modificado, C::Pasta}));
  // Date columns widen with the detail of the date format: 84 for a date alone, 112 with minutes,
  // 130 with seconds.
  EXPECT_EQ(column_info(C::Modificado, DateFormat::Data).width, 84);
  EXPECT_EQ(column_info(C::Acesso, DateFormat::Minutos).width, 112);
  EXPECT_EQ(column_info(C::Modificado, DateFormat::Segundos).width, 130);
  EXPECT_TRUE(column_info(C::Custo, DateFormat::Data).right_aligned);
  EXPECT_FALSE(column_info(C::Pasta, DateFormat::Data).right_aligned);
}

TEST(TableRowsTest, HeaderClicksAndCaptions) {
  const ListSort by_alocado{kDescending, C::Alocado};
  struct Case {
    ListSort sort;
    C clicked;
    ListSort change;
  };
  // A new column starts descending for numbers and attributes, and ascending for Nome and Pasta.
  // The same column flips its direction. Proprietario turns sorting off, and while sorting is off,
  // clicks change nothing.
  const Case cases[] = {
      {by_alocado, C::Tamanho, {kDescending, C::Tamanho}},
      {{kDescending, C::Tamanho}, C::Tamanho, {kAscending, C::Tamanho}},
      {{kAscending, C::Tamanho}, C::Tamanho, {kDescending, C::Tamanho}},
      {by_alocado, C::Nome, {kAscending, C::Nome}},
      {by_alocado, C::Pasta, {kAscending, C::Pasta}},
      {by_alocado, C::Atributos, {kDescending, C::Atributos}},
      {by_alocado, C::Proprietario, {kNoSorting, C::Nome}},   // never sorts
      {{kNoSorting, C::Nome}, C::Tamanho, {kNoSorting, C::Nome}},  // Arquivos principais
  };
  for (const Case& c : cases) EXPECT_EQ(header_click(c.sort, c.clicked), c.change);
  // Only the column being sorted gets an arrow, and it gets none while sorting is off.
  EXPECT_EQ(header_caption(by_alocado, C::Alocado), "Alocado ↓");
  EXPECT_EQ(header_caption({kAscending, C::Nome}, C::Nome), "Nome ↑");
  EXPECT_EQ(header_caption(by_alocado, C::Tamanho), "Tamanho");
  EXPECT_EQ(header_caption({kNoSorting, C::Tamanho}, C::Tamanho), "Tamanho");
}

// [SECTION] Order

TEST(TableRowsTest, NamesSortLowerCasedByBytesWithTiesByIdInBothDirections) {
  // Lower-cased byte order puts "ébano" after "zebra", because its first UTF-8 byte is above every
  // ASCII letter. "foto" comes before "foto 2" as its prefix.
  const BuiltTree t = build_tree({{"Foto", 1}, {"foto", 2}, {"foto 2", 3}, {"ébano", 4}, {"zebra", 5}, {"a", 6}});
  const std::vector<NodeId> ids{t.id("zebra"), t.id("ébano"), t.id("foto 2"), t.id("foto"), t.id("Foto"), t.id("a")};
  // "Foto" and "foto" are equal once lower-cased, so their tie is broken by id. They keep the same
  // order in both directions, while the other rows reverse.
  EXPECT_EQ(sorted(t.tree, ids, {kAscending, C::Nome}),
            (std::vector<NodeId>{t.id("a"), t.id("Foto"), t.id("foto"), t.id("foto 2"), t.id("zebra"), t.id("ébano")}));
  EXPECT_EQ(sorted(t.tree, ids, {kDescending, C::Nome}),
            (std::vector<NodeId>{t.id("ébano"), t.id("zebra"), t.id("foto 2"), t.id("Foto"), t.id("foto"), t.id("a")}));
  // Long names equal in their first eight bytes are told apart by the rest.
  const BuiltTree u = build_tree({{"relatorio-2024-b", 1}, {"RELATORIO-2024-a", 1}});
  // Lower-cased, the two names differ only in their last byte, 'a' against 'b'.
  EXPECT_EQ(sorted(u.tree, {u.id("relatorio-2024-b"), u.id("RELATORIO-2024-a")}, {kAscending, C::Nome}),
            (std::vector<NodeId>{u.id("RELATORIO-2024-a"), u.id("relatorio-2024-b")}));
}

TEST(TableRowsTest, NumberColumnsAndTheirTies) {
  // Item: path, size, modified, allocated, accessed.
  const BuiltTree t = build_tree({{"a", 10, -5, 300, 7},
                                  {"b", 30, 20, 100, 0},
                                  {"c", 10, 0, 200, 9},
                                  {"d/x", 5, 3, 400, 1},
                                  {"d/y", 5, 3, 400, 1}});
  // In size, a, c and d all come to 10.
  const NodeId a = t.id("a"), b = t.id("b"), c = t.id("c"), d = t.id("d");
  const std::vector<NodeId> ids{d, c, b, a};
  using V = std::vector<NodeId>;
  EXPECT_EQ(sorted(t.tree, ids, {kDescending, C::Tamanho}), (V{b, a, c, d}));  // a and c tie: ids ascending
  // Ascending, the three-way tie at 10 still keeps ids ascending, giving a, c, d.
  EXPECT_EQ(sorted(t.tree, ids, {kAscending, C::Tamanho}), (V{a, c, d, b}));
  // Allocated: d 800, a 300, c 200, b 100.
  EXPECT_EQ(sorted(t.tree, ids, {kDescending, C::Alocado}), (V{d, a, c, b}));
  // Cost ranks rows exactly as allocated space does.
  EXPECT_EQ(sorted(t.tree, ids, {kDescending, C::Custo}), sorted(t.tree, ids, {kDescending, C::Alocado}));
  // d counts two files and the others one each, so a, b and c tie in id order.
  EXPECT_EQ(sorted(t.tree, ids, {kDescending, C::Arquivos}), (V{d, a, b, c}));
  EXPECT_EQ(sorted(t.tree, ids, {kAscending, C::Modificado}), (V{a, c, d, b}));  // a negative time first
  EXPECT_EQ(sorted(t.tree, ids, {kDescending, C::Proprietario}), (V{a, b, c, d}));  // all equal
  // "% do pai" follows the node's own measure for the metric.
  EXPECT_EQ(sorted(t.tree, ids, {kDescending, C::DoPai}, SizeMetric::Tamanho), (V{b, a, c, d}));
  // With Porcentagem, "% do pai" ranks by allocated space. With Arquivos it ranks by file count,
  // matching the Alocado and Arquivos orders above.
  EXPECT_EQ(sorted(t.tree, ids, {kDescending, C::DoPai}, SizeMetric::Porcentagem), (V{d, a, c, b}));
  EXPECT_EQ(sorted(t.tree, ids, {kDescending, C::DoPai}, SizeMetric::Arquivos), (V{d, a, b, c}));
  // With sorting off, the input order comes back unchanged.
  EXPECT_EQ(sorted(t.tree, ids, {kNoSorting, C::Tamanho}), ids);
}

// The lists are sorted by radix passes over the keys; the order must still
// be exactly the one `compare_rows` defines. Numbers spread over every byte
// (and below zero for times), names that agree in their first 16 bytes or
// differ only in case or accents, many ties, a shuffled list.
TEST(TableRowsTest, SortsGiveTheOrderOfCompareRows) {
  // A fixed seed makes every run build the same list and the same shuffle.
  std::mt19937_64 rng(19);
  const uint64_t spread[] = {0, 1, 255, 256, 4096, uint64_t{1} << 31, uint64_t{1} << 40, uint64_t{1} << 56,
                             UINT64_MAX, UINT64_MAX - 1};
  // The added 0 to 2 can wrap the top values: UINT64_MAX + 2 is 1 in unsigned arithmetic.
  auto pick = [&] { return spread[rng() % std::size(spread)] + rng() % 3; };
  const char* const stems[] = {"relatorio-anual-2024-", "Relatorio-Anual-2024-", "ébano", "Ébano", "a", "a b", "z"};
  std::vector<ScanEntry> entries(3000);
  for (size_t i = 0; i < entries.size(); ++i) {
    ScanEntry& e = entries[i];
    e.name = stems[rng() % std::size(stems)];
    if (rng() % 2) e.name += std::to_string(rng() % 4);
    e.name += "#" + std::to_string(i);  // names are unique in a folder
    e.size = pick();
    e.allocated = pick();
    e.modified = static_cast<int64_t>(pick());  // some wrap below zero
    // Access times run from -2 to 2, so many rows tie and the id tie-break does most of the work.
    e.accessed = static_cast<int64_t>(rng() % 5) - 2;
    // About a quarter of the rows are hidden, and a quarter of the rest are compressed.
    e.flags = static_cast<NodeFlags>(rng() % 4 == 0 ? kHidden : rng() % 4 == 0 ? kCompressed : 0);
  }
  Tree tree("/r");
  add_scanned_children(tree, 0, std::move(entries));
  std::vector<NodeId> ids = tree.children(0).to_vector();
  ASSERT_EQ(ids.size(), 3000u);
  std::shuffle(ids.begin(), ids.end(), rng);
  // Every column is checked in both directions under three metrics.
  for (size_t c = 0; c < kListColumnCount; ++c) {
    const C column = static_cast<C>(c);
    for (uint8_t direction : {kAscending, kDescending}) {
      for (SizeMetric metric : {SizeMetric::Tamanho, SizeMetric::Arquivos, SizeMetric::Porcentagem}) {
        SortContext context{column, direction == kDescending, {}};
        std::vector<SortRow> rows = make_sort_rows(tree, ids, metric, context);
        // The reference order comes from std::sort with compare_rows. It is unique only because
        // compare_rows orders every pair of distinct rows, with ids breaking ties.
        std::sort(rows.begin(), rows.end(), [&](const SortRow& a, const SortRow& b) { return compare_rows(context, a, b); });
        std::vector<NodeId> expected;
        for (const SortRow& row : rows) expected.push_back(row.id);
        EXPECT_EQ(sorted(tree, ids, {direction, column}, metric), expected)
            << header_caption({direction, column}, column) << " metric " << static_cast<int>(metric);
      }
    }
  }
  // An empty list sorts to an empty list, for number keys and for names alike.
  EXPECT_TRUE(sorted(tree, {}, {kDescending, C::Tamanho}).empty());
  EXPECT_TRUE(sorted(tree, {}, {kAscending, C::Nome}).empty());

  // A list across folders (as a search gives): folders whose names share
  // long prefixes, nested, each with many files, the root itself too.
  Tree nested("/r");
  const std::vector<std::string> folder_names{"relatorio-anual-2024", "relatorio-anual-2024 b", "a", "a b"};
  std::vector<ScanEntry> folders;
  for (const std::string& name : folder_names) folders.push_back(testing::entry(name, 0, kFolder));
  // The ids of the new folders are returned in the order given, so parents[0] is the first folder
  // name.
  std::vector<NodeId> parents = add_scanned_children(nested, 0, std::move(folders));
  std::vector<ScanEntry> inner{testing::entry("relatorio-anual-2024", 0, kFolder)};
  // A folder of the same name nested inside the first one is added to `parents`, so it gets files
  // too.
  parents.push_back(add_scanned_children(nested, parents[0], std::move(inner)).at(0));
  for (NodeId parent : parents) {
    std::vector<ScanEntry> files(400);
    for (size_t i = 0; i < files.size(); ++i) {
      files[i].name = stems[rng() % std::size(stems)] + std::to_string(rng() % 50) + "#" + std::to_string(i);
      // Sizes are all 1, so only the path and name keys separate the rows.
      files[i].size = files[i].allocated = 1;
    }
    add_scanned_children(nested, parent, std::move(files));
  }
  std::vector<NodeId> everything(nested.node_count());
  // Every node id from 0 up is listed, so the root and the folders themselves are sorted alongside
  // the files.
  std::iota(everything.begin(), everything.end(), NodeId{0});
  std::shuffle(everything.begin(), everything.end(), rng);
  for (const C column : {C::Pasta, C::Nome}) {
    for (uint8_t direction : {kAscending, kDescending}) {
      SortContext context{column, direction == kDescending, {}};
      std::vector<SortRow> rows = make_sort_rows(nested, everything, SizeMetric::Alocado, context);
      std::sort(rows.begin(), rows.end(), [&](const SortRow& a, const SortRow& b) { return compare_rows(context, a, b); });
      std::vector<NodeId> expected;
      for (const SortRow& row : rows) expected.push_back(row.id);
      EXPECT_EQ(sorted(nested, everything, {direction, column}), expected) << header_caption({direction, column}, column);
    }
  }
}

TEST(TableRowsTest, FoldersCompareComponentByComponent) {
  // By bytes "a b" < "a/x" (space before slash); by components "a" < "a b".
  const BuiltTree t = build_tree({{"a b/f", 1}, {"a/f", 1}});
  const NodeId in_ab = t.id("a b/f"), in_a = t.id("a/f");
  // Comparing by components puts the file in "a" first; descending reverses the two.
  EXPECT_EQ(sorted(t.tree, {in_ab, in_a}, {kAscending, C::Pasta}), (std::vector<NodeId>{in_a, in_ab}));
  EXPECT_EQ(sorted(t.tree, {in_a, in_ab}, {kDescending, C::Pasta}), (std::vector<NodeId>{in_ab, in_a}));
  // A folder's own path before the paths inside it; the root first.
  const BuiltTree u = build_tree({{"x/ab/c", 1}, {"x/a b", 1}});
  // Id 0 is the root.
  const std::vector<NodeId> ids{u.id("x/ab/c"), u.id("x/ab"), 0, u.id("x/a b")};
  // "a b" comes before "ab" because a space sorts below 'b'. "x/ab" precedes "x/ab/c" as its own
  // path.
  EXPECT_EQ(sorted(u.tree, ids, {kAscending, C::Pasta}),
            (std::vector<NodeId>{0, u.id("x/a b"), u.id("x/ab"), u.id("x/ab/c")}));
  // Under a root of "/" the children of the root compare like any other path.
  const BuiltTree v = build_tree({{"b", 1}, {"a/z", 1}}, "/");
  // Folder a sorts before its own file a/z, and both come before b.
  EXPECT_EQ(sorted(v.tree, {v.id("a/z"), v.id("b"), v.id("a")}, {kAscending, C::Pasta}),
            (std::vector<NodeId>{v.id("a"), v.id("a/z"), v.id("b")}));
}

// [SECTION] Styles and cells

TEST(TableRowsTest, RowStyles) {
  // A bold threshold of 15 in megabytes means 15 * 2^20 bytes.
  const uint64_t mib = 1 << 20;
  const BuiltTree t = build_tree({{"exact", 15 * mib}, {"more", 15 * mib + 1}, {"z", 0, 0, UINT64_MAX, 0, 0, kCompressed}});
  AppState app;
  app.dark = false;
  const Colour text{1, 2, 3, 255};
  app.prefs.negrito = true;
  app.prefs.negrito_unidade = true;  // megabytes
  app.prefs.negrito_valor = 15;
  // Bold needs a value strictly above the threshold: exactly 15 MiB stays plain, and one byte more
  // turns bold.
  EXPECT_FALSE(node_row_style(app, text, t.tree, t.id("exact")).bold);
  EXPECT_TRUE(node_row_style(app, text, t.tree, t.id("more")).bold);
  EXPECT_FALSE(node_row_style(app, text, t.tree, 0).bold);  // never the root
  app.prefs.negrito_unidade = false;  // percent of the root: 15 MiB + 1 is just over 50 %
  app.prefs.negrito_valor = 50;
  EXPECT_FALSE(node_row_style(app, text, t.tree, t.id("exact")).bold);
  // The root holds 30 MiB + 1, so 15 MiB is exactly 50 % and stays plain, while 15 MiB + 1 is just
  // above it.
  EXPECT_TRUE(node_row_style(app, text, t.tree, t.id("more")).bold);
  app.prefs.negrito = false;
  // With bold turned off, no row is bold whatever its size.
  EXPECT_FALSE(node_row_style(app, text, t.tree, t.id("more")).bold);

  app.prefs.comprimidos_azul = true;
  app.prefs.caminhos_longos = true;
  app.prefs.caminho_longo_tamanho = 4;  // "/r/z" is 4 bytes: not longer
  // Only the compressed rule applies here, which gives blue.
  EXPECT_EQ(node_row_style(app, text, t.tree, t.id("z")).colour, (Colour{20, 90, 200}));
  app.prefs.caminho_longo_tamanho = 3;  // long and compressed: the long-path red wins
  EXPECT_EQ(node_row_style(app, text, t.tree, t.id("z")).colour, (Colour{190, 30, 20}));
  app.dark = true;
  // In dark mode the long-path colour is a lighter red.
  EXPECT_EQ(node_row_style(app, text, t.tree, t.id("z")).colour, (Colour{255, 128, 118}));
  app.prefs.caminhos_longos = false;
  // When no colour rule applies, the row keeps the text colour passed in.
  EXPECT_EQ(node_row_style(app, text, t.tree, t.id("exact")).colour, text);
}

TEST(TableRowsTest, CellTexts) {
  const uint64_t gib = uint64_t{1} << 30;
  // The fields are path, size, modified, allocated and accessed. The big file has a modified time
  // of 0 and an accessed time of -3.
  BuiltTree t = build_tree({{"d/big", 2 * gib, 0, 2 * gib, -3},
                            {"d/hidden", 1, 0, UINT64_MAX, 0, 0, kCompressed | kHidden},
                            {"d/plain", 1},
                            {"d/l/", 0}});
  const NodeId l = t.id("d/l");
  t.tree.set_flags(l, kFolder | kLink | kUnreadable | kOffline);
  AppState app;
  app.prefs.custo_por_gb = 0.5;
  // Cost is counted per 2^30 bytes: 2 GiB at 0.5 gives 1,00.
  EXPECT_EQ(list_cell_text(app, t.tree, t.id("d/big"), C::Custo), "R$ 1,00");
  // A modified time of 0 is shown as the dash.
  EXPECT_EQ(list_cell_text(app, t.tree, t.id("d/big"), C::Modificado), "—");
  EXPECT_EQ(list_cell_text(app, t.tree, t.id("d/big"), C::Acesso), "—");  // a negative date
  EXPECT_EQ(list_cell_text(app, t.tree, t.id("d/hidden"), C::Atributos), "Comprimido, Oculto");
  EXPECT_EQ(list_cell_text(app, t.tree, t.id("d/plain"), C::Atributos), "");
  // Offline is shown as "Na nuvem" and the link flag as "Atalho". The unreadable flag adds nothing
  // to this column.
  EXPECT_EQ(list_cell_text(app, t.tree, l, C::Atributos), "Na nuvem, Atalho");
  // The folder column shows the parent's path.
  EXPECT_EQ(list_cell_text(app, t.tree, l, C::Pasta), "/r/d");
  // A folder that holds no files counts 0, while a single file counts itself as 1.
  EXPECT_EQ(list_cell_text(app, t.tree, l, C::Arquivos), "0");
  EXPECT_EQ(list_cell_text(app, t.tree, t.id("d/plain"), C::Arquivos), "1");
  app.recycling_ids.insert(l);
  // The name gains one suffix each for the link, the unreadable flag and the pending move to the
  // bin, in that order.
  EXPECT_EQ(list_name_text(app, t.tree, l), "l  (atalho)  (incompleta)  (movendo para a Lixeira…)");
  // A parent measure of 0: an empty bar and the zero-whole percentage.
  const Share empty = list_share(app, t.tree, t.id("d/l"));
  EXPECT_EQ(empty.fraction, 0.0f);
  EXPECT_EQ(empty.label, "0,0 %");
  const BuiltTree zero = build_tree({{"z/f", 0}});
  EXPECT_EQ(list_share(app, zero.tree, zero.id("z/f")).label, "0,0 %");
}

int g_lookups = 0;
// Counts every lookup, and fails for any path ending in "/unreadable".
std::optional<std::string> fake_owner(std::string_view path, OwnerCache&) {
  ++g_lookups;
  if (path.ends_with("/unreadable")) return std::nullopt;
  return std::string("DOMINIO\\maria");
}

TEST(TableRowsTest, OwnersAreLookedUpOnceAndShownShortOrFull) {
  const BuiltTree t = build_tree({{"ok", 1}, {"unreadable", 1}});
  AppState app;
  g_lookups = 0;
  app.prefs.formato_usuario = true;  // curto
  EXPECT_EQ(list_owner_text(app, t.tree, t.id("ok"), fake_owner).shown, "maria");
  EXPECT_EQ(list_owner_text(app, t.tree, t.id("ok"), fake_owner).full, "DOMINIO\\maria");
  app.prefs.formato_usuario = false;
  // Switching to the full format shows the cached full name without another lookup.
  EXPECT_EQ(list_owner_text(app, t.tree, t.id("ok"), fake_owner).shown, "DOMINIO\\maria");
  EXPECT_EQ(list_owner_text(app, t.tree, t.id("unreadable"), fake_owner).shown, "—");
  // A failed lookup is cached as well, so asking twice for the same node costs nothing more.
  EXPECT_EQ(list_owner_text(app, t.tree, t.id("unreadable"), fake_owner).shown, "—");
  // Only two lookups happen across six calls: one per node.
  EXPECT_EQ(g_lookups, 2);
}

// [SECTION] Clicks and the menu

// The keys of a focused list move from the anchor's row and stop at the
// ends; with no anchor in the list they start just before the first row,
// so End goes to the last.
TEST(TableRowsTest, KeysMoveFromTheAnchorWithinTheList) {
  // The anchor 99 is not in this list, so it behaves like no anchor.
  const std::vector<NodeId> list{10, 11, 12, 13, 14};
  struct Case {
    std::optional<NodeId> anchor;
    int64_t delta;
    std::optional<size_t> row;
  };
  // INT32_MIN and INT32_MAX clamp to the first and last rows without overflowing. With no anchor,
  // a delta of 3 lands on row 2, since moving starts from just before row 0.
  const Case cases[] = {
      {std::nullopt, 1, 0},
      {99, -1, 0},
      {11, 1, 2},
      {11, -1, 0},
      {10, -1, 0},
      {14, 1, 4},
      {12, -10, 0},
      {12, 10, 4},
      {12, INT32_MIN, 0},
      {12, INT32_MAX, 4},
      {std::nullopt, INT32_MAX, 4},
      {99, INT32_MAX, 4},
      {std::nullopt, INT32_MIN, 0},
      {std::nullopt, -1, 0},
      {std::nullopt, 3, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(list_key_row(list, c.anchor, c.delta), c.row) << c.anchor.value_or(0) << " " << c.delta;
  // An empty list has no row to move to.
  EXPECT_EQ(list_key_row({}, NodeId{10}, 1), std::nullopt);
}

TEST(TableRowsTest, ClickRules) {
  const std::vector<NodeId> list{10, 11, 12, 13, 14};
  AppState app;
  using S = std::unordered_set<NodeId>;
  list_primary_click(app, list, 11, false, false);
  EXPECT_EQ(app.selection, (S{11}));
  list_primary_click(app, list, 13, false, true);  // Shift: range from the anchor
  EXPECT_EQ(app.selection, (S{11, 12, 13}));
  list_primary_click(app, list, 10, false, true);  // the other direction; the anchor stays
  // The range runs from the anchor 11 down to 10 and replaces the earlier range.
  EXPECT_EQ(app.selection, (S{10, 11}));
  EXPECT_EQ(app.anchor, std::optional<NodeId>(11));
  list_primary_click(app, list, 14, true, false);  // Ctrl adds
  EXPECT_EQ(app.selection, (S{10, 11, 14}));
  list_primary_click(app, list, 14, true, true);  // Shift before Ctrl
  // The Ctrl click moved the anchor to 14, so the Shift range from 14 to 14 is that row alone, and
  // it replaces the selection rather than adding to it.
  EXPECT_EQ(app.selection, (S{14}));

  // Ctrl on the only selected row empties the selection; Shift then
  // selects from that row.
  list_primary_click(app, list, 12, false, false);
  list_primary_click(app, list, 12, true, false);
  // The anchor stays at 12 even though the selection is now empty.
  EXPECT_TRUE(app.selection.empty());
  list_primary_click(app, list, 14, false, true);
  EXPECT_EQ(app.selection, (S{12, 13, 14}));

  // An anchor from another list: Shift alone is a plain click, with Ctrl a Ctrl click.
  app.anchor = 99;
  list_primary_click(app, list, 13, false, true);
  EXPECT_EQ(app.selection, (S{13}));
  EXPECT_EQ(app.anchor, std::optional<NodeId>(13));
  app.anchor = 99;
  // With an anchor from another list, Ctrl plus Shift acts as a Ctrl click, so 10 is added to the
  // existing 13.
  list_primary_click(app, list, 10, true, true);
  EXPECT_EQ(app.selection, (S{13, 10}));

  // Secondary clicks.
  app.selection = {10, 11, 12};
  list_secondary_click(app, 11);
  // A secondary click on a row that is already selected keeps the whole selection.
  EXPECT_EQ(app.selection, (S{10, 11, 12}));
  // The menu's ids follow the list's order.
  EXPECT_EQ(context_menu_ids(app, list, 11), (std::vector<NodeId>{10, 11, 12}));
  list_secondary_click(app, 14);
  // A secondary click on an unselected row selects only that row and anchors it.
  EXPECT_EQ(app.selection, (S{14}));
  EXPECT_EQ(app.anchor, std::optional<NodeId>(14));
  // Selected nodes outside this list are left out of the menu's ids.
  app.selection = {12, 99, 10};
  EXPECT_EQ(context_menu_ids(app, list, 12), (std::vector<NodeId>{10, 12}));
  // When the clicked row is not selected, the menu acts on that row alone.
  EXPECT_EQ(context_menu_ids(app, list, 13), (std::vector<NodeId>{13}));
}

TEST(TableRowsTest, DoubleClicksAndMenuEntries) {
  const BuiltTree t = build_tree({{"d/f", 1}});
  const NodeId d = t.id("d"), f = t.id("d/f");
  CommandQueue queue;
  list_double_click(t.tree, f, queue);
  list_double_click(t.tree, d, queue);
  // A file opens in the file manager. A folder navigates and switches to the details view.
  EXPECT_EQ(queue, queue_of(ShowInExplorer{f}, Navigate{d, 0}, SelectView{ViewTab::Detalhes}));

  auto labels = [](const std::vector<MenuEntry>& entries) {
    std::vector<std::string> out;
    for (const MenuEntry& e : entries) out.push_back(e.label);
    return out;
  };
  const NodeId one_folder[] = {d};
  // The second argument marks the single row as a folder, which gives "Abrir pasta" and "Ver na
  // árvore".
  const auto folder = row_menu_entries(one_folder, true);
  EXPECT_EQ(labels(folder), (std::vector<std::string>{"Abrir pasta", "Mostrar no gerenciador de arquivos", "Ver na árvore",
                                                      "Copiar caminho", "Exportar selecionados para CSV…",
                                                      "Mover para a Lixeira…"}));
  // The third folder entry, "Ver na árvore", navigates to the folder.
  EXPECT_EQ(folder[2].command, Command(Navigate{d, 0}));
  const NodeId one_file[] = {f};
  EXPECT_EQ(labels(row_menu_entries(one_file, false)),
            (std::vector<std::string>{"Abrir arquivo", "Mostrar no gerenciador de arquivos", "Copiar caminho",
                                      "Exportar selecionados para CSV…", "Mover para a Lixeira…"}));
  const NodeId three[] = {5, 3, 4};
  const auto many = row_menu_entries(three, true);
  // With more than one id only three entries remain: copying the paths, exporting and moving to
  // the bin.
  ASSERT_EQ(many.size(), 3u);
  // Each command carries the ids in the order given, without sorting them.
  EXPECT_EQ(many[0].command, Command(CopyPaths{{5, 3, 4}}));
  EXPECT_EQ(many[1].command, Command(ExportListCsv{{5, 3, 4}}));
  EXPECT_EQ(many[2].command, Command(MoveToRecycleBin{{5, 3, 4}}));
}

}  // namespace
}  // namespace tarnwick
