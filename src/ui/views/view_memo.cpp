#include "view_memo.h"

namespace tarnwick {
namespace {

constexpr std::array<ViewTabStyle, kViewTabCount> kTabs{{
    {ViewTab::Grafico, 16},
    {ViewTab::Detalhes, 17},
    {ViewTab::Extensoes, 18},
    {ViewTab::Usuarios, 19},
    {ViewTab::Idade, 20},
    {ViewTab::Maiores, 21},
    {ViewTab::Historico, 22},
    {ViewTab::Buscar, 13},
    {ViewTab::Duplicados, 14},
    {ViewTab::Comparacao, 38},
}};

bool younger_than(MemoClock::time_point built, MemoClock::time_point now, std::chrono::milliseconds limit) {
  // A clock that went backwards counts as no time passed.
  return now < built || now - built < limit;
}

}  // namespace

ViewTab view_shown_in_mode(AppMode mode, ViewTab view) {
  const bool hidden = mode == AppMode::Simples && (view == ViewTab::Usuarios || view == ViewTab::Historico);
  return hidden ? ViewTab::Detalhes : view;
}

std::vector<ViewTabStyle> visible_view_tabs(AppMode mode, ViewTab current) {
  std::vector<ViewTabStyle> tabs;
  for (const ViewTabStyle& tab : kTabs) {
    switch (tab.view) {
      case ViewTab::Usuarios:
      case ViewTab::Historico:
        if (mode == AppMode::Simples) continue;
        break;
      case ViewTab::Buscar:
      case ViewTab::Duplicados:
      case ViewTab::Comparacao:
        if (tab.view != current) continue;
        break;
      default:
        break;
    }
    tabs.push_back(tab);
  }
  return tabs;
}

bool reuse_detail_rows(const DetailRowsCache& cache, const DetailRowsKey& key, uint64_t generation, bool scanning,
                       MemoClock::time_point now) {
  const bool same = cache.files_only != 2 && cache.folder == key.folder &&
                    cache.files_only == static_cast<uint8_t>(key.files_only) && cache.sort == key.sort &&
                    cache.metric == key.metric;
  if (!same) return false;
  if (cache.generation == generation) return true;
  return scanning && younger_than(cache.built_at, now, std::chrono::milliseconds(500));
}

bool largest_by_allocated(LargestFilesBy by, SizeMetric metric) {
  switch (by) {
    case LargestFilesBy::Tamanho:
      return false;
    case LargestFilesBy::Alocado:
      return true;
    case LargestFilesBy::Modo:
      break;
  }
  return metric != SizeMetric::Tamanho;
}

bool reuse_folder_stats(const FolderStatsCache& cache, NodeId folder, bool by_allocated, uint64_t generation,
                        bool scanning, MemoClock::time_point now) {
  if (!cache.built_at || !cache.stats || cache.folder != folder || cache.by_allocated != by_allocated) return false;
  if (cache.generation == generation) return true;
  return scanning && younger_than(*cache.built_at, now, std::chrono::milliseconds(1500));
}

std::vector<NodeId> build_detail_rows(const Tree& tree, NodeId folder, bool files_only, ListSort sort,
                                      SizeMetric metric) {
  std::vector<NodeId> rows;
  for (NodeId child : tree.children(folder)) {
    if ((tree.flags(child) & kRemoved) != 0) continue;
    if (files_only && tree.is_folder(child)) continue;
    rows.push_back(child);
  }
  sort_node_list(tree, rows, sort, metric);
  return rows;
}

}  // namespace tarnwick
