// The desktop's file chooser: GTK 3's own dialog, in this process, on the
// GUI thread, started at the first dialog.
#include <chrono>
#include <clocale>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/session_bus.h"
#include "ui/access/accessibility.h"
#include "ui/shell/native_window.h"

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
//
// GTK's accessibility starts with it, and with it GTK's own tracking of the
// control that has the keyboard: its controls report the `focused` state
// only for the control so tracked, and a screen reader drops a focus event
// whose object does not hold that state. GTK sets that tracking up through
// ATK's focus-tracker start, which ATK runs once, at the first focus
// tracker added in the process: the bridge adds one as soon as it sees a
// screen reader on the bus. So GTK starts right after the bridge, before
// the bus is served (start_desktop_toolkit); started later, at the first
// chooser, none of its controls would ever say it has the keyboard.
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
    if (!gtk_init_check(nullptr, nullptr)) return false;
    desktop_toolkit_started();
    return true;
  }();
  return started;
}

// With no window manager (a bare X session) a window that maps gets no
// keyboard focus, and keys would go on to the main window under it: each
// window the chooser puts up (the chooser, its question before replacing a
// file) takes the keyboard as it shows. With a window manager this asks it
// to.
gboolean focus_when_mapped(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  auto* object = static_cast<GObject*>(g_value_get_object(&params[0]));
  // Not the popups (a name's completions, a list): they leave the keyboard
  // where it is.
  if (GTK_IS_WINDOW(object) && gtk_widget_is_toplevel(GTK_WIDGET(object)) &&
      gtk_window_get_window_type(GTK_WINDOW(object)) == GTK_WINDOW_TOPLEVEL)
    if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(object))) gdk_window_focus(window, GDK_CURRENT_TIME);
  return TRUE;  // stays for the next window
}

class FocusWindowsAsTheyMap {
 public:
  FocusWindowsAsTheyMap()
      : signal_(g_signal_lookup("map-event", GTK_TYPE_WIDGET)),
        hook_(g_signal_add_emission_hook(signal_, 0, focus_when_mapped, nullptr, nullptr)) {}
  ~FocusWindowsAsTheyMap() { g_signal_remove_emission_hook(signal_, hook_); }
  FocusWindowsAsTheyMap(const FocusWindowsAsTheyMap&) = delete;
  FocusWindowsAsTheyMap& operator=(const FocusWindowsAsTheyMap&) = delete;

 private:
  guint signal_;
  gulong hook_;
};

// The answer a folder chooser gives for Return on a name it completed: a
// response of our own, with the folder kept on the dialog. The chooser
// lets it through as it is; an accepting one it checks against the field
// once more, which is what keeps it up after the first Return.
constexpr gint kCompletedFolder = 1;
constexpr const char* kCompletedFolderKey = "tarnwick-completed-folder";

// The folder that the location field's text names, whole: from the home
// folder ("~/…"), from the folder shown (a relative name), or absolute;
// empty when that is not a folder.
std::string folder_named(GtkFileChooser* chooser, const gchar* text) {
  gchar* bytes = g_filename_from_utf8(text, -1, nullptr, nullptr, nullptr);
  if (!bytes) return {};
  std::string name(bytes);
  g_free(bytes);
  std::string base;
  if (name == "~" || name.rfind("~/", 0) == 0) {
    name = g_get_home_dir() + name.substr(1);
  } else if (!g_path_is_absolute(name.c_str())) {
    gchar* shown = gtk_file_chooser_get_current_folder(chooser);
    if (!shown) return {};
    base = shown;
    g_free(shown);
  }
  gchar* whole = g_canonicalize_filename(name.c_str(), base.empty() ? nullptr : base.c_str());
  std::string folder = g_file_test(whole, G_FILE_TEST_IS_DIR) ? whole : "";
  g_free(whole);
  return folder;
}

// Return in a folder chooser's location field while the field shows a
// name that it completed (the completed part selected after the typed
// part, as "/" after a folder's name typed in full) chooses that folder,
// as Return does on a name with nothing completed. Left to GTK, the first
// Return only takes the completion and lists what the folder holds: the
// chooser stays up, and nothing tells a screen reader's user that another
// Return is needed. True when it answered the chooser.
bool choose_completed_folder(const GdkEventKey& key) {
  if (key.type != GDK_KEY_PRESS || (key.keyval != GDK_KEY_Return && key.keyval != GDK_KEY_KP_Enter) || !key.window)
    return false;
  gpointer owner = nullptr;
  gdk_window_get_user_data(gdk_window_get_toplevel(key.window), &owner);
  if (!GTK_IS_FILE_CHOOSER_DIALOG(owner) ||
      gtk_file_chooser_get_action(GTK_FILE_CHOOSER(owner)) != GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER)
    return false;
  // The location field: an entry of GTK's own type for it.
  GtkWidget* field = gtk_window_get_focus(GTK_WINDOW(owner));
  if (!GTK_IS_ENTRY(field) || std::string_view(G_OBJECT_TYPE_NAME(field)) != "GtkFileChooserEntry") return false;
  gint from = 0, to = 0;
  if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(field), &from, &to) ||
      to < gtk_entry_get_text_length(GTK_ENTRY(field)))
    return false;
  const std::string folder = folder_named(GTK_FILE_CHOOSER(owner), gtk_entry_get_text(GTK_ENTRY(field)));
  if (folder.empty()) return false;
  g_object_set_data_full(G_OBJECT(owner), kCompletedFolderKey, g_strdup(folder.c_str()), g_free);
  gtk_dialog_response(GTK_DIALOG(owner), kCompletedFolder);
  return true;
}

// While a chooser is up, each of its keys passes here before GTK sees it.
// With the accessibility bus running, a key goes first to the bus's key
// listeners (a screen reader's key echo and its own commands), as the main
// window's keys do; a key a listener takes reaches no window of the
// chooser. Installed for the chooser's run: it also serves the windows it
// puts up (its question, a name's completions).
void chooser_event(GdkEvent* event, gpointer bus) {
  if (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE) {
    const GdkEventKey& key = event->key;
    if (bus) {
      AccessibleKeyEvent offered{
          event->type == GDK_KEY_PRESS, key.keyval, key.hardware_keycode, key.state, {}, key.time};
      // The character it types, as the main window names it; else the key's name.
      const gunichar typed = gdk_keyval_to_unicode(key.keyval);
      if (typed != 0 && g_unichar_isgraph(typed)) {
        char utf8[6];
        offered.text.assign(utf8, static_cast<size_t>(g_unichar_to_utf8(typed, utf8)));
      } else if (const gchar* name = gdk_keyval_name(key.keyval)) {
        offered.text = name;
      }
      if (desktop_window_key(offered)) return;
    }
    if (choose_completed_folder(key)) return;
  }
  gtk_main_do_event(event);
}

void to_gtk(GdkEvent* event, gpointer) { gtk_main_do_event(event); }

class ChooserKeys {
 public:
  explicit ChooserKeys(bool bus) { gdk_event_handler_set(chooser_event, bus ? GINT_TO_POINTER(1) : nullptr, nullptr); }
  ~ChooserKeys() { gdk_event_handler_set(to_gtk, nullptr, nullptr); }
  ChooserKeys(const ChooserKeys&) = delete;
  ChooserKeys& operator=(const ChooserKeys&) = delete;
};

// A chooser left to itself opens on its list of recent files, where a typed
// path and Enter do nothing: it opens in a folder. A path with a NUL byte
// would name another folder to the system: the home folder instead.
void open_in(GtkFileChooser* chooser, const std::string& folder) {
  if (!folder.empty() && folder.find('\0') == std::string::npos && g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR) &&
      gtk_file_chooser_set_current_folder(chooser, folder.c_str()))
    return;
  gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
}

// A name accepted without an extension is saved with it. The chooser asked
// about replacing the file of the name as typed; before the file of the
// extended name is replaced, the user is asked here, as the chooser asks.
// `path` is the answer once the chooser closes.
struct SaveAnswer {
  const std::vector<FileFilter>* filters;
  std::optional<std::string> path;
};

bool user_replaces(GtkWindow* chooser, const std::string& path) {
  gchar* name = g_filename_display_basename(path.c_str());
  gchar* folder_bytes = g_path_get_dirname(path.c_str());
  gchar* folder = g_filename_display_name(folder_bytes);
  GtkWidget* question = gtk_message_dialog_new(
      chooser, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_QUESTION,
      GTK_BUTTONS_NONE, "Já existe um arquivo chamado “%s”. Deseja substituí-lo?", name);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question),
                                           "Ele está em “%s”. Substituí-lo apaga o que ele contém.", folder);
  gtk_dialog_add_buttons(GTK_DIALOG(question), "_Cancelar", GTK_RESPONSE_CANCEL, "_Substituir", GTK_RESPONSE_ACCEPT,
                         nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);
  const bool replace = gtk_dialog_run(GTK_DIALOG(question)) == GTK_RESPONSE_ACCEPT;
  gtk_widget_destroy(question);
  g_free(folder);
  g_free(folder_bytes);
  g_free(name);
  return replace;
}

void add_extension_on_accept(GtkDialog* dialog, gint response, gpointer data) {
  if (response != GTK_RESPONSE_ACCEPT) return;
  SaveAnswer& answer = *static_cast<SaveAnswer*>(data);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gchar* chosen = gtk_file_chooser_get_filename(chooser);
  if (!chosen) return;
  const std::string path(chosen);
  g_free(chosen);
  const std::string extended = with_default_extension(path, *answer.filters);
  if (extended != path && g_file_test(extended.c_str(), G_FILE_TEST_EXISTS) &&
      !user_replaces(GTK_WINDOW(dialog), extended)) {
    // The chooser stays, showing the name that was meant.
    g_signal_stop_emission_by_name(dialog, "response");
    gchar* name = g_filename_display_basename(extended.c_str());
    gtk_file_chooser_set_current_name(chooser, name);
    g_free(name);
    return;
  }
  answer.path = extended;
}

class GtkFileDialogs : public FileDialogs {
 public:
  explicit GtkFileDialogs(GLFWwindow* parent) : parent_(parent), parent_x_(parent ? glfwGetX11Window(parent) : 0) {}

  DialogAnswer pick_folder(std::string_view title, std::string_view start_folder) override {
    return run(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Selecionar", title, nullptr, {}, std::string(start_folder));
  }
  DialogAnswer open_file(std::string_view title, const std::vector<FileFilter>& filters,
                         std::string_view start_folder) override {
    return run(GTK_FILE_CHOOSER_ACTION_OPEN, "_Abrir", title, nullptr, filters, std::string(start_folder));
  }
  DialogAnswer save_file(std::string_view title, std::string_view proposed_name, const std::vector<FileFilter>& filters,
                         std::string_view start_folder) override {
    const std::string name(proposed_name);
    return run(GTK_FILE_CHOOSER_ACTION_SAVE, "_Salvar", title, &name, filters, std::string(start_folder));
  }

 private:
  // `start_folder`: where it opens (empty or not a folder: the home
  // folder; left to itself, a save chooser would propose the working
  // folder).
  DialogAnswer run(GtkFileChooserAction action, const char* accept, std::string_view title,
                   const std::string* proposed_name, const std::vector<FileFilter>& filters,
                   const std::string& start_folder) {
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
    open_in(chooser, start_folder);
    SaveAnswer save{&filters, std::nullopt};
    if (proposed_name) {
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      gtk_file_chooser_set_current_name(chooser, proposed_name->c_str());
      g_signal_connect(dialog, "response", G_CALLBACK(add_extension_on_accept), &save);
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
    void* accessible = accessibility_layer() ? gtk_widget_get_accessible(dialog) : nullptr;
    desktop_window_shown(accessible);

    DialogAnswer answer;
    const FocusWindowsAsTheyMap focus;
    const ChooserKeys keys(accessible != nullptr);
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    if (response == GTK_RESPONSE_ACCEPT) {
      // The name's bytes on disk, which need not be UTF-8.
      if (save.path) {
        answer = {DialogStatus::Chosen, *save.path};
      } else if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
        answer = {DialogStatus::Chosen, name};
        g_free(name);
      }
    } else if (response == kCompletedFolder) {
      if (const auto* folder = static_cast<const char*>(g_object_get_data(G_OBJECT(dialog), kCompletedFolderKey)))
        answer = {DialogStatus::Chosen, folder};
    }
    desktop_window_gone(accessible);
    gtk_widget_destroy(dialog);
    // Until GTK has handled the destruction, the chooser stays on screen.
    // Bounded: with the accessibility bus served from the same main context
    // there may always be something more to do.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    for (int i = 0; i < 1000 && gtk_events_pending() && std::chrono::steady_clock::now() < until; ++i)
      gtk_main_iteration_do(FALSE);
    // The keyboard went with the chooser; without a window manager nothing
    // gives it back.
    if (parent_) glfwFocusWindow(parent_);
    return answer;
  }

  // Transient for the main window, which lives on another display
  // connection: the window manager keeps the chooser above it.
  void keep_over_parent(GtkWidget* dialog) const {
    if (!parent_x_) return;
    gtk_widget_realize(dialog);
    GdkDisplay* display = gtk_widget_get_display(dialog);
    if (!GDK_IS_X11_DISPLAY(display)) return;
    GdkWindow* parent = gdk_x11_window_foreign_new_for_display(display, parent_x_);
    if (!parent) return;
    gdk_window_set_transient_for(gtk_widget_get_window(dialog), parent);
    g_object_unref(parent);
  }

  GLFWwindow* parent_;
  unsigned long parent_x_;
};

}  // namespace

std::unique_ptr<FileDialogs> make_file_dialogs(GLFWwindow* parent) { return std::make_unique<GtkFileDialogs>(parent); }

bool start_desktop_toolkit() { return gtk_started(); }

}  // namespace tarnwick
