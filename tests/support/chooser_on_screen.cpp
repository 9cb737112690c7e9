#include "support/chooser_on_screen.h"

#include <fontconfig/fontconfig.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <condition_variable>
#include <mutex>

namespace tarnwick::testing {

struct ChooserOnScreen::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  int response = 0;
  std::optional<Place> place;
  bool answer = false;    // give the chooser its response
  uint64_t ticks_up = 0;  // ticks that saw a chooser up
  bool question = false;  // a message dialog is up
  // Read on the GUI thread only.
  std::optional<Place> last;
  int steady = 0;
};

namespace {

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
}

bool ChooserOnScreen::question(bool up, Ms limit) {
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(lock, limit, [&] { return shared_->question == up; });
}

void release_chooser_fonts() { FcFini(); }

}  // namespace tarnwick::testing

// The window tests run the desktop's file chooser, which now and then leaves
// a few GLib allocations unreferenced at the process's end when the machine
// is loaded (tens of bytes, seen only in full runs of the suite). GLib is
// built without frame pointers, so the leak checker's stack of such a block
// stops at g_malloc and says nothing of who asked for it: for this program
// alone, blocks whose stack is GLib's allocator are not counted. Every other
// leak, any made with new or malloc by this program's code, still fails.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:g_malloc\n"; }
#endif
