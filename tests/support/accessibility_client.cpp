/*
 * Drives a Python accessibility client over a line protocol, so tests can see the program as a
 * screen reader does. The constructor starts a private dbus-daemon, takes the bus address it
 * prints, then starts the client on that bus and waits for its ready line. Every query goes
 * through request: the fields are joined by tabs into one line, and the client answers with a
 * count line followed by that many tab-separated rows. The public methods turn those rows into
 * SeenObject, SeenEvent or plain strings, dropping rows too short to read. A failure at start
 * leaves bus_ empty and failure_ set, so each later request adds a test failure and answers
 * nothing.
 */
#include "support/accessibility_client.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarnwick::testing {
namespace {

using Ms = std::chrono::milliseconds;

// Splits at every separator and keeps empty pieces: "a,,b" gives {"a", "", "b"}, and an empty text
// gives one empty piece, never none.
std::vector<std::string> split(std::string_view text, char by) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(by, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Formats the wait sent to the client in seconds: 1500 ms gives "1.500000".
std::string seconds(Ms limit) { return std::to_string(static_cast<double>(limit.count()) / 1000.0); }

// Reads a row of role, name, states, bounds and actions. A row of fewer than five fields gives a
// default object, and its empty role is what one() uses to mean "none".
SeenObject object_of(const std::vector<std::string>& f) {
  SeenObject o;
  if (f.size() < 5) return o;
  o.role = f[0];
  o.name = f[1];
  // Checked for empty first, because split of "" would yield a single empty state.
  if (!f[2].empty()) o.states = split(f[2], ',');
  const std::vector<std::string> e = split(f[3], ',');
  // Bounds are set only when there are exactly four comma-separated numbers, as in "10,20,300,40";
  // otherwise they stay 0.
  if (e.size() == 4)
    o.x = std::stoi(e[0]), o.y = std::stoi(e[1]), o.width = std::stoi(e[2]), o.height = std::stoi(e[3]);
  if (!f[4].empty()) o.actions = split(f[4], ',');
  return o;
}

}  // namespace

bool SeenObject::has(std::string_view state) const {
  return std::find(states.begin(), states.end(), state) != states.end();
}

AccessibilityClient::AccessibilityClient() {
  // The session bus, as dbus-run-session starts one, but a child of the
  // test's own: it dies with the test, and the accessibility bus and
  // registry it starts on demand go with it. They get no display to
  // announce themselves on, and a runtime folder of their own for their
  // sockets, so that runs side by side never meet.
  const std::vector<EnvChange> env{{"DISPLAY", std::nullopt},
                                   {"WAYLAND_DISPLAY", std::nullopt},
                                   {"XDG_RUNTIME_DIR", runtime_.dir("runtime")},
                                   {"HOME", runtime_.dir("home")},
                                   {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                                   {"AT_SPI_BUS_ADDRESS", std::nullopt},
                                   {"NO_AT_BRIDGE", std::nullopt},
                                   {"PYTHONDONTWRITEBYTECODE", "1"}};
  bus_daemon_ = std::make_unique<BackgroundProgram>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, env);
  // Only a started daemon is asked for its address. With --print-address=1 the first line it
  // writes is the bus address, read within 30 s.
  if (bus_daemon_->started()) bus_ = bus_daemon_->read_line(Ms(30000));
  if (bus_.empty()) {
    failure_ = "no session bus: " + bus_daemon_->errors();
    return;
  }
  // The client gets the same isolated environment plus the new bus address, so it joins this bus
  // and no other.
  std::vector<EnvChange> client_env = env;
  client_env.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus_);
  const std::string script = std::string(TARNWICK_TEST_SUPPORT) + "/accessibility_client.py";
  client_ = std::make_unique<BackgroundProgram>(std::vector<std::string>{"/usr/bin/python3", script}, client_env, true);
  // The client signals readiness with the line "pronto"; any other line, or none within 30 s,
  // counts as failure.
  if (!client_->started() || client_->read_line(Ms(30000)) != "pronto") {
    failure_ = "the accessibility client is not listening: " + client_->errors();
    // Clearing the address also makes bus() empty, so no window is pointed at a bus whose client
    // is not listening.
    bus_.clear();
  }
}

// Built on the first call and destroyed at program exit, so every test in the program shares one
// bus and one client.
AccessibilityClient& AccessibilityClient::shared() {
  static AccessibilityClient client;
  return client;
}

// The client is released before the bus daemon it talks over.
AccessibilityClient::~AccessibilityClient() {
  client_.reset();
  bus_daemon_.reset();
}

// An empty result also stands for a failed request, which has already added a test failure naming
// the request line.
std::vector<std::vector<std::string>> AccessibilityClient::request(const std::vector<std::string>& fields, Ms limit) {
  std::vector<std::vector<std::string>> rows;
  std::string line;
  for (const std::string& f : fields) line += (line.empty() ? "" : "\t") + f;
  if (!ok() || !client_->write_line(line)) {
    ADD_FAILURE() << "no accessibility client for: " << line;
    return rows;
  }
  // Waits 30 s beyond the limit, so a client that itself waits up to that limit still has time to
  // answer.
  const std::string count = client_->read_line(limit + Ms(30000));
  // A line starting with "erro" is the client's error report; any other line with a non-digit is
  // not a count either.
  if (count.empty() || count.rfind("erro", 0) == 0 || !std::all_of(count.begin(), count.end(), ::isdigit)) {
    ADD_FAILURE() << "the accessibility client failed at: " << line << ": " << count << client_->errors();
    return rows;
  }
  // Each row line gets its own 30 s wait and is split on tabs.
  for (int i = std::stoi(count); i > 0; --i) rows.push_back(split(client_->read_line(Ms(30000)), '\t'));
  return rows;
}

std::vector<SeenObject> AccessibilityClient::find(std::string_view role, std::string_view name, Ms limit) {
  std::vector<SeenObject> out;
  for (const auto& row : request({"find", std::string(role), std::string(name), seconds(limit)}, limit))
    out.push_back(object_of(row));
  return out;
}

std::vector<SeenObject> AccessibilityClient::find_prefix(std::string_view role, std::string_view prefix, Ms limit) {
  std::vector<SeenObject> out;
  for (const auto& row : request({"prefix", std::string(role), std::string(prefix), seconds(limit)}, limit))
    out.push_back(object_of(row));
  return out;
}

SeenObject AccessibilityClient::one(std::string_view role, std::string_view name, Ms limit) {
  std::vector<SeenObject> found = find(role, name, limit);
  return found.empty() ? SeenObject{} : found.front();
}

// A limit of 0 still gives the client 30 s to answer. Success needs exactly one row whose first
// field is "sim".
bool AccessibilityClient::act(std::string_view role, std::string_view name) {
  const auto rows = request({"do", std::string(role), std::string(name)}, Ms(0));
  return rows.size() == 1 && !rows[0].empty() && rows[0][0] == "sim";
}

bool AccessibilityClient::set_value(std::string_view role, std::string_view name, double value) {
  // The value travels as std::to_string text, so 2.5 is sent as "2.500000".
  const auto rows = request({"set", std::string(role), std::string(name), std::to_string(value)}, Ms(0));
  return rows.size() == 1 && !rows[0].empty() && rows[0][0] == "sim";
}

std::vector<SeenEvent> AccessibilityClient::events() {
  std::vector<SeenEvent> out;
  for (const auto& f : request({"events"}, Ms(0))) {
    // Rows of fewer than five fields are skipped, and detail1 reads as 0 when its field is not a
    // number (atoi).
    if (f.size() < 5) continue;
    out.push_back({f[0], f[1], f[2], std::atoi(f[3].c_str()), f[4]});
  }
  return out;
}

std::vector<SeenObject> AccessibilityClient::focused() {
  std::vector<SeenObject> out;
  for (const auto& row : request({"focused"}, Ms(0))) out.push_back(object_of(row));
  return out;
}

std::vector<std::string> AccessibilityClient::children() {
  std::vector<std::string> out;
  for (const auto& f : request({"children"}, Ms(0)))
    if (f.size() >= 2) out.push_back(f[0] + ":" + f[1]);
  return out;
}

std::pair<int, int> AccessibilityClient::table_size(std::string_view role, std::string_view name) {
  const auto rows = request({"table", std::string(role), std::string(name)}, Ms(0));
  // Anything other than a single row of at least two fields means there is no such table.
  if (rows.size() != 1 || rows[0].size() < 2) return {-1, -1};
  return {std::atoi(rows[0][0].c_str()), std::atoi(rows[0][1].c_str())};
}

std::vector<AccessibilityClient::CellPlace> AccessibilityClient::cells(std::string_view role, std::string_view name) {
  std::vector<CellPlace> out;
  // Rows of fewer than seven fields are dropped; the seven numbers fill CellPlace in declaration
  // order.
  for (const auto& f : request({"cells", std::string(role), std::string(name)}, Ms(0)))
    if (f.size() >= 7)
      out.push_back({std::atoi(f[0].c_str()), std::atoi(f[1].c_str()), std::atoi(f[2].c_str()), std::atoi(f[3].c_str()),
                     std::atoi(f[4].c_str()), std::atoi(f[5].c_str()), std::atoi(f[6].c_str())});
  return out;
}

std::vector<std::pair<std::string, int>> AccessibilityClient::items(std::string_view role, std::string_view name) {
  std::vector<std::pair<std::string, int>> out;
  for (const auto& f : request({"items", std::string(role), std::string(name)}, Ms(0)))
    if (f.size() >= 2) out.emplace_back(f[0], std::atoi(f[1].c_str()));
  return out;
}

std::vector<std::string> AccessibilityClient::attributes(std::string_view role, std::string_view prefix, Ms limit) {
  std::vector<std::string> out;
  for (const auto& f : request({"attributes", std::string(role), std::string(prefix), seconds(limit)}, limit))
    if (f.size() >= 2) out.push_back(f[0] + ":" + f[1]);
  return out;
}

std::vector<std::string> AccessibilityClient::keys() {
  std::vector<std::string> out;
  for (const auto& f : request({"keys"}, Ms(0)))
    if (f.size() >= 2) out.push_back(f[0] + ":" + f[1]);
  return out;
}

}  // namespace tarnwick::testing
