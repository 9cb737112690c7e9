// What the Buscar page keeps: the query being edited, the last result and
// the list's sort, for the run.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/search.h"
#include "ui/panels/list_sort.h"

namespace tarnwick {

struct FindPageState {
  FindQuery query;
  std::optional<FindResult> result;
  uint64_t runs = 0;  // searches run, so a new result's list starts at its top
  double min_mb = 0;
  bool rerun = false;
  bool focus_name = false;  // Ctrl+F or F3: the name field takes the keyboard when Buscar is drawn
  ListSort sort{kDescending, ListColumn::Tamanho};
};

}  // namespace tarnwick
