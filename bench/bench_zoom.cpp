// The frames of a zoom step in the real window: the shell on the display of
// DISPLAY (run it under `xvfb-run -a -s "-r -screen 0 1600x1000x24"`), a
// finished analysis of 100,000 nodes in the Detalhes view, and Ctrl+= or
// Ctrl+- pressed through the frame's key list, as the keyboard delivers it.
//
// A step's frames run from the one that takes the press to the one that
// draws with the new fonts; the window is kept drawing meanwhile, as a moving
// mouse would keep it, so the frames that run beside the background
// rasterising are measured too. Each frame is timed by the shell from the
// end of its wait for events to its buffer swap: the fonts' work between
// frames (putting a new atlas in force, uploading its texture) included.
//
// 20 steps up and 20 down cover the whole range (0 → -6 → 10 → -4 → 0).
// Prints, per direction, the median and the maximum over the steps of each
// step's longest frame (zoom_step_ms_*), and of the time from the press to
// the first frame at the new zoom (zoom_ready_ms_*); the frame that puts the
// new fonts in force (install_frame_ms_*); and, for where the time goes,
// what rasterising all the fonts at once costs at 0.6, 1 and 2.5 (the
// median of 5, font_build_ms_*: the work that now runs in the background).
#include <GLFW/glfw3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "ui/frame/app.h"
#include "ui/frame/frame.h"
#include "ui/shell/fonts.h"
#include "ui/shell/shell.h"
#include "ui/state/app_state.h"

using namespace tarnwick;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Step {
  int delta = 0;
  double longest_frame_ms = 0;
  double install_frame_ms = 0;  // the first frame at the new zoom
  double ready_ms = 0;
};

class ZoomBench : public ShellApp {
 public:
  ZoomBench(std::unique_ptr<AppState> state, std::vector<Step>& steps, std::vector<double>& idle)
      : state_(std::move(state)), steps_(steps), idle_(idle) {}

  // The shell's frame timer: the frame just swapped took `d`.
  void frame_took(Clock::duration d) {
    if (in_step_) {
      steps_[next_ - 1].longest_frame_ms = std::max(steps_[next_ - 1].longest_frame_ms, ms(d));
      if (step_done_) {
        steps_[next_ - 1].install_frame_ms = ms(d);
        steps_[next_ - 1].ready_ms = ms(Clock::now() - pressed_at_);
        in_step_ = false;
        settle_ = 5;
      }
    } else if (settled_) {
      idle_.push_back(ms(d));
    }
  }

  void update(Toolkit& toolkit) override {
    if (in_step_) {
      step_done_ = ui_zoom() == zoom_of_steps(target_);
    } else if (settle_ > 0) {
      --settle_;
    } else if (state_->analysis && is_scan_done(*state_->analysis)) {
      settled_ = true;
      if (next_ == steps_.size()) {
        toolkit.window.close = true;
      } else {
        const int delta = steps_[next_++].delta;
        toolkit.keys.push_back({delta > 0 ? GLFW_KEY_EQUAL : GLFW_KEY_MINUS, GLFW_MOD_CONTROL, false});
        target_ = toolkit.zoom_steps + delta;
        pressed_at_ = Clock::now();
        in_step_ = true;
        step_done_ = false;
      }
    }
    update_frame(*state_, toolkit);
    toolkit.window.request_repaint(std::chrono::milliseconds(0));  // keep drawing
  }

 private:
  std::unique_ptr<AppState> state_;
  std::vector<Step>& steps_;
  std::vector<double>& idle_;
  size_t next_ = 0;
  int target_ = 0;
  bool in_step_ = false, step_done_ = false, settled_ = false;
  int settle_ = 10;
  Clock::time_point pressed_at_;
};

}  // namespace

int main() {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "bench_zoom needs a display: run it under xvfb-run\n");
    return 2;
  }
  char profile[] = "/tmp/tarnwick-bench-XXXXXX";
  if (!mkdtemp(profile)) return 1;
  setenv("APPDATA", profile, 1);

  std::vector<Step> steps;
  for (int i = 0; i < 6; ++i) steps.push_back({-1});
  for (int i = 0; i < 16; ++i) steps.push_back({+1});
  for (int i = 0; i < 14; ++i) steps.push_back({-1});
  for (int i = 0; i < 4; ++i) steps.push_back({+1});
  std::vector<double> idle;
  double build_ms[3] = {};

  ZoomBench* bench = nullptr;
  WindowOptions options = main_window_options(CommandLine{});
  options.background = true;  // no waiting for the display between frames
  options.frame_timer = [&](Clock::duration d) {
    if (bench) bench->frame_took(d);
  };
  auto ran = run_native(options, [&](Toolkit& toolkit) -> std::unique_ptr<ShellApp> {
    std::unique_ptr<AppState> state = create_app(toolkit, CommandLine{}, std::nullopt);
    const float zooms[3] = {kMinZoom, 1.0f, kMaxZoom};
    for (int z = 0; z < 3; ++z) {
      std::vector<double> runs;
      for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        build_font_atlas(zooms[z]);
        runs.push_back(ms(Clock::now() - start));
      }
      build_ms[z] = median(runs);
    }
    build_font_atlas(1.0f);
    state->show_first_steps = false;
    state->analysis = wrap_loaded_tree(bench::build_synthetic_tree(100000));
    state->roots = {"/dados"};
    auto app = std::make_unique<ZoomBench>(std::move(state), steps, idle);
    bench = app.get();
    return app;
  });
  bench = nullptr;
  std::filesystem::remove_all(profile);
  if (!ran) {
    std::fprintf(stderr, "%s\n", ran.error().c_str());
    return 1;
  }

  std::vector<double> up_frame, down_frame, up_ready, down_ready, installs;
  for (const Step& s : steps) {
    (s.delta > 0 ? up_frame : down_frame).push_back(s.longest_frame_ms);
    (s.delta > 0 ? up_ready : down_ready).push_back(s.ready_ms);
    installs.push_back(s.install_frame_ms);
  }
  auto top = [](const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); };
  std::printf(
      "steps_up=%zu steps_down=%zu idle_frame_ms_median=%.1f idle_frame_ms_max=%.1f zoom_step_ms_up_median=%.1f "
      "zoom_step_ms_up_max=%.1f "
      "zoom_step_ms_down_median=%.1f zoom_step_ms_down_max=%.1f zoom_ready_ms_up_median=%.1f "
      "zoom_ready_ms_up_max=%.1f zoom_ready_ms_down_median=%.1f zoom_ready_ms_down_max=%.1f "
      "install_frame_ms_median=%.1f install_frame_ms_max=%.1f font_build_ms_0.6=%.1f font_build_ms_1.0=%.1f "
      "font_build_ms_2.5=%.1f\n",
      up_frame.size(), down_frame.size(), median(idle), top(idle), median(up_frame), top(up_frame), median(down_frame),
      top(down_frame), median(up_ready), top(up_ready), median(down_ready), top(down_ready), median(installs),
      top(installs), build_ms[0], build_ms[1], build_ms[2]);
  return 0;
}
