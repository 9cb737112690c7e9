// The desktop's file chooser itself, in a child process each (the toolkit
// starts once per process): without a display, and in a virtual display
// answered from a timer as a user would, over the real main window.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <fstream>
#include <functional>

#include "desktop/atomic_file.h"
#include "support/child_process.h"
#include "ui/shell/fonts.h"
#include "ui/shell/native_window.h"
#include "ui/shell/png_codec.h"
#include "ui/shell/shell.h"
#include "ui/ui_support.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <imgui.h>

namespace tarnwick {
namespace {

using testing::VirtualDisplay;

// Runs `body` in a child process whose standard error goes to `err_file`.
// Returns its exit status, or -1 when it ended otherwise; the test waits a
// minute at most (the dialogs take a few seconds).
int in_child(const std::string& err_file, const std::function<int()>& body) {
  const std::string code = testing::run_in_child(
      [&] {
        const int fd = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) ::dup2(fd, 2);
        return std::to_string(body());
      },
      {.wait_limit = std::chrono::seconds(60), .what = "the child process running the file chooser"});
  return code == "(child failed)" ? -1 : std::stoi(code);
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

// A user at the chooser, played by a timer of the toolkit's loop while a
// dialog runs: once the chooser is on screen, `act` fills it in; once it
// shows what was asked (`ready`), the answer is given, and given again every
// second while the chooser stays up. A save chooser checks the folder and
// the name in the background before it takes "Salvar", and drops an answer
// that comes while it is still moving to the folder it was just sent to; a
// user whose click went unheard clicks again.
class UserAtChooser {
 public:
  UserAtChooser(int response, std::function<void(GtkWidget*)> act = {}, std::function<bool(GtkWidget*)> ready = {},
                std::chrono::milliseconds step = std::chrono::milliseconds(200))
      : response_(response), act_(std::move(act)), ready_(std::move(ready)), step_(step) {
    source_ = g_timeout_add(static_cast<guint>(step.count()), tick, this);
  }
  ~UserAtChooser() { g_source_remove(source_); }
  UserAtChooser(const UserAtChooser&) = delete;
  UserAtChooser& operator=(const UserAtChooser&) = delete;

  int answers() const { return answers_; }

 private:
  static gboolean tick(gpointer data) {
    auto* self = static_cast<UserAtChooser*>(data);
    GtkWidget* chooser = visible_chooser();
    if (!chooser) return G_SOURCE_CONTINUE;
    if (!self->acted_) {
      self->acted_ = true;
      if (self->act_) self->act_(chooser);
      return G_SOURCE_CONTINUE;
    }
    if (self->ready_ && !self->ready_(chooser)) return G_SOURCE_CONTINUE;
    if (self->since_answer_ > 0 && self->since_answer_ * self->step_ < std::chrono::seconds(1)) {
      ++self->since_answer_;
      return G_SOURCE_CONTINUE;
    }
    ++self->answers_;
    self->since_answer_ = 1;
    gtk_dialog_response(GTK_DIALOG(chooser), self->response_);
    return G_SOURCE_CONTINUE;
  }

  int response_;
  std::function<void(GtkWidget*)> act_;
  std::function<bool(GtkWidget*)> ready_;
  std::chrono::milliseconds step_;
  guint source_ = 0;
  bool acted_ = false;
  int since_answer_ = 0;  // steps since the last answer; 0 before the first
  int answers_ = 0;
};

std::string current_folder(GtkWidget* chooser) {
  gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
  std::string text = folder ? folder : "";
  g_free(folder);
  return text;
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
    if (dialogs->open_file("Carregar análise", {{"Análise do Tarnwick", {"*.trwk"}}}, "").status !=
        DialogStatus::Unavailable)
      return 1;
    if (!locale_untouched()) return 2;
    // A second dialog does not try again, and says the same.
    return dialogs->save_file("x", "y", {}, "").status == DialogStatus::Unavailable ? 0 : 3;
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
    // Each chooser opens where it is asked to, a folder whose name is not
    // UTF-8; one that is gone gives the home folder.
    std::vector<std::string> opened_in;
    for (const std::string& start : {folder, home.path("sumiu")}) {
      // The chooser names its folder once it has read it (a few ticks).
      int ticks = 0;
      std::string shown;
      UserAtChooser cancel(GTK_RESPONSE_CANCEL, {}, [&](GtkWidget* chooser) {
        shown = current_folder(chooser);
        return !shown.empty() || ++ticks == 25;
      });
      if (dialogs->open_file("Importar caminhos", {{"Lista de caminhos", {"*.txt", "*.csv"}}}, start).status !=
          DialogStatus::Cancelled)
        return 1;
      if (cancel.answers() == 0) return 2;
      opened_in.push_back(shown);
    }
    if (!locale_untouched()) return 3;
    // A name typed without the extension comes back with it, in the folder
    // the chooser opened in.
    DialogAnswer saved;
    {
      int ticks = 0;
      std::string shown;
      UserAtChooser save(
          GTK_RESPONSE_ACCEPT,
          [&](GtkWidget* chooser) { gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), "minha análise"); },
          [&](GtkWidget* chooser) {
            shown = current_folder(chooser);
            return shown == folder || ++ticks == 25;
          });
      saved = dialogs->save_file("Salvar a análise", "analise.trwk", {{"trwk", {"*.trwk"}}}, folder);
      opened_in.push_back(shown);
    }
    if (saved.status != DialogStatus::Chosen) return 4;
    if (saved.path != folder + "/minha análise.trwk") return 5;
    if (opened_in != std::vector<std::string>{folder, g_get_home_dir(), folder}) return 7;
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
      UserAtChooser user(
          GTK_RESPONSE_CANCEL, [this](GtkWidget* chooser) { look_and_press_f5(chooser); }, {},
          std::chrono::milliseconds(800));
      out_.status =
          toolkit.file_dialogs->save_file("Salvar a análise", "analise.trwk", {{"trwk", {"*.trwk"}}}, "").status;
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

namespace tarnwick {
namespace {

// A name typed without an extension gets the one of the save dialog's
// filter, as the desktop's save dialogs add it; a name with an extension of
// its own keeps it.
TEST(SaveDialogNameTest, ANameWithoutAnExtensionGetsTheFiltersOne) {
  const std::vector<FileFilter> index{{"trwk", {"*.trwk"}}};
  struct Case {
    const char* chosen;
    const char* saved;
  };
  const Case cases[] = {
      {"/d/analise", "/d/analise.trwk"},  {"/d/analise.trwk", "/d/analise.trwk"},
      {"/d/analise.v2", "/d/analise.v2"}, {"/d/analise.", "/d/analise.trwk"},
      {"/d/.oculto", "/d/.oculto.trwk"},  {"/d.x/analise", "/d.x/analise.trwk"},
      {"/d/n\xff", "/d/n\xff.trwk"},      {"analise", "analise.trwk"},
  };
  for (const Case& c : cases) EXPECT_EQ(with_default_extension(c.chosen, index), c.saved) << c.chosen;
  // No extension to give: no filter, or one that names none.
  EXPECT_EQ(with_default_extension("/d/a", {}), "/d/a");
  EXPECT_EQ(with_default_extension("/d/a", {{"tudo", {"*"}}}), "/d/a");
  EXPECT_EQ(with_default_extension("/d/a", {{"vários", {"*.t?t"}}}), "/d/a");
}

// The folder the next chooser of analyses and reports starts in.
TEST(SaveDialogNameTest, TheFolderOfAChosenFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"/d/e/analise.trwk", "/d/e"}, {"/analise.trwk", "/"}, {"/dÿ/a.csv", "/dÿ"}, {"analise.trwk", ""}};
  for (const auto& [path, folder] : cases) EXPECT_EQ(folder_of_file(path), folder) << path;
}

}  // namespace
}  // namespace tarnwick
