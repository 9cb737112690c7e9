// The splash window on X11: Xlib for the window, Xft for the text, RandR to
// find the monitor under the pointer. Everything here runs on the
// "abertura" thread over its own display connection.
// The program's headers come first: Xlib defines macros (Status, KeyPress)
// that would rename their identifiers.
#include "desktop/icon.h"
#include "ui/shell/png_codec.h"
#include "ui/shell/splash.h"
#include "ui/shell/version.h"

#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <string>
#include <system_error>

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xrender.h>

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

struct Colour {
  uint8_t r, g, b;
};
constexpr Colour kNavy{30, 42, 74};
constexpr Colour kAmber{255, 176, 46};
constexpr Colour kTrack{58, 72, 112};
constexpr Colour kBright{244, 245, 250};
constexpr Colour kSoft{184, 192, 216};

int display_dpi(Display* d) {
  int dpi = 96;
  if (const char* resources = XResourceManagerString(d)) {
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(resources);
    char* type = nullptr;
    XrmValue value{};
    if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
      const double read = std::atof(value.addr);
      if (read >= 24 && read <= 960) dpi = static_cast<int>(std::lround(read));
    }
    if (db) XrmDestroyDatabase(db);
  }
  return dpi;
}

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};

// The monitor under the pointer, cut to the desktop's work area when a
// window manager publishes one.
Area placement_area(Display* d, Window root) {
  Area area{0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
  Window r, c;
  int px = 0, py = 0, wx, wy;
  unsigned mask;
  XQueryPointer(d, root, &r, &c, &px, &py, &wx, &wy, &mask);
  int count = 0;
  if (XRRMonitorInfo* monitors = XRRGetMonitors(d, root, True, &count)) {
    for (int i = 0; i < count; ++i) {
      const XRRMonitorInfo& m = monitors[i];
      if (px >= m.x && px < m.x + m.width && py >= m.y && py < m.y + m.height) {
        area = {m.x, m.y, m.width, m.height};
        break;
      }
    }
    XRRFreeMonitors(monitors);
  }
  Atom type;
  int format;
  unsigned long items = 0, after;
  unsigned char* data = nullptr;
  const Atom workarea = XInternAtom(d, "_NET_WORKAREA", True);
  if (workarea != None &&
      XGetWindowProperty(d, root, workarea, 0, 4, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
          Success &&
      data && items >= 4 && format == 32) {
    const long* w = reinterpret_cast<const long*>(data);
    const int left = std::max(area.x, static_cast<int>(w[0])), top = std::max(area.y, static_cast<int>(w[1]));
    const int right = std::min(area.x + area.width, static_cast<int>(w[0] + w[2]));
    const int bottom = std::min(area.y + area.height, static_cast<int>(w[1] + w[3]));
    if (right > left && bottom > top) area = {left, top, right - left, bottom - top};
  }
  if (data) XFree(data);
  return area;
}

int shift_of(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

class SplashWindow {
 public:
  SplashWindow(Display* d, int dpi) : d_(d) {
    const int screen = DefaultScreen(d);
    visual_ = DefaultVisual(d, screen);
    depth_ = DefaultDepth(d, screen);
    colormap_ = DefaultColormap(d, screen);
    const Window root = RootWindow(d, screen);
    const SplashSize size = splash_size(dpi);
    w_ = size.width;
    h_ = size.height;
    const Area area = placement_area(d, root);
    const int x = area.x + (area.width - w_) / 2, y = area.y + (area.height - h_) / 2;

    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask;
    window_ = XCreateWindow(d, root, x, y, w_, h_, 0, depth_, InputOutput, visual_, CWBackPixmap | CWEventMask,
                            &attributes);
    XStoreName(d, window_, "Tarnwick");
    XClassHint hint{const_cast<char*>("tarnwick-abertura"), const_cast<char*>("tarnwick-abertura")};
    XSetClassHint(d, window_, &hint);
    XSizeHints position{};
    position.flags = USPosition | PPosition | PMinSize | PMaxSize;
    position.x = x;
    position.y = y;
    position.min_width = position.max_width = w_;
    position.min_height = position.max_height = h_;
    XSetWMNormalHints(d, window_, &position);
    const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    const Atom splash = XInternAtom(d, "_NET_WM_WINDOW_TYPE_SPLASH", False);
    XChangeProperty(d, window_, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&splash), 1);
    const long motif[5] = {2, 0, 0, 0, 0};  // decorations: none
    const Atom motif_hints = XInternAtom(d, "_MOTIF_WM_HINTS", False);
    XChangeProperty(d, window_, motif_hints, motif_hints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);

    pixmap_ = XCreatePixmap(d, window_, w_, h_, depth_);
    gc_ = XCreateGC(d, pixmap_, 0, nullptr);
    draw_ = XftDrawCreate(d, pixmap_, visual_, colormap_);
    name_font_ = open_font(24, "demibold");
    small_font_ = open_font(13, "regular");
    status_font_ = open_font(14, "regular");
    make_icon();
    XMapRaised(d, window_);
    XFlush(d);
  }
  ~SplashWindow() {
    if (icon_) XDestroyImage(icon_);  // frees its pixels too
    for (XftFont* f : {name_font_, small_font_, status_font_})
      if (f) XftFontClose(d_, f);
    if (draw_) XftDrawDestroy(draw_);
    XFreeGC(d_, gc_);
    XFreePixmap(d_, pixmap_);
    XDestroyWindow(d_, window_);
    XFlush(d_);
  }
  Window window() const { return window_; }

  void paint(std::chrono::milliseconds since_start) {
    fill(0, 0, w_, h_, kNavy);
    if (icon_) XPutImage(d_, pixmap_, gc_, icon_, 0, 0, at(32), at(40), icon_->width, icon_->height);
    text(name_font_, "Tarnwick", 116, 38, 404, 74, kBright);
    text(small_font_, std::string("Versão ") + kProgramVersion, 116, 76, 404, 104, kSoft);
    text(status_font_, "Abrindo o programa…", 32, 128, 388, 150, kBright);
    const int left = at(32), right = at(388), top = at(158), bottom = at(163);
    fill(left, top, right - left, bottom - top, kTrack);
    // A quarter-track segment sweeps in from the left and out at the right every 1.2 s.
    const long phase = since_start.count() % 1200;
    const long track = right - left, segment = track / 4;
    const long p = (track + segment) * phase / 1200;
    const long from = std::max<long>(left, left + p - segment), to = std::min<long>(left + p, right);
    if (to > from) fill(static_cast<int>(from), top, static_cast<int>(to - from), bottom - top, kAmber);
    fill(0, 0, w_, at(4), kAmber);
    XCopyArea(d_, pixmap_, window_, gc_, 0, 0, w_, h_, 0, 0);
    XFlush(d_);
  }

 private:
  // A coordinate of the 420-unit picture in pixels.
  int at(int n) const { return w_ * n / 420; }

  unsigned long pixel(Colour c) const {
    return (static_cast<unsigned long>(c.r) << shift_of(visual_->red_mask)) |
           (static_cast<unsigned long>(c.g) << shift_of(visual_->green_mask)) |
           (static_cast<unsigned long>(c.b) << shift_of(visual_->blue_mask));
  }
  void fill(int x, int y, int width, int height, Colour c) {
    XSetForeground(d_, gc_, pixel(c));
    XFillRectangle(d_, pixmap_, gc_, x, y, width, height);
  }
  XftFont* open_font(int height, const char* weight) {
    const std::string pattern = "Segoe UI,DejaVu Sans:pixelsize=" + std::to_string(std::max(1, at(height))) +
                                ":weight=" + weight;
    return XftFontOpenName(d_, DefaultScreen(d_), pattern.c_str());
  }
  void text(XftFont* font, const std::string& s, int l, int t, int r, int b, Colour c) {
    if (!font || !draw_) return;
    XftColor colour;
    XRenderColor render{static_cast<unsigned short>(c.r * 257), static_cast<unsigned short>(c.g * 257),
                        static_cast<unsigned short>(c.b * 257), 0xFFFF};
    if (!XftColorAllocValue(d_, visual_, colormap_, &render, &colour)) return;
    const int top = at(t), bottom = at(b);
    const int baseline = top + (bottom - top - (font->ascent + font->descent)) / 2 + font->ascent;
    XRectangle clip{static_cast<short>(at(l)), static_cast<short>(top), static_cast<unsigned short>(at(r) - at(l)),
                    static_cast<unsigned short>(bottom - top)};
    XftDrawSetClipRectangles(draw_, 0, 0, &clip, 1);
    XftDrawStringUtf8(draw_, &colour, font, at(l), baseline, reinterpret_cast<const FcChar8*>(s.data()),
                      static_cast<int>(s.size()));
    XftDrawSetClip(draw_, nullptr);
    XftColorFree(d_, visual_, colormap_, &colour);
  }
  // The program's icon, averaged down to 64 units and laid over the navy.
  void make_icon() {
    auto png = decode_png(window_icon_png());
    if (!png || png->width == 0) return;
    const int side = at(64);
    if (side <= 0) return;
    char* pixels = static_cast<char*>(std::malloc(static_cast<size_t>(side) * side * 4));
    if (!pixels) return;
    icon_ = XCreateImage(d_, visual_, depth_, ZPixmap, 0, pixels, side, side, 32, 0);
    if (!icon_) {
      std::free(pixels);
      return;
    }
    const RgbaImage& img = *png;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const uint32_t x0 = x * img.width / side, x1 = std::max(x0 + 1, (x + 1) * img.width / side);
        const uint32_t y0 = y * img.height / side, y1 = std::max(y0 + 1, (y + 1) * img.height / side);
        double sum[3] = {0, 0, 0};
        uint32_t n = 0;
        for (uint32_t sy = y0; sy < y1; ++sy)
          for (uint32_t sx = x0; sx < x1; ++sx, ++n) {
            const uint8_t* p = &img.pixels[(static_cast<size_t>(sy) * img.width + sx) * 4];
            const double a = p[3] / 255.0;
            sum[0] += p[0] * a + kNavy.r * (1 - a);
            sum[1] += p[1] * a + kNavy.g * (1 - a);
            sum[2] += p[2] * a + kNavy.b * (1 - a);
          }
        const Colour c{static_cast<uint8_t>(sum[0] / n), static_cast<uint8_t>(sum[1] / n),
                       static_cast<uint8_t>(sum[2] / n)};
        XPutPixel(icon_, x, y, pixel(c));
      }
    }
  }

  Display* d_;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  Colormap colormap_ = 0;
  int w_ = 0, h_ = 0;
  Window window_ = 0;
  Pixmap pixmap_ = 0;
  GC gc_ = nullptr;
  XftDraw* draw_ = nullptr;
  XftFont* name_font_ = nullptr;
  XftFont* small_font_ = nullptr;
  XftFont* status_font_ = nullptr;
  XImage* icon_ = nullptr;
};

// The body of the "abertura" thread: tells `shown` the window (0 when there
// is none) and repaints it every 30 ms until asked to stop or out of time.
void run_splash_thread(std::promise<unsigned long>& shown, const std::atomic<bool>& stop, SplashOptions options) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    shown.set_value(0);
    return;
  }
  // Render must know this connection before Xft does. XCloseDisplay runs
  // the libraries' close hooks newest first: were Render's newer, it would
  // forget the connection first, and Xft's hook, freeing its cached glyph
  // sets after it, would register the closing connection with Render again
  // for good. A later connection at the same address would then be sent
  // requests under a freed extension record (garbage opcodes, X errors).
  int render_event_base = 0, render_error_base = 0;
  XRenderQueryExtension(d, &render_event_base, &render_error_base);
  {
    SplashWindow splash(d, options.dpi.value_or(display_dpi(d)));
    const auto start = std::chrono::steady_clock::now();
    splash.paint(0ms);
    shown.set_value(splash.window());
    while (!stop.load()) {
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      if (elapsed >= options.limit) break;
      while (XPending(d)) {
        XEvent event;
        XNextEvent(d, &event);
      }
      splash.paint(elapsed);
      pollfd fd{ConnectionNumber(d), POLLIN, 0};
      ::poll(&fd, 1, 30);
    }
  }
  XCloseDisplay(d);
}

}  // namespace

void prepare_display_threads() { XInitThreads(); }

std::optional<SplashHandle> start_splash(const SplashOptions& options) {
  SplashHandle handle;
  auto shown = std::make_shared<std::promise<unsigned long>>();
  std::future<unsigned long> window = shown->get_future();
  std::thread thread;
  try {
    thread = std::thread([shown, stop = handle.stop, options] {
      pthread_setname_np(pthread_self(), "abertura");
      run_splash_thread(*shown, *stop, options);
    });
  } catch (const std::system_error&) {
    return std::nullopt;  // no thread for it: the program runs without a splash
  }
  if (window.wait_for(2s) != std::future_status::ready) {
    // Left to itself: it closes at its time limit.
    thread.detach();
    return std::nullopt;
  }
  handle.window = window.get();
  if (handle.window == 0) {
    thread.join();
    return std::nullopt;
  }
  handle.open = true;
  handle.thread = std::move(thread);
  return handle;
}

}  // namespace tarnwick
