// The desktop's file chooser itself, in a child process each (the toolkit
// starts once per process): without a display, and in a virtual display
// answered from a timer as a user would, over the real main window.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <fstream>
#include <functional>

#include "atomic_file.h"
#include "fonts.h"
#include "native_window.h"
#include "png_codec.h"
#include "shell.h"
#include "ui_support.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <imgui.h>

namespace tarnwick {
namespace {

using testing::VirtualDisplay;

// Runs `body` in a child process whose standard error goes to `err_file`;
// what the child reports goes to `log_file`. Returns its exit status.
int in_child(const std::string& err_file, const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) ::dup2(fd, 2);
    _exit(body());
  }
  int status = -1;
  if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The process's decimal point and messages as the program found them.
bool locale_untouched() {
  return std::string(std::setlocale(LC_NUMERIC, nullptr)) == "C" &&
         std::string(std::setlocale(LC_MONETARY, nullptr)) == "C" &&
         std::string(std::setlocale(LC_TIME, nullptr)) == "C";
}

// The visible file chooser, or null.
GtkWidget* visible_chooser() {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
      found = GTK_WIDGET(w->data);
  g_list_free(windows);
  return found;
}

// What the timer does with the chooser once it is on screen.
struct Answer {
  std::function<void(GtkWidget*)> act;
  int response = GTK_RESPONSE_CANCEL;
  bool answered = false;
};
gboolean answer_chooser(gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  GtkWidget* chooser = visible_chooser();
  if (!chooser) return G_SOURCE_CONTINUE;
  if (answer->act) answer->act(chooser);
  answer->answered = true;
  gtk_dialog_response(GTK_DIALOG(chooser), answer->response);
  return G_SOURCE_REMOVE;
}

class FileDialogsTest : public testing::UiTest {
 protected:
  std::string err_file = home.path("erro.txt");
  std::string stderr_text() const {
    auto text = read_whole_file(err_file, 1 << 20);
    return text ? *text : "(sem arquivo)";
  }
};

TEST_F(FileDialogsTest, WithoutADisplayTheChooserIsUnavailableAndTheLocaleStays) {
  const int status = in_child(err_file, [] {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("LC_ALL", "C.UTF-8", 1);
    auto dialogs = make_file_dialogs(nullptr);
    if (dialogs->open_file("Carregar análise", {{"Análise do Tarnwick", {"*.trwk"}}}).status !=
        DialogStatus::Unavailable)
      return 1;
    if (!locale_untouched()) return 2;
    // A second dialog does not try again, and says the same.
    return dialogs->save_file("x", "y", {}).status == DialogStatus::Unavailable ? 0 : 3;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stderr_text(), "");
}

TEST_F(FileDialogsTest, RealDialogsAnsweredLikeAUser) {
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  const std::string folder = home.dir("pasta-\xE9");  // not UTF-8
  const int status = in_child(err_file, [&] {
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    auto dialogs = make_file_dialogs(nullptr);
    Answer cancel;
    g_timeout_add(200, answer_chooser, &cancel);
    if (dialogs->open_file("Importar caminhos", {{"Lista de caminhos", {"*.txt", "*.csv"}}}).status !=
        DialogStatus::Cancelled)
      return 1;
    if (!cancel.answered) return 2;
    if (!locale_untouched()) return 3;
    // A name typed without the extension comes back as typed, in a folder
    // whose name is not UTF-8.
    Answer save;
    save.response = GTK_RESPONSE_ACCEPT;
    save.act = [&](GtkWidget* chooser) {
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), "minha análise");
    };
    g_timeout_add(200, answer_chooser, &save);
    const DialogAnswer saved = dialogs->save_file("Salvar a análise", "analise.trwk", {{"trwk", {"*.trwk"}}});
    if (saved.status != DialogStatus::Chosen) return 4;
    if (saved.path != folder + "/minha análise") return 5;
    // The chooser is gone from the screen.
    return visible_chooser() ? 6 : 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stderr_text(), "") << "the toolkit's messages are dropped";
}

// The main window, a chooser opened from its third frame and answered after
// a picture of the screen was taken, and a key sent to the main window while
// the chooser was up.
struct ChooserOutcome {
  DialogStatus status = DialogStatus::Chosen;
  bool dialog_done = false;
  bool keys_after_dialog = false;
  bool transient_for_main = false;
  bool picture_written = false;
};

class ChooserOverWindow : public ShellApp {
 public:
  ChooserOverWindow(std::string picture, ChooserOutcome& outcome) : picture_(std::move(picture)), out_(outcome) {}
  void update(Toolkit& toolkit) override {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("principal", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::TextUnformatted("Janela principal do Tarnwick");
    ImGui::End();
    for (const auto& key : toolkit.keys) out_.keys_after_dialog |= out_.dialog_done && key.key == GLFW_KEY_F5;
    if (++frame_ == 3) {
      GLFWwindow* window = glfwGetCurrentContext();
      main_window_ = glfwGetX11Window(window);
      answer_.act = [this](GtkWidget* chooser) { look_and_press_f5(chooser); };
      g_timeout_add(800, answer_chooser, &answer_);
      out_.status = toolkit.file_dialogs->save_file("Salvar a análise", "analise.trwk", {{"trwk", {"*.trwk"}}}).status;
      out_.dialog_done = true;
    }
    if (frame_ == 8) toolkit.window.close = true;
    toolkit.window.request_repaint(std::chrono::milliseconds(0));
  }

 private:
  void look_and_press_f5(GtkWidget* chooser) {
    Display* d = gdk_x11_display_get_xdisplay(gtk_widget_get_display(chooser));
    Window parent = 0;
    if (XGetTransientForHint(d, gdk_x11_window_get_xid(gtk_widget_get_window(chooser)), &parent))
      out_.transient_for_main = parent == main_window_;
    // A user pressing F5 in the main window while the chooser is up.
    XEvent ev{};
    ev.xkey.type = KeyPress;
    ev.xkey.display = d;
    ev.xkey.window = main_window_;
    ev.xkey.root = DefaultRootWindow(d);
    ev.xkey.keycode = XKeysymToKeycode(d, XK_F5);
    ev.xkey.same_screen = True;
    XSendEvent(d, main_window_, True, KeyPressMask, &ev);
    XSync(d, False);
    // The whole screen, the chooser over the window.
    XImage* shot = XGetImage(d, DefaultRootWindow(d), 0, 0, 1280, 1024, AllPlanes, ZPixmap);
    if (!shot) return;
    RgbaImage image;
    image.width = 1280;
    image.height = 1024;
    image.pixels.resize(1280u * 1024u * 4u);
    for (int y = 0; y < 1024; ++y)
      for (int x = 0; x < 1280; ++x) {
        const unsigned long p = XGetPixel(shot, x, y);
        uint8_t* out = &image.pixels[(static_cast<size_t>(y) * 1280 + x) * 4];
        out[0] = (p >> 16) & 0xFF;
        out[1] = (p >> 8) & 0xFF;
        out[2] = p & 0xFF;
        out[3] = 255;
      }
    XDestroyImage(shot);
    auto png = encode_png(image);
    out_.picture_written = png && write_file_atomically(picture_, *png).ok();
  }

  std::string picture_;
  ChooserOutcome& out_;
  Answer answer_;
  int frame_ = 0;
  unsigned long main_window_ = 0;
};

TEST_F(FileDialogsTest, TheChooserStandsOverTheMainWindowAndItsInputIsDropped) {
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  const char* keep = std::getenv("TRWK_CAPTURA_SELETOR");  // where to keep the picture
  const std::string picture = keep ? keep : home.path("seletor.png");
  const int status = in_child(err_file, [&] {
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ChooserOutcome outcome;
    WindowOptions options;
    options.title = "Tarnwick";
    options.app_id = "tarnwick";
    options.width = 1000;
    options.height = 700;
    auto ran = run_native(options, [&](Toolkit&) -> std::unique_ptr<ShellApp> {
      install_fonts_and_styles();
      return std::make_unique<ChooserOverWindow>(picture, outcome);
    });
    if (!ran.ok()) return 10;
    if (!outcome.dialog_done || outcome.status != DialogStatus::Cancelled) return 11;
    if (!outcome.transient_for_main) return 12;
    if (!outcome.picture_written) return 13;
    if (outcome.keys_after_dialog) return 14;  // F5 sent during the dialog reached a frame
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stderr_text(), "");
  EXPECT_TRUE(read_whole_file(picture, 64u << 20).ok());
}

}  // namespace
}  // namespace tarnwick
