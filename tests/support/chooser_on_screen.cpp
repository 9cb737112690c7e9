#include "support/chooser_on_screen.h"

#include <X11/keysym.h>
#include <fontconfig/fontconfig.h>

#include <condition_variable>
#include <mutex>
#include <string_view>

#include "support/real_window.h"

// Last: Xlib, which GDK's X11 header brings, defines macros such as None.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace tarnwick::testing {

struct ChooserOnScreen::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  int response = 0;
  std::optional<Place> place;
  bool answer = false;    // give the chooser its response
  uint64_t ticks_up = 0;  // ticks that saw a chooser up
  bool question = false;  // a message dialog is up
  bool keyboard = false;  // the chooser has the keyboard
  std::optional<std::string> entry;  // its location entry's text, while shown
  std::string selected;              // the part of it selected (a completion)
  std::string focus;                 // the control with the keyboard, "role:name"
  uint64_t places_remade = 0;        // rows taken out of the list of places
  // Read on the GUI thread only.
  std::optional<Place> last;
  int steady = 0;
};

namespace {

// The first of `widget` and the widgets inside it, internal ones included,
// that `wanted` accepts.
GtkWidget* first_widget(GtkWidget* widget, bool (*wanted)(GtkWidget*)) {
  if (wanted(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  struct Search {
    bool (*wanted)(GtkWidget*);
    GtkWidget* found = nullptr;
  } search{wanted};
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) {
        auto& s = *static_cast<Search*>(data);
        if (!s.found) s.found = first_widget(child, s.wanted);
      },
      &search);
  return search.found;
}

// The file chooser's location entry: the entry of its own type among the
// dialog's widgets, while it is shown.
GtkWidget* location_entry(GtkWidget* dialog) {
  return first_widget(dialog, [](GtkWidget* w) {
    return GTK_IS_ENTRY(w) && std::string_view(G_OBJECT_TYPE_NAME(w)) == "GtkFileChooserEntry" &&
           gtk_widget_get_mapped(w);
  });
}

// The chooser's list of places: the first list box among its widgets.
GtkWidget* places_list(GtkWidget* dialog) {
  return first_widget(dialog, [](GtkWidget* w) -> bool { return GTK_IS_LIST_BOX(w); });
}

// The text of the first label inside `widget` (a row of the places list
// has no name of its own: a reader says the label it holds).
std::string first_label(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
  if (!GTK_IS_CONTAINER(widget)) return {};
  struct Search {
    std::string found;
  } search;
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) {
        auto& s = *static_cast<Search*>(data);
        if (s.found.empty()) s.found = first_label(child);
      },
      &search);
  return search.found;
}

gboolean tick(gpointer held) {
  using Shared = ChooserOnScreen::Shared;
  Shared& shared = **static_cast<std::shared_ptr<Shared>*>(held);
  if (!gdk_display_get_default()) return G_SOURCE_CONTINUE;  // no chooser has started the toolkit yet
  GList* windows = gtk_window_list_toplevels();
  bool up = false, question = false;
  for (GList* w = windows; w; w = w->next) {
    if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data))) question = true;
    if (!GTK_IS_FILE_CHOOSER_DIALOG(w->data) || !gtk_widget_get_mapped(GTK_WIDGET(w->data))) continue;
    up = true;
    // Counts the rows taken out of the list of places: the toolkit makes
    // them anew now and then, and the keyboard on one of them is then on
    // nothing.
    if (GtkWidget* places = places_list(GTK_WIDGET(w->data));
        places && !g_object_get_data(G_OBJECT(places), "tarnwick-counted")) {
      g_object_set_data(G_OBJECT(places), "tarnwick-counted", places);
      g_signal_connect_data(
          places, "remove",
          G_CALLBACK(+[](GtkContainer*, GtkWidget*, gpointer held) {
            Shared& s = **static_cast<std::shared_ptr<Shared>*>(held);
            std::lock_guard lock(s.mutex);
            ++s.places_remade;
            s.changed.notify_all();
          }),
          new std::shared_ptr<Shared>(*static_cast<std::shared_ptr<Shared>*>(held)),
          [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Shared>*>(data); }, GConnectFlags(0));
    }
    {
      const bool keyboard = gtk_window_has_toplevel_focus(GTK_WINDOW(w->data));
      std::optional<std::string> entry;
      std::string selected;
      if (GtkWidget* e = location_entry(GTK_WIDGET(w->data))) {
        entry = gtk_entry_get_text(GTK_ENTRY(e));
        int from = 0, to = 0;
        if (gtk_editable_get_selection_bounds(GTK_EDITABLE(e), &from, &to)) {
          gchar* chars = gtk_editable_get_chars(GTK_EDITABLE(e), from, to);
          selected = chars;
          g_free(chars);
        }
      }
      std::string focus;
      if (GtkWidget* f = gtk_window_get_focus(GTK_WINDOW(w->data))) {
        AtkObject* accessible = gtk_widget_get_accessible(f);
        const gchar* name = atk_object_get_name(accessible);
        focus = std::string(atk_role_get_name(atk_object_get_role(accessible))) + ":" +
                (name && *name ? std::string(name) : first_label(f));
      }
      std::lock_guard lock(shared.mutex);
      if (keyboard != shared.keyboard || entry != shared.entry || selected != shared.selected ||
          focus != shared.focus) {
        shared.keyboard = keyboard;
        shared.entry = std::move(entry);
        shared.selected = std::move(selected);
        shared.focus = std::move(focus);
        shared.changed.notify_all();
      }
    }
    if (std::lock_guard lock(shared.mutex); shared.answer) {
      gtk_dialog_response(GTK_DIALOG(w->data), shared.response);  // it closes once this returns
      shared.place.reset();
      shared.changed.notify_all();
      continue;
    }
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(w->data), shared.response);
    if (!button || !gtk_widget_get_mapped(button)) continue;
    GtkAllocation a{};
    gtk_widget_get_allocation(button, &a);  // in the window the button draws in
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(button), &x, &y);
    {
      std::lock_guard lock(shared.mutex);
      ++shared.ticks_up;
      shared.changed.notify_all();
    }
    ChooserOnScreen::Place seen{x + a.x + a.width / 2,
                                y + a.y + a.height / 2,
                                gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(w->data))),
                                {}};
    if (gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(w->data))) {
      seen.folder = folder;
      g_free(folder);
    }
    // Told once it has stood still for a few ticks: a chooser lays itself
    // out again after it shows.
    shared.steady =
        shared.last && shared.last->x == seen.x && shared.last->y == seen.y && shared.last->window == seen.window
            ? shared.steady + 1
            : 0;
    shared.last = seen;
    std::lock_guard lock(shared.mutex);
    if (shared.steady >= 3 && !shared.answer) {
      shared.place = seen;
      shared.changed.notify_all();
    }
  }
  g_list_free(windows);
  std::lock_guard lock(shared.mutex);
  if (shared.question != question) {
    shared.question = question;
    shared.changed.notify_all();
  }
  if (!up) {
    shared.keyboard = false;
    shared.entry.reset();
    shared.selected.clear();
    shared.focus.clear();
  }
  if (!up && shared.answer) {
    shared.place.reset();
    shared.changed.notify_all();
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

ChooserOnScreen::ChooserOnScreen(int response) : shared_(std::make_shared<Shared>()) {
  shared_->response = response;
  // The timer keeps the shared part alive for as long as it may run.
  source_ = g_timeout_add_full(G_PRIORITY_DEFAULT, 50, tick, new std::shared_ptr<Shared>(shared_),
                               [](gpointer held) { delete static_cast<std::shared_ptr<Shared>*>(held); });
}

ChooserOnScreen::~ChooserOnScreen() {
  {
    std::unique_lock lock(shared_->mutex);
    shared_->answer = true;
    shared_->changed.wait_for(lock, Ms(10000), [&] { return !shared_->place.has_value(); });
  }
  g_source_remove(source_);
}

std::optional<ChooserOnScreen::Place> ChooserOnScreen::wait(Ms limit) {
  std::unique_lock lock(shared_->mutex);
  if (!shared_->changed.wait_for(lock, limit, [&] { return shared_->place.has_value(); })) return std::nullopt;
  return shared_->place;
}

bool ChooserOnScreen::still_up(Ms limit) {
  std::unique_lock lock(shared_->mutex);
  const uint64_t seen = shared_->ticks_up;
  return shared_->changed.wait_for(lock, limit, [&] { return shared_->ticks_up > seen; });
}

void ChooserOnScreen::forget() {
  std::lock_guard lock(shared_->mutex);
  shared_->place.reset();
  shared_->keyboard = false;
  shared_->entry.reset();
  shared_->selected.clear();
  shared_->focus.clear();
}

bool ChooserOnScreen::question(bool up, Ms limit) {
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(lock, limit, [&] { return shared_->question == up; });
}

bool ChooserOnScreen::has_keyboard(Ms limit) {
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(lock, limit, [&] { return shared_->keyboard; });
}

bool ChooserOnScreen::entry_holds(const std::string& text, Ms limit, const std::string& completed) {
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(
      lock, limit, [&] { return shared_->entry == text + completed && shared_->selected == completed; });
}

std::string ChooserOnScreen::entry() {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->entry) return "(no location entry)";
  return '"' + *shared_->entry + '"' + (shared_->selected.empty() ? "" : ", \"" + shared_->selected + "\" selected");
}

uint64_t ChooserOnScreen::places_remade() {
  std::lock_guard lock(shared_->mutex);
  return shared_->places_remade;
}

std::string ChooserOnScreen::focus() {
  std::lock_guard lock(shared_->mutex);
  return shared_->focus;
}

bool ChooserOnScreen::focus_is(const std::function<bool(const std::string&)>& wanted, Ms limit) {
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(lock, limit, [&] { return wanted(shared_->focus); });
}

bool ChooserOnScreen::type_path(RealWindow& window, const std::string& path, const std::string& completed, int attempts,
                                Ms limit) {
  if (!has_keyboard(limit)) return false;
  // The list of a name's completions picks the row under the pointer, and
  // Enter then takes that row: the pointer rests in the screen's far
  // corner, which the chooser (at the top left with no window manager, and
  // smaller than the tests' screen) leaves bare.
  window.move_on_screen(1279, 1023);
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (attempt > 0) window.key_unwaited(XK_a, kCtrl);
    window.type_unwaited(path);
    if (entry_holds(path, limit, completed)) return true;
  }
  return false;
}

void release_chooser_fonts() { FcFini(); }

}  // namespace tarnwick::testing

// The window tests run the desktop's file chooser, which now and then leaves
// a few GLib allocations unreferenced at the process's end when the machine
// is loaded (tens of bytes, seen only in full runs of the suite); and the
// accessibility bridge, whose D-Bus library keeps the calls it still waits
// on (a reader's question in flight when the window closes) in blocks that
// its own end never frees. Both libraries are built without frame pointers,
// so the leak checker's stack of such a block stops at their allocator and
// says nothing of who asked for it: for these programs alone, blocks whose
// stack is GLib's allocator or lies in the D-Bus library are not counted.
// Every other leak, any made with new or malloc by this program's code,
// still fails.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:g_malloc\nleak:libdbus-1.so\n"; }
#endif
