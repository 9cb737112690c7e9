// The desktop's file chooser: GTK 3's own dialog, in this process, on the
// GUI thread, started at the first dialog.
#include <chrono>
#include <clocale>

#include "accessibility.h"
#include "native_window.h"
#include "session_bus.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace tarnwick {
namespace {

// GLib's and GTK's messages (a chooser without a session bus writes dozens
// of settings warnings a second) would reach the program's standard error,
// which carries only its own lines.
GLogWriterOutput drop_log_message(GLogLevelFlags, const GLogField*, gsize, gpointer) {
  return G_LOG_WRITER_HANDLED;
}

// Starts GTK once; false when it cannot start (no X display).
bool gtk_started() {
  static const bool started = [] {
    g_log_set_writer_func(drop_log_message, nullptr, nullptr);
    // GTK's start sets every locale category from the environment, even
    // when it fails; numbers are formatted with the C library's decimal
    // point, which must stay ".". Only the messages follow the user, so
    // the chooser speaks the user's language.
    gtk_disable_setlocale();
    std::setlocale(LC_MESSAGES, "");
    // The main window is an X11 window; a chooser on another backend could
    // not be kept over it.
    gdk_set_allowed_backends("x11");
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  return started;
}

class GtkFileDialogs : public FileDialogs {
 public:
  explicit GtkFileDialogs(unsigned long parent) : parent_(parent) {}

  DialogAnswer pick_folder(std::string_view title) override {
    return run(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Selecionar", title, nullptr, {});
  }
  DialogAnswer open_file(std::string_view title, const std::vector<FileFilter>& filters) override {
    return run(GTK_FILE_CHOOSER_ACTION_OPEN, "_Abrir", title, nullptr, filters);
  }
  DialogAnswer save_file(std::string_view title, std::string_view proposed_name,
                         const std::vector<FileFilter>& filters) override {
    const std::string name(proposed_name);
    return run(GTK_FILE_CHOOSER_ACTION_SAVE, "_Salvar", title, &name, filters);
  }

 private:
  DialogAnswer run(GtkFileChooserAction action, const char* accept, std::string_view title,
                   const std::string* proposed_name, const std::vector<FileFilter>& filters) {
    // The dialog runs GLib's main loop, which delivers what GIO left for it:
    // also the news that the session bus went away, which must end nothing.
    prepare_session_bus();
    if (!gtk_started()) return {DialogStatus::Unavailable, {}};
    const std::string title_text(title);
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title_text.c_str(), nullptr, action, "_Cancelar",
                                                    GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (proposed_name) {
      // A name typed without the extension stays as typed: adding one
      // afterwards would replace a file the chooser never asked about.
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      gtk_file_chooser_set_current_name(chooser, proposed_name->c_str());
    }
    for (const FileFilter& filter : filters) {
      GtkFileFilter* f = gtk_file_filter_new();
      gtk_file_filter_set_name(f, filter.name.c_str());
      for (const std::string& pattern : filter.patterns) gtk_file_filter_add_pattern(f, pattern.c_str());
      gtk_file_chooser_add_filter(chooser, f);  // takes the reference
    }
    keep_over_parent(dialog);
    // On the accessibility bus under the application, as a dialog of a
    // program of the toolkit's own is.
    void* accessible = gtk_widget_get_accessible(dialog);
    desktop_window_shown(accessible);

    DialogAnswer answer;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      // The name's bytes on disk, which need not be UTF-8.
      if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
        answer = {DialogStatus::Chosen, name};
        g_free(name);
      }
    }
    desktop_window_gone(accessible);
    gtk_widget_destroy(dialog);
    // Until GTK has handled the destruction, the chooser stays on screen.
    // Bounded: with the accessibility bus served from the same main context
    // there may always be something more to do.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    for (int i = 0; i < 1000 && gtk_events_pending() && std::chrono::steady_clock::now() < until; ++i)
      gtk_main_iteration_do(FALSE);
    return answer;
  }

  // Transient for the main window, which lives on another display
  // connection: the window manager keeps the chooser above it.
  void keep_over_parent(GtkWidget* dialog) const {
    if (!parent_) return;
    gtk_widget_realize(dialog);
    GdkDisplay* display = gtk_widget_get_display(dialog);
    if (!GDK_IS_X11_DISPLAY(display)) return;
    GdkWindow* parent = gdk_x11_window_foreign_new_for_display(display, parent_);
    if (!parent) return;
    gdk_window_set_transient_for(gtk_widget_get_window(dialog), parent);
    g_object_unref(parent);
  }

  unsigned long parent_;
};

}  // namespace

std::unique_ptr<FileDialogs> make_file_dialogs(GLFWwindow* parent) {
  return std::make_unique<GtkFileDialogs>(parent ? glfwGetX11Window(parent) : 0);
}

}  // namespace tarnwick
