// The file search of the Buscar view: the items below one folder whose name
// matches wildcard masks or a regular expression and that pass the kind,
// minimum-size and unchanged-for-days filters. Works on the in-memory tree
// only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/model.h"
#include "engine/walk_control.h"

namespace tarnwick {

// Any value other than Arquivos and Pastas means both.
enum class FindKind : uint8_t { Arquivos = 0, Pastas = 1, ArquivosEPastas = 2 };

struct FindQuery {
  // Masks separated by ";" ("*" any run, "?" one character; a mask without
  // either matches names that contain it), or one regular expression when
  // `is_regex`. Letter case never matters. Blank: every name.
  std::string text;
  uint64_t min_size = 0;        // bytes of logical size
  uint64_t unchanged_days = 0;  // 0: no age filter
  bool is_regex = false;
  FindKind kind = FindKind::Arquivos;
};

inline constexpr size_t kMaxFindIds = 5000;

struct FindResult {
  std::vector<NodeId> ids;   // the kMaxFindIds largest matches: size descending, then id descending
  uint64_t match_count = 0;  // all matches, also those not listed
  uint64_t total_size = 0;   // matches not inside another match (saturating)
};

// The error of a pattern that does not compile or is too large.
inline constexpr std::string_view kInvalidRegex = "Expressão regular inválida.";

// Searches every node below `start` (not `start` itself). `now` is Unix
// seconds taken just before the call. The caller holds the tree's read lock.
// Fails only with kInvalidRegex. A `start` outside the tree is an invariant
// violation. Walks any depth with its own stack. With a `control`, the nodes
// tested are counted in it as the walk goes, and a raised cancel flag ends
// the walk early: the result then covers part of the nodes only.
Result<FindResult, std::string> find_files(const Tree& tree, NodeId start, const FindQuery& query, int64_t now,
                                           WalkControl* control = nullptr);

// Takes the next mask off the front of `rest` (up to the next ";"), trimmed,
// skipping empty ones, and returns it as regular-expression text: anchored
// with "^…$" when it holds a wildcard, else a plain quoted substring.
// Nothing when no mask is left.
std::optional<std::string> next_mask_regex(std::string_view& rest);

// The pattern `find_files` compiles for a query's text; empty when no name
// filter applies.
std::string find_name_pattern(std::string_view text, bool is_regex);

// The minimum size of the Buscar view's megabytes entry: × 1048576,
// negative or undefined giving 0, beyond the 64-bit range its maximum.
uint64_t find_min_size_from_megabytes(double megabytes);

}  // namespace tarnwick
