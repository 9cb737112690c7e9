// The desktop's file chooser as a user sees it on the screen, for the tests
// of the real window (real_window.h): the middle of its button for a
// response and its window, read on the GUI thread by a timer of the
// toolkit's loop, which the chooser runs while it is up. It also tells
// when a question of the chooser (a message dialog over it) is up.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarnwick::testing {

class RealWindow;

class ChooserOnScreen {
 public:
  using Ms = std::chrono::milliseconds;
  struct Place {
    int x = 0, y = 0;
    unsigned long window = 0;  // the chooser's X window
    std::string folder;        // the folder it shows; empty on its list of recent files
  };
  // `response`: the GtkResponseType whose button is looked for, and the
  // answer given to a chooser still up when this is destroyed.
  explicit ChooserOnScreen(int response);
  // A chooser still up (a failed test) is answered, so that the window can
  // close; the wait for it is bounded.
  ~ChooserOnScreen();
  ChooserOnScreen(const ChooserOnScreen&) = delete;
  ChooserOnScreen& operator=(const ChooserOnScreen&) = delete;

  // Waits until a chooser shows the button.
  std::optional<Place> wait(Ms limit);
  // Whether a chooser is still seen up within `limit` from now (its timer
  // runs only while one is).
  bool still_up(Ms limit);
  // Once the chooser has gone: the next one is another.
  void forget();
  // Waits until a message dialog (a question of the chooser) is seen up, or
  // (`up` false) is no longer seen; false after `limit`.
  bool question(bool up, Ms limit);
  // Waits until the chooser's window has the keyboard (its toolkit has
  // taken the focus in, so keys sent from now on reach it); false after
  // `limit`.
  bool has_keyboard(Ms limit);
  // Waits until the chooser's location entry (shown once a path is typed)
  // holds exactly `text` and then `completed`, the part the chooser added
  // to what was typed, which alone is selected (the next key would replace
  // it); false after `limit`.
  bool entry_holds(const std::string& text, Ms limit, const std::string& completed = "");
  // What the location entry held at the last look and the part of it
  // selected, for a failure's message.
  std::string entry();
  // The control of the chooser that has the keyboard, as its accessible
  // object names it to the bus, or by the first label it holds when that
  // has no name: "role:name" ("list item:Home"); empty when none.
  std::string focus();
  // How many rows the chooser's list of places has had taken out: the
  // toolkit makes its rows anew now and then (a first chooser of a process
  // a few seconds after it came up), which leaves a keyboard that was on
  // one of them on nothing.
  uint64_t places_remade();
  // Waits until the control that has the keyboard, as focus() names it,
  // is one that `wanted` accepts; false after `limit`.
  bool focus_is(const std::function<bool(const std::string&)>& wanted, Ms limit);
  // Types `path` into the chooser from `window`'s keyboard once the chooser
  // has it, until its location entry holds exactly `path` and the
  // completion `completed` (see entry_holds): a key lost while the entry
  // came up, or a completion that landed between keys, is typed over (all
  // of it selected first), at most `attempts` times. The pointer is moved
  // out of the chooser's way first. False when it never held it; every wait
  // is bounded by `limit`.
  bool type_path(RealWindow& window, const std::string& path, const std::string& completed = "", int attempts = 3,
                 Ms limit = Ms(20000));

  struct Shared;  // what the timer and the test share

 private:
  std::shared_ptr<Shared> shared_;
  unsigned source_ = 0;
};

// Lets go of the font configuration that a chooser's toolkit loaded
// (fontconfig keeps it for the life of the process, in a form the leak
// checker takes for lost), once `window` (a std::unique_ptr of the real
// window) has been closed by this. Declared before the test's first
// chooser, it runs last.
void release_chooser_fonts();
template <class WindowPointer>
class CloseThenReleaseFonts {
 public:
  explicit CloseThenReleaseFonts(WindowPointer& window) : window_(window) {}
  ~CloseThenReleaseFonts() {
    window_.reset();
    release_chooser_fonts();
  }
  CloseThenReleaseFonts(const CloseThenReleaseFonts&) = delete;
  CloseThenReleaseFonts& operator=(const CloseThenReleaseFonts&) = delete;

 private:
  WindowPointer& window_;
};

}  // namespace tarnwick::testing
