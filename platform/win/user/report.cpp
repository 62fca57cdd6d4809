// The window report: with BRISLE_WINDOW_REPORT=FILE, each time the program waits for
// input and what it shows has changed since the last report, FILE is replaced by a
// JSON description of the screen as the window system knows it, for tests that drive
// the program from outside (docs/headless.md):
//
//   {"seq": 12, "active": 36, "focus": 41, "windows": [WINDOW, ...]}
//   WINDOW = {"hwnd": 36, "class": "#32770", "id": 0, "text": "System Options",
//             "rect": [l, t, r, b], "client": [l, t, r, b], "style": N, "enabled": true,
//             "minimized": false, "maximized": false, "caption_active": true,
//             "menu": [ITEM, ...], "children": [WINDOW, ...]}
//   ITEM = {"text": "E&xit", "id": 57665, "grayed": false, "checked": false,
//           "separator": false, "popup": false}
//
// Only visible windows are listed, top-level ones topmost first and children in z-order;
// rectangles are screen coordinates. "menu" holds the items of a window's menu bar, or
// of the menu an open popup menu window shows. Texts are UTF-8.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "user/internal.h"
#include "user/menuloop.h"
#include "win/text.h"

namespace user {

namespace {

struct ReportState {
  bool checked = false;
  std::string path;  // empty: no report
  std::string last;  // the windows of the last report
  int seq = 0;
};

ReportState& R() {
  static ReportState* r = new ReportState;
  return *r;
}

std::string Json(const std::string& ansi) {
  std::string out = "\"";
  for (char c : WinAnsiToUtf8(ansi)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string Rect(const RECT& r) {
  return "[" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + "]";
}

std::string Bool(bool b) { return b ? "true" : "false"; }

unsigned HandleNumber(HWND h) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(h)); }

std::string Items(HMENU menu) {
  Menu* m = FindMenu(menu);
  if (!m) return "[]";
  std::string out = "[";
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem& it = m->items[i];
    if (i) out += ", ";
    out += "{\"text\": " + Json(it.text) + ", \"id\": " + std::to_string(it.id) +
           ", \"grayed\": " + Bool(it.flags & (MF_GRAYED | MF_DISABLED)) + ", \"checked\": " + Bool(it.flags & MF_CHECKED) +
           ", \"separator\": " + Bool(it.flags & MF_SEPARATOR) + ", \"popup\": " + Bool(it.popup != nullptr) + "}";
  }
  return out + "]";
}

std::string Describe(Window* w, const std::string& indent) {
  std::string out = indent + "{\"hwnd\": " + std::to_string(HandleNumber(w->hwnd)) + ", \"class\": " + Json(w->cls->name) +
                    ", \"id\": " + std::to_string(IsTopLevel(w) ? 0 : w->id) + ", \"text\": " + Json(w->text) +
                    ", \"rect\": " + Rect(ScreenRect(w)) + ", \"client\": " + Rect(ClientScreenRect(w)) +
                    ", \"style\": " + std::to_string(w->style) + ", \"enabled\": " + Bool(!(w->style & WS_DISABLED)) +
                    ", \"minimized\": " + Bool(w->style & WS_MINIMIZE) + ", \"maximized\": " + Bool(w->style & WS_MAXIMIZE) +
                    ", \"caption_active\": " + Bool(w->active);
  HMENU menu = IsTopLevel(w) && !(w->style & WS_CHILD) ? w->menu : nullptr;
  if (w->cls->name == "#32768") menu = OpenMenuOf(w->hwnd);
  if (menu) out += ", \"menu\": " + Items(menu);
  std::string kids;
  for (Window* c : w->children) {
    if (!(c->style & WS_VISIBLE)) continue;
    kids += (kids.empty() ? "\n" : ",\n") + Describe(c, indent + "  ");
  }
  out += ", \"children\": [" + kids + (kids.empty() ? "" : "\n" + indent) + "]}";
  return out;
}

}  // namespace

void ReportScreen() {
  ReportState& r = R();
  if (!r.checked) {
    r.checked = true;
    if (const char* p = getenv("BRISLE_WINDOW_REPORT")) r.path = p;
  }
  if (r.path.empty()) return;
  std::string windows;
  for (Window* w : Desktop()->children) {
    if (!(w->style & WS_VISIBLE)) continue;
    windows += (windows.empty() ? "\n" : ",\n") + Describe(w, "  ");
  }
  Window* active = ActiveWindow();
  std::string state = "\"active\": " + std::to_string(active ? HandleNumber(active->hwnd) : 0) +
                      ", \"focus\": " + std::to_string(HandleNumber(GetFocus())) + ", \"windows\": [" + windows + "\n]}";
  if (state == r.last) return;
  r.last = state;
  std::string text = "{\"seq\": " + std::to_string(++r.seq) + ", " + state + "\n";
  // Written beside the file and renamed over it, so that a reader never sees half of it.
  std::string tmp = r.path + ".tmp";
  FILE* f = fopen(tmp.c_str(), "w");
  if (!f) return;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = fclose(f) == 0 && ok;
  if (ok) rename(tmp.c_str(), r.path.c_str());
  else remove(tmp.c_str());
}

}  // namespace user
