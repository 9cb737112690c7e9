// Decodes what the independent readers print: the programs that check files
// meant for other programs (xmllint, /usr/bin/python3 with its csv, email and
// html modules), run through support/child_process.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"

namespace tarnwick::testing {

// Bytes as lower-case hexadecimal, and back.
std::string to_hex(std::string_view bytes);
std::string from_hex(std::string_view hex);

// Lines of space-separated hexadecimal cells, as the reader scripts print
// them, decoded into rows of cells.
std::vector<std::vector<std::string>> hex_rows(std::string_view output);

}  // namespace tarnwick::testing
