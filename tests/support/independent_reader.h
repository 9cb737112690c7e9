// Runs the independent readers that check files meant for other programs
// (xmllint, /usr/bin/python3 with its csv, email and html modules) and
// decodes what they print.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::testing {

struct ProgramRun {
  int status = -1;  // the exit status; -1 when the program could not run or was killed
  std::string output;  // standard output and standard error together
};

// Runs a program found through PATH, without a shell.
ProgramRun run_program(const std::vector<std::string>& argv);

// Runs `script` with /usr/bin/python3 (the Python whose modules Debian
// installs), its arguments after it.
ProgramRun run_python(std::string_view script, const std::vector<std::string>& args);

// Bytes as lower-case hexadecimal, and back.
std::string to_hex(std::string_view bytes);
std::string from_hex(std::string_view hex);

// Lines of space-separated hexadecimal cells, as the reader scripts print
// them, decoded into rows of cells.
std::vector<std::vector<std::string>> hex_rows(std::string_view output);

}  // namespace tarnwick::testing
