// The user's preferences: the record, its defaults and the types its fields use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

// A named list of file extensions (lower case, without a dot).
struct FileTypeGroup {
  std::string name;
  std::vector<std::string> extensions;
  bool operator==(const FileTypeGroup&) const = default;
};

// Ascending day thresholds, each the start of one age band; the last band is
// open-ended. After any load: 2 to 12 values, strictly ascending, first 0,
// none above 36500.
using AgeBands = std::vector<int64_t>;

// Which node time the age views use.
enum class AgeDateKind : uint8_t { Modificacao = 0, Acesso = 1, Criacao = 2 };

// The eight built-in groups, in their order.
std::vector<FileTypeGroup> builtin_file_type_groups();
// 0, 30, 91, 182, 365, 730, 1095.
AgeBands default_age_bands();

}  // namespace tarnwick
