#include "support/independent_reader.h"

namespace tarnwick::testing {

std::string to_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

std::string from_hex(std::string_view hex) {
  const auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(value(hex[i]) << 4 | value(hex[i + 1])));
  return out;
}

std::vector<std::vector<std::string>> hex_rows(std::string_view output) {
  std::vector<std::vector<std::string>> rows;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    const std::string_view line = output.substr(start, end - start);
    std::vector<std::string> cells;
    size_t from = 0;
    for (;;) {
      const size_t space = line.find(' ', from);
      cells.push_back(
          from_hex(line.substr(from, space == std::string_view::npos ? std::string_view::npos : space - from)));
      if (space == std::string_view::npos) break;
      from = space + 1;
    }
    rows.push_back(std::move(cells));
    start = end + 1;
  }
  return rows;
}

}  // namespace tarnwick::testing
