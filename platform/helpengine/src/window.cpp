// The help window: a frame with the buttons Contents, Search, Back and Print above the
// topic view, which paints the laid-out topic, scrolls it and follows its hotspots.
#include <algorithm>

#include "internal.h"

namespace helpengine {

namespace {

// Runs the help window and its topic pane on one shared View, handed out by V(), and on the
// Session from S(). EnsureWindow registers the classes and creates the frame, whose WM_CREATE adds
// the buttons and the pane; TopicChanged then shows a new topic by resetting the scroll position
// and having Relayout build the pieces. Painting, hit testing and VisibleHotspots read those
// pieces, which are in layout coordinates, so v.scroll is added to or taken from y when crossing
// to the view. Clicks end in Follow, which calls ShowTopic or RunMacro.
constexpr char kWindowClass[] = "BrisleHelp";
constexpr char kTopicClass[] = "BrisleHelpTopic";
constexpr int kBarHeight = 30;
enum : int { kContents = 1001, kSearch, kBack, kPrint, kTopicView = 1100 };

struct View {
  TopicLayout layout;
  std::unique_ptr<Fonts> fonts;
  int scroll = 0;         // pixels of the layout above the view
  int pressed = -1;       // the hotspot the left button went down on
};

// The static outlives the window, so WM_DESTROY has to empty the layout and fonts itself and
// EnsureWindow has to reset the scroll position.
View& V() {
  static View view;
  return view;
}

int ClientHeight(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  return r.bottom - r.top;
}

void UpdateScrollBar(HWND view) {
  View& v = V();
  // The range is what does not fit: a layout 900 high in a view of 400 scrolls 0 to 500, and a
  // stored scroll of 600 is pulled back to 500. A shorter or empty layout gives 0.
  const int range = std::max(0, v.layout.height - ClientHeight(view));
  v.scroll = std::clamp(v.scroll, 0, range);
  SetScrollRange(view, SB_VERT, 0, range, FALSE);
  SetScrollPos(view, SB_VERT, v.scroll, TRUE);
}

void Relayout(HWND view) {
  View& v = V();
  Session& s = S();
  // The fonts are made on the first layout and kept until WM_DESTROY; WM_PAINT draws nothing
  // before that.
  if (!v.fonts) {
    HDC screen = GetDC(nullptr);
    v.fonts = std::make_unique<Fonts>(GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
  }
  // Emptied first, so that without a topic no old pieces or hotspots remain and the scroll range
  // falls to 0.
  v.layout = TopicLayout{};
  if (s.topic) {
    HDC dc = GetDC(view);
    RECT r;
    GetClientRect(view, &r);
    v.layout = LayoutTopic(dc, *v.fonts, *s.topic, r.right - r.left, GetDeviceCaps(dc, LOGPIXELSY));
    ReleaseDC(view, dc);
  }
  UpdateScrollBar(view);
}

void ScrollTo(HWND view, int pos) {
  View& v = V();
  const int old = v.scroll;
  // Callers may pass a position out of range, since UpdateScrollBar clamps it. The comparison uses
  // the clamped value, so scrolling further at either end repaints nothing.
  v.scroll = pos;
  UpdateScrollBar(view);
  if (v.scroll != old) InvalidateRect(view, nullptr, TRUE);
}

// Takes layout coordinates, so callers add v.scroll to the mouse's y. Right and bottom edges are
// exclusive, and pieces with the same hotspot index count as one hotspot.
int HotspotAt(int x, int y) {
  const View& v = V();
  for (const Piece& p : v.layout.pieces)
    if (p.hotspot >= 0 && x >= p.x && x < p.x + p.cx && y >= p.y && y < p.y + p.cy) return p.hotspot;
  return -1;
}

void Follow(int hotspot) {
  const View& v = V();
  if (hotspot < 0 || hotspot >= static_cast<int>(v.layout.hotspots.size())) return;
  const HotspotTarget target = v.layout.hotspots[static_cast<size_t>(hotspot)];  // the layout changes below
  if (target.kind == RunKind::Jump) ShowTopic(target.context);
  else RunMacro(target.macro);
}

LRESULT CALLBACK TopicProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  View& v = V();
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      // Only the invalid band is drawn. With scroll 200 and rows 50 to 80 invalid, layout rows 250
      // to 280 are drawn starting at y 50.
      if (dc && v.fonts) DrawPieces(dc, *v.fonts, v.layout, v.scroll + ps.rcPaint.top, v.scroll + ps.rcPaint.bottom,
                                    0, ps.rcPaint.top);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SIZE:
      // The layout is made for the client width, so a new size needs a new layout and a new scroll
      // range.
      Relayout(hwnd);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_VSCROLL: {
      // A page leaves 16 pixels of the old view in sight: 384 in a view 400 high. In a very low
      // view it is still one line, so paging keeps moving.
      const int line = 16, page = std::max(line, ClientHeight(hwnd) - line);
      switch (LOWORD(wParam)) {
        case SB_LINEUP: ScrollTo(hwnd, v.scroll - line); break;
        case SB_LINEDOWN: ScrollTo(hwnd, v.scroll + line); break;
        case SB_PAGEUP: ScrollTo(hwnd, v.scroll - page); break;
        case SB_PAGEDOWN: ScrollTo(hwnd, v.scroll + page); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: ScrollTo(hwnd, static_cast<short>(LOWORD(lParam))); break;
        case SB_TOP: ScrollTo(hwnd, 0); break;
        case SB_BOTTOM: ScrollTo(hwnd, v.layout.height); break;
      }
      return 0;
    }
    case WM_KEYDOWN: {
      // The keys are sent on as scroll codes, so the keyboard shares the steps and the clamping of
      // WM_VSCROLL.
      const UINT codes[][2] = {{VK_UP, SB_LINEUP}, {VK_DOWN, SB_LINEDOWN}, {VK_PRIOR, SB_PAGEUP},
                               {VK_NEXT, SB_PAGEDOWN}, {VK_HOME, SB_TOP}, {VK_END, SB_BOTTOM}};
      for (const auto& c : codes)
        if (wParam == c[0]) SendMessage(hwnd, WM_VSCROLL, c[1], 0);
      return 0;
    }
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      // The casts to short keep negative coordinates negative. The hotspot is only remembered here
      // and followed when the button comes up.
      v.pressed = HotspotAt(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)) + v.scroll);
      return 0;
    case WM_LBUTTONUP: {
      const int hit = HotspotAt(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)) + v.scroll);
      // The button must come up on the hotspot it went down on; the test for hit >= 0 keeps two
      // misses, both -1, from counting as a match.
      const bool follow = hit >= 0 && hit == v.pressed;
      v.pressed = -1;
      if (follow) Follow(hit);
      return 0;
    }
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

HWND Button(HWND parent, int id, const char* text, int x) {
  // For a child window the menu argument carries the control id, which comes back in WM_COMMAND.
  // The buttons are 72 wide and placed 76 apart.
  return CreateWindow("BUTTON", text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x, 4, 72, 22, parent,
                      reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), EngineInstance(), nullptr);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      Button(hwnd, kContents, "&Contents", 6);
      Button(hwnd, kSearch, "&Search", 82);
      Button(hwnd, kBack, "&Back", 158);
      Button(hwnd, kPrint, "&Print", 234);
      S().topicView = CreateWindow(kTopicClass, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER, 0, kBarHeight, 0, 0,
                                   hwnd, reinterpret_cast<HMENU>(static_cast<uintptr_t>(kTopicView)),
                                   EngineInstance(), nullptr);
      // Returning -1 makes CreateWindow fail, so EnsureWindow reports false when there is no topic
      // view.
      return S().topicView ? 0 : -1;
    case WM_SIZE:
      // The view gets its first real size here. A client height below the bar's 30 pixels would
      // give a negative height, hence the 0.
      MoveWindow(S().topicView, 0, kBarHeight, LOWORD(lParam), std::max(0, HIWORD(lParam) - kBarHeight), TRUE);
      return 0;
    case WM_SETFOCUS:
      if (S().topicView) SetFocus(S().topicView);
      return 0;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kContents: ShowContents(); break;
        case kSearch: RunSearch(""); break;
        case kBack: Back(); break;
        case kPrint: PrintTopic(); break;
        default: return DefWindowProc(hwnd, msg, wParam, lParam);
      }
      // The clicked button took the focus; giving it back lets the arrow and page keys scroll the
      // topic again.
      if (S().topicView) SetFocus(S().topicView);
      return 0;
    case WM_DESTROY:
      V().layout = TopicLayout{};
      V().fonts.reset();
      WindowClosed();
      return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

void RegisterClasses() {
  WNDCLASS wc{};
  // The classes stay registered after the window closes, so a second opening finds them and skips
  // this.
  if (!GetClassInfo(EngineInstance(), kWindowClass, &wc)) {
    wc = WNDCLASS{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = EngineInstance();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kWindowClass;
    RegisterClass(&wc);
  }
  if (!GetClassInfo(EngineInstance(), kTopicClass, &wc)) {
    wc = WNDCLASS{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = TopicProc;
    wc.hInstance = EngineInstance();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kTopicClass;
    RegisterClass(&wc);
  }
}

}  // namespace

bool EnsureWindow() {
  Session& s = S();
  if (s.window && IsWindow(s.window)) return true;
  RegisterClasses();
  // The right part of the screen, beside the program that asked.
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // On a screen of 1920 x 1080 the window is 1056 x 864 with its left edge at 856, 8 pixels from
  // the right.
  const int w = sw * 11 / 20, h = sh * 4 / 5;
  V().scroll = 0;
  s.window = CreateWindow(kWindowClass, "Help", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, sw - w - 8, 8, w, h, nullptr, nullptr,
                          EngineInstance(), nullptr);
  if (!s.window) return false;
  ShowWindow(s.window, SW_SHOWNORMAL);
  return true;
}

void TopicChanged() {
  Session& s = S();
  if (!s.window || !s.topic) return;
  SetWindowText(s.window, s.file && !s.file->file.title.empty() ? s.file->file.title.c_str() : "Help");
  SetWindowText(s.topicView, s.topic->title.c_str());
  EnableWindow(GetDlgItem(s.window, kBack), !s.history.empty());
  // Reset before Relayout, which clamps and shows whatever position it finds; otherwise the new
  // topic would open at the old one's offset.
  V().scroll = 0;
  Relayout(s.topicView);
  InvalidateRect(s.topicView, nullptr, TRUE);
  // A disabled window, as under a modal dialog, is not activated.
  if (GetActiveWindow() != s.window && IsWindowEnabled(s.window)) SetActiveWindow(s.window);
  UpdateWindow(s.window);
}

void DestroyHelpWindow() {
  // DestroyWindow sends WM_DESTROY before it returns, and the clean-up happens there.
  if (S().window) DestroyWindow(S().window);
}

std::vector<HelpEngineHotspot> VisibleHotspots() {
  std::vector<HelpEngineHotspot> out;
  const View& v = V();
  if (!S().window) return out;
  for (const Piece& p : v.layout.pieces) {
    if (p.hotspot < 0) continue;
    // One entry for each hotspot piece, in the topic view's client coordinates. The list is not
    // clipped to the view: a piece at y 100 with scroll 300 has its top at -200.
    out.push_back(HelpEngineHotspot{RECT{p.x, p.y - v.scroll, p.x + p.cx, p.y + p.cy - v.scroll},
                                    v.layout.hotspots[static_cast<size_t>(p.hotspot)].text});
  }
  return out;
}

}  // namespace helpengine
