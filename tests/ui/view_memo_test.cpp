/*
 * Tests for the view memo: which view tabs each app mode shows, which detail list columns the
 * preferences turn on, when cached detail rows and folder stats may be reused instead of rebuilt,
 * which size metric the largest-files view ranks by, and how detail rows are built from a tree.
 * Times are offsets from a fixed 100 s point on MemoClock, so the age windows can be probed just
 * inside and just past their edges.
 */
#include "ui/views/view_memo.h"

#include <gtest/gtest.h>

#include "support/tree_builder.h"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

// Keeps only the view of each tab style, so the comparisons ignore icons and other style fields.
std::vector<ViewTab> tabs(AppMode mode, ViewTab current) {
  std::vector<ViewTab> out;
  for (const ViewTabStyle& t : visible_view_tabs(mode, current)) out.push_back(t.view);
  return out;
}

TEST(ViewMemoTest, VisibleTabs) {
  using enum ViewTab;
  // Simples hides Usuarios and Historico; with Comparacao as the current tab it still shows, as
  // the fourth case checks.
  EXPECT_EQ(tabs(AppMode::Simples, Detalhes), (std::vector{Grafico, Detalhes, Extensoes, Idade, Maiores}));
  EXPECT_EQ(tabs(AppMode::Normal, Detalhes),
            (std::vector{Grafico, Detalhes, Extensoes, Usuarios, Idade, Maiores, Historico}));
  EXPECT_EQ(tabs(AppMode::Especialista, Buscar),
            (std::vector{Grafico, Detalhes, Extensoes, Usuarios, Idade, Maiores, Historico, Buscar}));
  EXPECT_EQ(tabs(AppMode::Simples, Comparacao), (std::vector{Grafico, Detalhes, Extensoes, Idade, Maiores, Comparacao}));
  EXPECT_EQ(visible_view_tabs(AppMode::Normal, Duplicados).back().icon, 14);
}

TEST(ViewMemoTest, DetailColumns) {
  struct Case {
    AppMode mode;
    bool owner;
    double cost;
    std::vector<uint8_t> columns;
  } cases[] = {
      {AppMode::Simples, true, 0, {0, 1, 2, 3, 4, 5, 6}},
      {AppMode::Simples, true, 2.5, {0, 1, 2, 3, 4, 5, 6, 9}},
      {AppMode::Normal, false, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
      {AppMode::Normal, true, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {AppMode::Especialista, false, 1, {0, 1, 2, 3, 4, 5, 6, 7, 9, 10}},
      {AppMode::Especialista, true, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 10}},
  };
  for (const Case& c : cases) {
    Preferences prefs = default_preferences();
    prefs.modo_aplicacao = c.mode;
    prefs.coluna_proprietario = c.owner;
    prefs.custo_por_gb = c.cost;
    std::vector<uint8_t> numbers;
    for (ListColumn column : detail_columns(prefs)) numbers.push_back(static_cast<uint8_t>(column));
    EXPECT_EQ(numbers, c.columns);
  }
}

TEST(ViewMemoTest, RowsReuseOnlyForTheSameKeyAndGenerationOrYoungWhileScanning) {
  const auto t0 = MemoClock::time_point{} + 100s;
  DetailRowsCache cache;
  DetailRowsKey key{4, false, ListSort{kDescending, ListColumn::Alocado}, SizeMetric::Alocado};
  EXPECT_FALSE(reuse_detail_rows(cache, key, 1, false, t0)) << "an empty cache";
  // Cached rows are for generation 7 under the same key, stamped at t0.
  cache = DetailRowsCache{{1, 2}, t0, 7, 4, 0, ListSort{kDescending, ListColumn::Alocado}, SizeMetric::Alocado};
  EXPECT_TRUE(reuse_detail_rows(cache, key, 7, false, t0 + 10s));
  EXPECT_FALSE(reuse_detail_rows(cache, key, 8, false, t0 + 1ms)) << "finished: every generation shows";
  // A newer generation reuses old rows only while scanning and while they are younger than 500 ms:
  // 499 ms reuses, 500 ms does not.
  EXPECT_TRUE(reuse_detail_rows(cache, key, 8, true, t0 + 499ms));
  EXPECT_FALSE(reuse_detail_rows(cache, key, 8, true, t0 + 500ms));
  EXPECT_TRUE(reuse_detail_rows(cache, key, 8, true, t0 - 3s)) << "a clock going back counts as no time";
  const ListSort alloc{kDescending, ListColumn::Alocado};
  // Each of these differs from the cached key in exactly one field, and any such difference
  // forbids reuse.
  for (DetailRowsKey other : {DetailRowsKey{5, false, alloc, SizeMetric::Alocado},
                              DetailRowsKey{4, true, alloc, SizeMetric::Alocado},
                              DetailRowsKey{4, false, {kAscending, ListColumn::Alocado}, SizeMetric::Alocado},
                              DetailRowsKey{4, false, {kDescending, ListColumn::Nome}, SizeMetric::Alocado},
                              DetailRowsKey{4, false, alloc, SizeMetric::Tamanho}}) {
    EXPECT_FALSE(reuse_detail_rows(cache, other, 7, true, t0));
  }
}

TEST(ViewMemoTest, StatsReuseAndMeasure) {
  const auto t0 = MemoClock::time_point{} + 100s;
  FolderStatsCache cache{t0, 3, 2, true, std::make_shared<SubtreeStats>()};
  EXPECT_TRUE(reuse_folder_stats(cache, 2, true, 3, false, t0 + 1h));
  EXPECT_FALSE(reuse_folder_stats(cache, 2, true, 4, false, t0));
  // Folder stats have a wider window than rows: 1499 ms still reuses, 1500 ms does not.
  EXPECT_TRUE(reuse_folder_stats(cache, 2, true, 4, true, t0 + 1499ms));
  EXPECT_FALSE(reuse_folder_stats(cache, 2, true, 4, true, t0 + 1500ms));
  EXPECT_FALSE(reuse_folder_stats(cache, 1, true, 3, false, t0));
  EXPECT_FALSE(reuse_folder_stats(cache, 2, false, 3, false, t0));
  EXPECT_FALSE(reuse_folder_stats(FolderStatsCache{}, 0, false, 0, false, t0));

  // With Modo the metric decides: Tamanho ranks by size, while Arquivos and Porcentagem fall back
  // to allocated; an explicit choice ignores the metric.
  EXPECT_FALSE(largest_by_allocated(LargestFilesBy::Modo, SizeMetric::Tamanho));
  EXPECT_TRUE(largest_by_allocated(LargestFilesBy::Modo, SizeMetric::Arquivos));
  EXPECT_TRUE(largest_by_allocated(LargestFilesBy::Modo, SizeMetric::Porcentagem));
  EXPECT_FALSE(largest_by_allocated(LargestFilesBy::Tamanho, SizeMetric::Alocado));
  EXPECT_TRUE(largest_by_allocated(LargestFilesBy::Alocado, SizeMetric::Tamanho));
}

TEST(ViewMemoTest, DetailRowsOfTheFileGroupHoldOnlyFiles) {
  auto built = testing::build_tree({{"b/x", 5}, {"a", 3}, {"c", 9}});
  const ListSort by_size{kDescending, ListColumn::Tamanho};
  // Under root 0, by size descending: c (9), folder b (5, from b/x), a (3); the file group drops
  // folder b.
  EXPECT_EQ(build_detail_rows(built.tree, 0, false, by_size, SizeMetric::Tamanho),
            (std::vector{built.id("c"), built.id("b"), built.id("a")}));
  EXPECT_EQ(build_detail_rows(built.tree, 0, true, by_size, SizeMetric::Tamanho),
            (std::vector{built.id("c"), built.id("a")}));
}

}  // namespace
}  // namespace tarnwick
