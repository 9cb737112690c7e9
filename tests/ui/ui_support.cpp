/*
 * Runs the main window's frame logic in-process against a fresh ImGui context, with no renderer.
 * UiTest points the profile-related environment variables into temporary folders, builds the
 * AppState through create_app, and steps it one frame at a time through update_frame. Free helpers
 * build job records that the test feeds in place of threads, and drain exports and scans with a 20
 * s deadline. Others drive a single panel with simulated pointer and key input, or start an Xvfb
 * server that is checked for key repeat. The helpers act on the current ImGui context, so the
 * fixture's constructor, or some other creator of a context, must run first.
 */
#include "ui/ui_support.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "desktop/app_paths.h"
#include "desktop/atomic_file.h"
#include "desktop/fs.h"
#include "ui/commands/commands_files.h"
#include "ui/frame/frame.h"
#include "ui/jobs/export_job.h"
#include "ui/jobs/move_job.h"
#include "ui/jobs/refresh_job.h"

namespace tarnwick::testing {

// The environment is set before any AppState exists, so create_app resolves its profile paths
// inside the `home` temp tree. XDG_CONFIG_HOME, SystemRoot and TRWK_PERFIL_TESTE are unset, so
// values from the machine running the tests cannot steer where it looks.
UiTest::UiTest() {
  appdata_ = home.dir("appdata");
  env.set("APPDATA", appdata_);
  env.set("HOME", home.dir("home"));
  env.set("XDG_DATA_HOME", home.dir("data"));
  env.set("XDG_CONFIG_HOME", std::nullopt);
  env.set("SystemRoot", std::nullopt);
  env.set("TRWK_PERFIL_TESTE", std::nullopt);
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // A null IniFilename stops ImGui from loading or saving an ini file, so window positions and
  // sizes from one test never reach the next.
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(kWindowWidth, kWindowHeight);
  // A fixed 60 fps step makes time-based behaviour, such as hover delays and double-click timing,
  // the same on every run regardless of how fast the machine is.
  io.DeltaTime = 1.0f / 60.0f;
  map_window_keys(io);
}

UiTest::~UiTest() {
  // An unfinished scan is waited for before the AppState is released, and the app goes before
  // DestroyContext, so it is torn down while the ImGui context it was built in still exists.
  if (app && app->analysis && !is_scan_done(*app->analysis)) wait_for_scan();
  app.reset();
  ImGui::DestroyContext();
}

AppState& UiTest::make_app(CommandLine line) {
  // Replaces any app built earlier in the same test.
  app = create_app(toolkit, std::move(line), std::nullopt);
  return *app;
}

void UiTest::frame() {
  // DisplaySize is set again each frame because draw_alone can enlarge it, and update_frame must
  // always see the standard window size.
  ImGui::GetIO().DisplaySize = ImVec2(kWindowWidth, kWindowHeight);
  ImGui::NewFrame();
  // Clearing the requests before update_frame leaves in toolkit.window only what this frame asked
  // for.
  toolkit.window = WindowRequests{};
  update_frame(*app, toolkit);
  ImGui::Render();
}

std::unique_ptr<RefreshJob> fed_refresh(Receiver<RefreshResult> receiver, RefreshRequest request,
                                        std::shared_ptr<ScanControl> control) {
  // The aliasing shared_ptr constructor points at control->cancel while sharing ownership of
  // `control`. The flag therefore lives as long as either holder, and raising it through the job
  // is raising the control's own flag.
  std::shared_ptr<std::atomic<bool>> cancel(control, &control->cancel);
  return std::make_unique<RefreshJob>(fed_job(std::move(receiver), std::move(cancel)), request, std::move(control));
}

std::unique_ptr<RecycleJob> fed_move(Receiver<RecycleProgress> receiver, std::vector<RecycleItem> items) {
  // A move record gets no cancel flag at all.
  return std::make_unique<RecycleJob>(fed_job(std::move(receiver), nullptr), std::move(items));
}

void finish_exports(AppState& state) {
  Toolkit toolkit;  // an export's step asks nothing of it
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Stops either when no ExportJob is left or when the deadline passes. The 1 ms sleep gives the
  // export threads time to post results between passes.
  while (state.jobs.find<ExportJob>() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A step returning false means the export has ended, and that job is dropped from the list.
    for (ExportJob* job : state.jobs.all<ExportJob>())
      if (!job->step(state, toolkit)) state.jobs.drop(*job);
  }
  EXPECT_FALSE(state.jobs.find<ExportJob>()) << "an export did not end within 20 s";
}

void UiTest::wait_for_scan() {
  // ASSERT in a helper returns only from this function, so a missing app or analysis leaves the
  // test running but marked failed.
  ASSERT_TRUE(app && app->analysis);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls every 2 ms until the scan ends or 20 s pass; the ASSERT after the loop is what reports a
  // timeout.
  while (!is_scan_done(*app->analysis) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(is_scan_done(*app->analysis));
}

void UiTest::write_profile_file(const std::string& name, const std::string& text) {
  // The profile folder is made first because no AppState has been built yet to create it.
  ASSERT_TRUE(create_folder_tree(profile()).ok());
  ASSERT_TRUE(write_file_atomically(join_path(profile(), name), text).ok());
}

OpenAnalysis open_tree(Tree tree, bool done) {
  OpenAnalysis analysis{make_shared_tree(std::move(tree)), std::make_shared<ScanControl>(),
                        std::chrono::steady_clock::now()};
  // Only the done flag is set. With false the analysis looks mid-scan until the test stores true
  // itself.
  analysis.control->done.store(done);
  return analysis;
}

void map_window_keys(ImGuiIO& io) {
  const std::pair<ImGuiKey, int> keys[] = {
      {ImGuiKey_Tab, GLFW_KEY_TAB},          {ImGuiKey_LeftArrow, GLFW_KEY_LEFT},    {ImGuiKey_RightArrow, GLFW_KEY_RIGHT},
      {ImGuiKey_UpArrow, GLFW_KEY_UP},       {ImGuiKey_DownArrow, GLFW_KEY_DOWN},    {ImGuiKey_Space, GLFW_KEY_SPACE},
      {ImGuiKey_Enter, GLFW_KEY_ENTER},      {ImGuiKey_Escape, GLFW_KEY_ESCAPE},     {ImGuiKey_Backspace, GLFW_KEY_BACKSPACE},
      {ImGuiKey_KeyPadEnter, GLFW_KEY_KP_ENTER}};
  // KeyMap is indexed by ImGuiKey, and each entry holds the GLFW code that input events use.
  for (const auto& [key, code] : keys) io.KeyMap[key] = code;
}

}  // namespace tarnwick::testing

namespace tarnwick::testing {

// The server writes its display number to its standard output once it
// takes connections.
// The server is kept from resetting when its last client goes: the check
// of its keys is a client, and a test connecting while the server resets
// would be refused.
VirtualDisplay::VirtualDisplay()
    : server_({"Xvfb", "-displayfd", "1", "-noreset", "-r", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}) {
  // A server that failed to start leaves name_ empty.
  if (!server_.started()) return;
  // -displayfd 1 makes Xvfb write its display number to stdout, so the first line read within 30 s
  // is that number.
  const std::string number = server_.read_line(std::chrono::seconds(30));
  // An empty line means no number arrived in time, and the name stays empty.
  if (number.empty()) return;
  // Any failure here, including a display that cannot be opened, is treated as repeating. A
  // message is printed and the name stays empty.
  if (!keys_never_repeat(":" + number)) {
    std::fprintf(stderr, "the virtual display :%s repeats held keys\n", number.c_str());
    return;
  }
  // The name is set only after every check has passed, so a non-empty name always means a usable,
  // non-repeating display.
  name_ = ":" + number;
}

CommandQueue draw_alone(ImVec2 size, ImVec2 mouse, bool down, const std::function<void(CommandQueue&)>& body) {
  ImGuiIO& io = ImGui::GetIO();
  // The display is kept at least the standard window size, so a body larger than that still fits.
  // The window itself spans exactly `size`.
  io.DisplaySize = ImVec2(std::max(size.x, kWindowWidth), std::max(size.y, kWindowHeight));
  io.MousePos = mouse;
  io.MouseDown[0] = down;
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("alone", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  // The padding override can be popped right after Begin, because Begin reads WindowPadding when
  // the window is set up.
  ImGui::PopStyleVar();
  CommandQueue queue;
  // The body queues its commands into a queue local to this frame, and the queue is returned by
  // value.
  body(queue);
  ImGui::End();
  ImGui::Render();
  return queue;
}

}  // namespace tarnwick::testing

// [SECTION] Driving one panel with the mouse and keys

#include <imgui_internal.h>

namespace tarnwick::testing {

void panel_frame(const PanelBody& body) {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(kWindowWidth, kWindowHeight);
  io.DeltaTime = 1.0f / 60.0f;
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  // The "##" prefix hides the label; find_window can still match the window by its full name.
  ImGui::Begin("##painel", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::PopStyleVar();
  body();
  ImGui::End();
  ImGui::Render();
}

// Three frames are needed. The first settles hover at `at` before the press, the second registers
// the press, and the third the release, which is when buttons report a click.
void click(ImVec2 at, const PanelBody& body, ImGuiMouseButton button) {
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = at;
  panel_frame(body);
  io.MouseDown[button] = true;
  panel_frame(body);
  io.MouseDown[button] = false;
  panel_frame(body);
}

void right_click(ImVec2 at, const PanelBody& body) { click(at, body, ImGuiMouseButton_Right); }

void double_click(ImVec2 at, const PanelBody& body) {
  ImGuiIO& io = ImGui::GetIO();
  // First let an earlier click age past the double-click time.
  for (float waited = 0; waited <= io.MouseDoubleClickTime; waited += 1.0f / 60.0f) panel_frame(body);
  click(at, body);
  // The second press comes only one frame after the first click's release, well within the
  // double-click time, so ImGui reports a double click on this frame.
  io.MouseDown[0] = true;
  panel_frame(body);
  io.MouseDown[0] = false;
  panel_frame(body);
}

void hold_modifiers(bool ctrl, bool shift) {
  ImGuiIO& io = ImGui::GetIO();
  // The modifiers stay set across every following frame until this is called again, so a test must
  // clear them itself.
  io.KeyCtrl = ctrl;
  io.KeyShift = shift;
}

void type_text(const char* text, const PanelBody& body) {
  // The characters are queued in the IO and consumed by the next NewFrame, inside panel_frame.
  ImGui::GetIO().AddInputCharactersUTF8(text);
  panel_frame(body);
}

ImGuiWindow* find_window(std::string_view part) {
  // A linear search in the order of the context's window list. The first window whose name
  // contains `part` is returned, so a part that matches a parent also matches that parent's child
  // windows.
  for (ImGuiWindow* window : GImGui->Windows)
    if (std::string_view(window->Name).find(part) != std::string_view::npos) return window;
  return nullptr;
}

}  // namespace tarnwick::testing

// Last: Xlib defines macros such as Status and None.
#include <X11/Xlib.h>

namespace tarnwick::testing {
bool keys_never_repeat(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  // A display that cannot be opened counts as not safe from repeat.
  if (!d) return false;
  XKeyboardState state{};
  XGetKeyboardControl(d, &state);
  // XKeyboardState is filled by value, so it stays readable after the connection is closed.
  XCloseDisplay(d);
  return state.global_auto_repeat == AutoRepeatModeOff;
}

}  // namespace tarnwick::testing
