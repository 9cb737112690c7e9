/*
 * Test fixture that runs a real window on the shared accessibility client's bus and listens to it
 * through a screen reader. start or start_under_reader must come first, because they create the
 * window and reader that analyse, quiet_reader and TearDown use.
 */
#include "support/by_ear.h"

#include <thread>

#include "support/chooser_on_screen.h"
#include "ui/state/analysis.h"

namespace tarnwick::testing {

void ByEarTest::SetUp() { ASSERT_TRUE(client_.ok()) << client_.failure(); }

// The reader goes before the window, and then the chooser fonts are released.
void ByEarTest::TearDown() {
  reader_.reset();
  window_.reset();
  release_chooser_fonts();
}

void ByEarTest::start(CommandLine line) {
  RealWindow::Options options;
  options.session_bus = client_.bus();
  options.line = std::move(line);
  window_ = std::make_unique<RealWindow>(scratch_, options);
  ASSERT_TRUE(window_->ok()) << window_->failure();
  const std::string title = *window_->read<std::string>([](AppState& s, Toolkit&) { return s.last_title; });
  // Waits up to 20 s for the client to see a frame with the window's last title, so the reader
  // starts only once the window is on the bus.
  ASSERT_FALSE(client_.find("frame", title, Ms(20000)).empty()) << "no frame named " << title;
  reader_ = std::make_unique<ScreenReader>(client_.bus(), window_->display());
  ASSERT_TRUE(reader_->ok()) << reader_->failure();
}

void ByEarTest::start_under_reader(CommandLine line) {
  RealWindow::Options options;
  options.session_bus = client_.bus();
  options.line = std::move(line);
  // The reader is created in the before_window hook with the window's display, so it is already
  // listening when the window appears.
  options.before_window = [&](const std::string& display) {
    reader_ = std::make_unique<ScreenReader>(client_.bus(), display);
  };
  window_ = std::make_unique<RealWindow>(scratch_, options);
  ASSERT_TRUE(window_->ok()) << window_->failure();
  ASSERT_TRUE(reader_ && reader_->ok()) << (reader_ ? reader_->failure() : "no reader");
}

void ByEarTest::analyse(const std::string& rel) {
  ASSERT_TRUE(window_->on_gui([&](AppState& s, Toolkit& t) {
    s.show_first_steps = false;
    start_analysis_of_path(s, t.repaint, files_.path(rel));
  }));
  ASSERT_TRUE(window_->wait_for_scan());
  ASSERT_TRUE(window_->settle());
}

void ByEarTest::quiet_reader(size_t from, size_t at_least) {
  // The deadline is twice kSay plus one second per expected item. The loop polls the reader's mark
  // every 250 ms and returns early once at least at_least items past `from` are heard and nothing
  // new has come for 3 s. If the deadline passes first, it returns without any failure.
  const auto until = std::chrono::steady_clock::now() + 2 * kSay + Ms(1000) * static_cast<int64_t>(at_least);
  auto heard = std::chrono::steady_clock::now();
  for (size_t seen = reader_->mark(); std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(Ms(250));
    const auto now = std::chrono::steady_clock::now();
    if (reader_->mark() != seen) {
      seen = reader_->mark();
      heard = now;
    } else if (seen >= from + at_least && now - heard >= Ms(3000)) {
      return;
    }
  }
}

}  // namespace tarnwick::testing
