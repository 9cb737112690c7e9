#include "support/fake_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tarnwick::testing {
namespace {

std::string shell_word(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::vector<std::string> split_nul(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\0') continue;
    out.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return out;
}

}  // namespace

FakeCommand::FakeCommand(const std::string& name, const std::string& then) : calls_(folder_.dir("chamadas")) {
  const std::string bin = folder_.dir("bin");
  // A call is the process id and the arguments, each ended by a NUL, written
  // to a file of its own and renamed into place: a reader never sees half a
  // call, and any byte may appear in an argument. The names sort in the
  // order of the calls (nanoseconds since 1970, then the process id).
  std::string script = "#!/bin/bash\ncalls=" + shell_word(calls_) + "\n";
  script += "printf '%s\\0' \"$$\" \"$@\" > \"$calls/.parte-$$\"\n";
  script += "mv \"$calls/.parte-$$\" \"$calls/$(date +%s%N)-$$\"\n";
  script += then + "\n";
  const std::string program = bin + "/" + name;
  std::ofstream(program, std::ios::binary | std::ios::trunc) << script;
  ::chmod(program.c_str(), 0755);
  const char* path = std::getenv("PATH");
  path_.set("PATH", bin + (path && *path ? ":" + std::string(path) : std::string()));
}

std::vector<std::vector<std::string>> FakeCommand::calls() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(calls_)) {
    const std::string n = e.path().filename().string();
    if (!n.empty() && n[0] != '.') names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::vector<std::string>> out;
  for (const std::string& n : names) {
    std::ifstream in(calls_ + "/" + n, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    out.push_back(split_nul(text.str()));
  }
  return out;
}

std::vector<std::vector<std::string>> FakeCommand::wait_for_calls(size_t n) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto found = calls();
  while (found.size() < n && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    found = calls();
  }
  return found;
}

}  // namespace tarnwick::testing
