// The X11 backend: shows the screen image in one X window and turns X mouse and key
// events into input.
//
// The screen image is 0x00RRGGBB per pixel, which is the layout of a 24-bit TrueColor
// visual's 32-bit pixels: the damaged part is put into the window as it is.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <sys/select.h>

#include "user/internal.h"
#include "win/gdi_host.h"
#include "win/user_host.h"

namespace user {

namespace {

// Letters, digits, F-keys and keypad digits are contiguous in both numberings, so an offset is
// enough: XK_c and XK_C both become 'A' + 2, which is 'C'. A result of 0 means no virtual key, and
// Drain then tries the key as text.
UINT VirtualKey(KeySym sym) {
  if (sym >= XK_a && sym <= XK_z) return static_cast<UINT>('A' + (sym - XK_a));
  if (sym >= XK_A && sym <= XK_Z) return static_cast<UINT>('A' + (sym - XK_A));
  if (sym >= XK_0 && sym <= XK_9) return static_cast<UINT>('0' + (sym - XK_0));
  if (sym >= XK_F1 && sym <= XK_F12) return static_cast<UINT>(VK_F1 + (sym - XK_F1));
  if (sym >= XK_KP_0 && sym <= XK_KP_9) return static_cast<UINT>(VK_NUMPAD0 + (sym - XK_KP_0));
  switch (sym) {
    case XK_BackSpace: return VK_BACK;
    case XK_Tab: case XK_ISO_Left_Tab: return VK_TAB;
    case XK_Return: case XK_KP_Enter: return VK_RETURN;
    case XK_Escape: return VK_ESCAPE;
    case XK_space: return VK_SPACE;
    case XK_Shift_L: case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L: case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: return VK_MENU;
    case XK_Caps_Lock: return VK_CAPITAL;
    case XK_Prior: return VK_PRIOR;
    case XK_Next: return VK_NEXT;
    case XK_End: return VK_END;
    case XK_Home: return VK_HOME;
    case XK_Left: return VK_LEFT;
    case XK_Up: return VK_UP;
    case XK_Right: return VK_RIGHT;
    case XK_Down: return VK_DOWN;
    case XK_Insert: return VK_INSERT;
    case XK_Delete: return VK_DELETE;
    case XK_KP_Multiply: return VK_MULTIPLY;
    case XK_KP_Add: return VK_ADD;
    case XK_KP_Subtract: return VK_SUBTRACT;
    case XK_KP_Decimal: return VK_DECIMAL;
    case XK_KP_Divide: return VK_DIVIDE;
    // Both symbols on one key share a code, so the result does not depend on which of the two the
    // layout puts in the unshifted position.
    case XK_semicolon: case XK_colon: return 0xBA;
    case XK_equal: case XK_plus: return 0xBB;
    case XK_comma: case XK_less: return 0xBC;
    case XK_minus: case XK_underscore: return 0xBD;
    case XK_period: case XK_greater: return 0xBE;
    case XK_slash: case XK_question: return 0xBF;
    case XK_grave: case XK_asciitilde: return 0xC0;
    case XK_bracketleft: case XK_braceleft: return 0xDB;
    case XK_backslash: case XK_bar: return 0xDC;
    case XK_bracketright: case XK_braceright: return 0xDD;
    case XK_apostrophe: case XK_quotedbl: return 0xDE;
  }
  return 0;
}

// Other buttons, such as 4 and 5 that X uses for the wheel, give 0, and Drain drops them.
UINT ButtonMessage(unsigned button, bool down) {
  switch (button) {
    case Button1: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case Button2: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    case Button3: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
  }
  return 0;
}

// Pump drives everything: it shows pending damage, turns queued X events into input through Drain,
// and waits on the connection only when there was nothing to do. PutRect is the one path to the
// window, shared by Present and by Expose events.
class X11Backend : public Backend {
 public:
  // Takes over the open display; the destructor closes it.
  X11Backend(Display* display) : display_(display) {
    int screen = DefaultScreen(display_);
    width_ = GdiScreenWidth();
    height_ = GdiScreenHeight();
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, width_, height_, 0,
                                  BlackPixel(display_, screen), BlackPixel(display_, screen));
    XStoreName(display_, window_, "Brisle View");
    XSelectInput(display_, window_,
                 ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask);
    // Equal minimum and maximum sizes ask the window manager to keep the window as large as the
    // screen image, because PutRect copies without scaling.
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = width_;
    hints.min_height = hints.max_height = height_;
    XSetWMNormalHints(display_, window_, &hints);
    // By joining this protocol the window gets a ClientMessage when the user closes it; otherwise
    // the window manager may simply cut the connection.
    deleteAtom_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display_, window_, &deleteAtom_, 1);
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    XMapWindow(display_, window_);
    XFlush(display_);
    trueColor_ = DefaultDepth(display_, screen) >= 24;
  }

  // The context and the window belong to the connection, so they go before it is closed.
  ~X11Backend() override {
    XFreeGC(display_, gc_);
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }

  // Returns true even when the wait ends without an event. A timeout of 0 only polls, and a
  // negative one waits without limit.
  bool Pump(int timeoutMs) override {
    Present();
    // Draining has to come before select: Xlib may already have read events into its own queue,
    // where the socket no longer shows them.
    bool any = Drain();
    if (any || timeoutMs == 0) return true;
    int fd = ConnectionNumber(display_);
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    // Milliseconds are split into seconds and microseconds: 1500 becomes 1 s and 500000 us.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    select(fd + 1, &set, nullptr, nullptr, timeoutMs < 0 ? nullptr : &tv);
    Drain();
    return true;
  }

  void Present() override {
    RECT r;
    if (!GdiTakeScreenDamage(&r)) return;
    PutRect(r);
  }

 private:
  void PutRect(const RECT& r) {
    if (!trueColor_) return;
    int stride = 0;
    const uint32_t* pixels = GdiScreenPixels(&stride);
    if (!pixels) return;
    // The XImage is only a header over the screen's own memory, so no pixels are copied here. The
    // row length is given in bytes, four for each pixel of the stride.
    XImage* image = XCreateImage(display_, DefaultVisual(display_, DefaultScreen(display_)),
                                 DefaultDepth(display_, DefaultScreen(display_)), ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<uint32_t*>(pixels)), width_, height_, 32,
                                 stride * 4);
    if (!image) return;
    // Source and target positions are the same, since window and screen image match pixel for
    // pixel.
    XPutImage(display_, window_, gc_, image, r.left, r.top, r.left, r.top, r.right - r.left, r.bottom - r.top);
    // XDestroyImage frees whatever data pointer it finds, so this must be cleared first.
    image->data = nullptr;  // the pixels are the screen's, not the image's
    XDestroyImage(image);
    XFlush(display_);
  }

  // Turns the X events that are there into input; true when there were any.
  bool Drain() {
    bool any = false;
    while (XPending(display_)) {
      XEvent e;
      XNextEvent(display_, &e);
      any = true;
      switch (e.type) {
        case Expose:
          // X gives a position and a size while RECT wants edges: x 10 and width 20 make right 30.
          // The pixels are put again from the screen image, with no repaint by the windows.
          PutRect(RECT{e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height});
          break;
        case MotionNotify:
          WinInjectMouse(WM_MOUSEMOVE, POINT{e.xmotion.x, e.xmotion.y});
          break;
        case ButtonPress:
        case ButtonRelease:
          if (UINT msg = ButtonMessage(e.xbutton.button, e.type == ButtonPress))
            WinInjectMouse(msg, POINT{e.xbutton.x, e.xbutton.y});
          break;
        case KeyPress:
        case KeyRelease: {
          // Index 0 asks for the unshifted symbol, so Shift+A still arrives as the A key, with
          // Shift reported as a key of its own.
          KeySym sym = XLookupKeysym(&e.xkey, 0);
          UINT vk = VirtualKey(sym);
          if (vk) {
            WinInjectKey(e.type == KeyPress ? WM_KEYDOWN : WM_KEYUP, vk);
          } else if (e.type == KeyPress) {
            // Characters without a key of their own come as they are (Latin-1 is 1252 there).
            char text[8];
            int n = XLookupString(&e.xkey, text, sizeof text, nullptr, nullptr);
            if (n == 1) WinInjectText(text);
          }
          break;
        }
        case ClientMessage:
          // The first data item names the protocol; other client messages are ignored.
          if (static_cast<Atom>(e.xclient.data.l[0]) == deleteAtom_) {
            // Closing goes to the active window as a system command, so that window can handle it
            // like its own close; with no active window the message loop is told to quit.
            Window* a = ActiveWindow();
            if (a) PostMessage(a->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            else PostQuitMessage(0);
          }
          break;
      }
    }
    return any;
  }

  Display* display_;
  ::Window window_;
  GC gc_;
  Atom deleteAtom_;
  // Read once in the constructor; the XImage in PutRect is described with this size.
  int width_;
  int height_;
  bool trueColor_ = true;
};

}  // namespace

// A null name makes Xlib use the DISPLAY environment variable. The result is null when no server
// can be reached, so the caller has to check it.
std::unique_ptr<Backend> MakeX11Backend() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  return std::make_unique<X11Backend>(display);
}

}  // namespace user
