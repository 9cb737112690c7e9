// A screen reader's view of the program, for the tests: the client
// accessibility_client.py (pyatspi, independent of the program) on a
// session bus of its own. The window under test is
// pointed at that bus (RealWindow::Options::session_bus) and put on its
// accessibility bus; the test asks the client what a screen reader finds
// there, has it act, and reads the events it saw.
//
// Every request waits for its answer at most a limit; a failed request
// answers nothing and adds a test failure naming it.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/temp_tree.h"

namespace tarnwick::testing {

// An object as the client sees it.
struct SeenObject {
  std::string role;  // AT-SPI's: "push button", "tree item", ...
  std::string name;
  std::vector<std::string> states;          // "enabled", "focused", ...
  int x = 0, y = 0, width = 0, height = 0;  // on the screen
  std::vector<std::string> actions;
  bool has(std::string_view state) const;
};

struct SeenEvent {
  std::string type;        // "object:state-changed:focused", ...
  std::string role, name;  // of its source
  int detail1 = 0;
  std::string data;  // a child as "role:name", or a new name
};

class AccessibilityClient {
 public:
  using Ms = std::chrono::milliseconds;

  // The client that every window of a test program goes on: started at
  // first use, ended with the program. The process's accessibility keeps
  // the session bus it first reached (its D-Bus library reads the address
  // once), so a window started after that bus went would find none: no
  // test ends the bus that the next one needs.
  static AccessibilityClient& shared();

  AccessibilityClient();
  ~AccessibilityClient();
  AccessibilityClient(const AccessibilityClient&) = delete;
  AccessibilityClient& operator=(const AccessibilityClient&) = delete;
  // Empty when the client runs and listens; otherwise what went wrong.
  const std::string& failure() const { return failure_; }
  bool ok() const { return failure_.empty(); }
  // The address of its session bus.
  const std::string& bus() const { return bus_; }

  // The application's objects with `role` named `name`, waiting up to
  // `limit` for one.
  std::vector<SeenObject> find(std::string_view role, std::string_view name, Ms limit = Ms(0));
  // The same for names that begin with `prefix`.
  std::vector<SeenObject> find_prefix(std::string_view role, std::string_view prefix, Ms limit = Ms(0));
  // The first one, or an object with an empty role when there is none.
  SeenObject one(std::string_view role, std::string_view name, Ms limit = Ms(0));
  // Asks for the first such object's action ("click"); true when the bridge
  // said it was done (it says so whatever the program does with it).
  bool act(std::string_view role, std::string_view name);
  // Sets the value of the first such object (a number field); true when
  // the bridge took it (the program clamps it to its range).
  bool set_value(std::string_view role, std::string_view name, double value);
  // The events seen since the last call.
  std::vector<SeenEvent> events();
  // The objects that hold the keyboard focus.
  std::vector<SeenObject> focused();
  // The application's own children, as "role:name".
  std::vector<std::string> children();
  // The rows and columns the table interface of the first object with
  // `role` and `name` counts; (-1, -1) when there is none.
  std::pair<int, int> table_size(std::string_view role, std::string_view name);
  // Where each child of the first table with `role` and `name` that holds a
  // cell's place is, as a client finds it in three ways.
  struct CellPlace {
    int asked = -1;      // the index it was asked for at
    int index = -1;      // the index it says it is at
    int row_at = -1;     // the table's row at that index (-1: the headers)
    int column_at = -1;  // and its column
    int row = -1;        // the cell's own row (-1: a header)
    int column = -1;     // and column
    int index_at = -1;   // the table's index of that row and column
  };
  std::vector<CellPlace> cells(std::string_view role, std::string_view name);
  // The children of the first object with `role` and `name`, as a client
  // counts and reads them: each one's role ("" where there is no object)
  // and the index it says it is at.
  std::vector<std::pair<std::string, int>> items(std::string_view role, std::string_view name);
  // The object attributes ("level:2", ...) of the first object with `role`
  // whose name begins with `prefix`, waiting up to `limit` for one; none
  // when there is none.
  std::vector<std::string> attributes(std::string_view role, std::string_view prefix, Ms limit = Ms(0));
  // The keys a keystroke listener heard since the last call, as
  // "press:Return" or "release:Return".
  std::vector<std::string> keys();

 private:
  std::vector<std::vector<std::string>> request(const std::vector<std::string>& fields, Ms limit);

  TempTree runtime_;  // the bus's runtime and home folders
  std::string failure_;
  std::string bus_;
  std::unique_ptr<BackgroundProgram> bus_daemon_;
  std::unique_ptr<BackgroundProgram> client_;
};

}  // namespace tarnwick::testing
