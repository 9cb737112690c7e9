/*
 * Builds the trees the benchmarks run on and reads this process's memory and CPU clocks.
 * build_synthetic_tree grows a tree breadth-first from a seeded Mersenne Twister: each queued
 * folder gets its entries through add_scanned_children, and the ids that call returns are queued
 * in turn. build_big_folder fills one folder in a single call. build_folder_chain links one level
 * at a time and then sets every folder's totals itself; grow_folder_chain later adds to such a
 * chain. Each generator draws its random numbers in a fixed sequence, so adding or removing one
 * draw changes every later name, size and time.
 */
#include "bench_support.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

namespace tarnwick::bench {

namespace {

// A "Key:   123 kB" line of /proc/self/status, in bytes.
uint64_t status_bytes(const char* key) {
  // Returns 0 when the file cannot be opened or the key is absent. The figure is in kB, so "VmRSS:
  // 123 kB" gives 125,952 bytes.
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  const size_t n = std::strlen(key);
  char line[256];
  uint64_t kb = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, key, n) == 0) {
      // strtoull skips the blanks after the key and stops at " kB".
      kb = std::strtoull(line + n, nullptr, 10);
      break;
    }
  }
  std::fclose(f);
  return kb * 1024;
}

}  // namespace

uint64_t resident_bytes() { return status_bytes("VmRSS:"); }
uint64_t peak_resident_bytes() { return status_bytes("VmHWM:"); }

namespace {

const char* const kWords[] = {"relatorio", "foto", "backup", "projeto", "documento", "video", "musica",
                              "planilha", "cliente", "notas", "final", "versao", "arquivo", "dados",
                              "imagem", "config", "cache", "temp", "log", "build", "src", "modulo",
                              "teste", "dezembro", "reuniao", "orcamento", "apresentacao", "copia"};
const char* const kExts[] = {".txt", ".jpg", ".png", ".pdf", ".log", ".mp4", ".mp3", ".docx", ".xlsx",
                             ".zip", ".cpp", ".h", ".json", ".iso", ".tmp", ".dat", ""};

std::string make_name(std::mt19937& rng, bool folder) {
  // Half short names ("foto.jpg"), half long ones ("relatorio_final_2023.docx").
  std::string name = kWords[rng() % std::size(kWords)];
  // A long name gets a second word, a year from 2000 to 2025, a month from 10 to 12 and a digit,
  // as in relatorio_final_2023-11v4.
  if (rng() % 2) {
    name += (rng() % 2) ? "_" : " ";
    name += kWords[rng() % std::size(kWords)];
    name += "_" + std::to_string(2000 + rng() % 26) + "-" + std::to_string(10 + rng() % 3) + "v" + std::to_string(rng() % 10);
  } else if (rng() % 2) {
    name += std::to_string(rng() % 100);
  }
  // The last entry of kExts is empty, so about one file in 17 has no extension.
  if (!folder) name += kExts[rng() % std::size(kExts)];
  return name;
}

}  // namespace

Tree build_synthetic_tree(uint32_t nodes, uint32_t seed) {
  std::mt19937 rng(seed);
  Tree tree("/bench/raiz");
  std::vector<NodeId> pending{0};
  size_t next = 0;
  const int64_t base_time = 1700000000;
  // Stops at the node count or when no folder is left to fill.
  while (tree.node_count() < nodes && next < pending.size()) {
    const NodeId folder = pending[next++];
    const uint32_t room = nodes - tree.node_count();
    // Clamped to the room left, so the tree never passes `nodes`: with 5 nodes to go, the folder
    // gets 5 entries.
    uint32_t n = std::min<uint32_t>(10 + rng() % 31, room);
    std::vector<ScanEntry> entries;
    entries.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
      ScanEntry e;
      // Keep at least one sub-folder in early folders so the tree keeps growing.
      const bool is_folder = (i == 0 && next + 1 >= pending.size()) || rng() % 20 == 0;
      e.name = make_name(rng, is_folder);
      e.modified = base_time - static_cast<int64_t>(rng() % (86400u * 2000));
      e.accessed = e.modified + static_cast<int64_t>(rng() % 86400);
      e.created = e.modified - static_cast<int64_t>(rng() % 86400);
      if (is_folder) {
        e.flags = kFolder;
      } else {
        // One file in four may be up to 100,000,000 bytes, the rest stay under 200,000; allocated
        // rounds up to 4,096, so 5,000 gives 8,192.
        e.size = (rng() % 4 == 0) ? rng() % 100000000 : rng() % 200000;
        e.allocated = (e.size + 4095) / 4096 * 4096;
        if (rng() % 30 == 0) e.flags |= kHidden;
      }
      entries.push_back(std::move(e));
    }
    for (NodeId id : add_scanned_children(tree, folder, std::move(entries))) pending.push_back(id);
  }
  return tree;
}

Tree build_big_folder(uint32_t count, uint32_t repeat_one_in) {
  const char* const words[] = {"Relatorio", "foto", "IMG", "backup", "Projeto", "documento", "ébano", "Água",
                               "video", "planilha", "cliente", "notas", "versao", "dados", "config", "cache"};
  std::mt19937 rng(7);
  std::vector<ScanEntry> entries(count);
  for (uint32_t i = 0; i < count; ++i) {
    ScanEntry& e = entries[i];
    e.name = words[rng() % std::size(words)];
    e.name += (rng() % 2) ? "_" : " ";
    // With repeat_one_in at 0 the short-circuit skips the extra draw, and number is the index i.
    const uint32_t number = repeat_one_in != 0 && rng() % repeat_one_in == 0 ? rng() % 1000 : i;
    e.name += std::to_string(rng() % 100000) + "_" + std::to_string(number) + ".dat";
    e.size = rng() % 1000000;
    e.allocated = (e.size + 4095) / 4096 * 4096;
    e.modified = 1500000000 + static_cast<int64_t>(rng() % 200000000);
    e.accessed = e.modified + static_cast<int64_t>(rng() % 1000);
    e.flags = static_cast<NodeFlags>((rng() % 8 == 0) ? kHidden : 0);
  }
  Tree tree("/dados");
  add_scanned_children(tree, 0, std::move(entries));
  return tree;
}

Tree build_folder_chain(int levels) {
  Tree tree("/cadeia");
  NodeId parent = 0;
  std::vector<NodeId> folders{0};
  for (int i = 0; i < levels; ++i) {
    std::vector<ScanEntry> entries(2);
    entries[0].name = "arquivo_" + std::to_string(i) + ".dat";
    entries[0].size = entries[0].allocated = 1000;
    entries[1].name = "pasta_" + std::to_string(i);
    entries[1].flags = kFolder;
    TotalsDelta unused;
    PreparedChildren prepared(std::move(entries));
    parent = link_prepared_children(tree, parent, std::move(prepared), unused)[0];
    folders.push_back(parent);
  }
  // Totals from the bottom up, in one pass: adding each level's to all the
  // folders above it would take the square of the depth.
  uint64_t files = 0, folders_below = 0;
  // Walks from the bottom up. With 2 levels the bottom folder gets 0 files and 0 folders, the
  // middle one 1 file (1,000 bytes) and 1 folder, and the root 2 files and 2 folders.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    const bool bottom = it == folders.rbegin();
    if (!bottom) ++files;
    tree.set_totals(*it, files * 1000, files * 1000, files, folders_below);
    ++folders_below;
  }
  return tree;
}

void grow_folder_chain(Tree& tree, int level) {
  NodeId id = 0;
  for (int i = 0; i < level; ++i) {
    NodeId next = kNoNode;
    // Keeps the last folder child, which descends one level of the chain.
    for (NodeId c : tree.children(id))
      if (tree.is_folder(c)) next = c;
    id = next;
  }
  NodeId tail = kNoNode;
  // The new file is linked after the last child.
  for (NodeId c : tree.children(id)) tail = c;
  TreeNode init;
  init.name = "novo.dat";
  init.size = init.allocated = 5000;
  init.files = 1;
  init.parent = id;
  tree.link_child_after(id, tail, tree.append_node(init));
  TotalsDelta delta;
  delta.size = delta.allocated = 5000;
  delta.files = 1;
  // The new node already carries its own size and count from init; the delta brings the folders'
  // totals in line with it.
  add_to_ancestors(tree, id, delta);
}

// runs must be at least 1. With an even count the upper middle value is taken, so 4 runs give the
// third fastest.
double median_seconds(int runs, const std::function<void()>& body) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    body();
    times.push_back(seconds_since(start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

namespace {

double clock_seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

double cpu_seconds() { return clock_seconds(CLOCK_PROCESS_CPUTIME_ID); }
double thread_cpu_seconds() { return clock_seconds(CLOCK_THREAD_CPUTIME_ID); }

}  // namespace tarnwick::bench
