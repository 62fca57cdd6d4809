// Edit controls: a line of text (several with ES_MULTILINE) with a caret, a selection,
// a length limit, the modify flag, one level of undo and the clipboard keys.
//
// The text lives in the window's text; the selection is [selStart, selEnd) with the
// caret at selEnd. Lines of a multi-line edit end with "\r\n".
#include <algorithm>
#include <cstring>

#include "user/controls.h"

namespace user {

namespace {

// State of one edit. selStart is the fixed end of the selection and selEnd the moving one, so
// extending to the left leaves selStart greater than selEnd; code that needs the range takes the
// smaller and larger of the two.
struct EditState : ExtraState {
  int selStart = 0;
  int selEnd = 0;
  int limit = 30000;
  bool modified = false;
  int scroll = 0;       // the first character shown (single line)
  int firstLine = 0;    // the first line shown (multi-line)
  char password = '*';
  // The whole text before the last replacement. EM_UNDO swaps it with the current text, so undoing
  // twice restores the change.
  std::string undo;
  bool canUndo = false;
  bool focused = false;
  bool dragging = false;
};

bool Multi(const Window* w) { return (w->style & ES_MULTILINE) != 0; }
EditState* S(Window* w) { return StateOf<EditState>(w); }
int Len(const Window* w) { return static_cast<int>(w->text.size()); }

std::string Shown(const Window* w, const std::string& text) {
  // The masked text has the same length as the real one, so offsets into one are valid in the
  // other. Multi-line edits are never masked.
  if ((w->style & ES_PASSWORD) && !Multi(w)) return std::string(text.size(), StateOf<EditState>(const_cast<Window*>(w))->password);
  return text;
}

int LineHeight(Window* w) { return ControlMetrics(w).tmHeight; }

// The caller must select *old back and delete the DC when it is done measuring.
HDC MeasureDCFor(Window* w, HFONT* old) {
  HDC hdc = CreateCompatibleDC(nullptr);
  *old = SelectObject(hdc, ControlFont(w));
  return hdc;
}

int TextWidth(HDC hdc, const std::string& s, int from, int to) {
  if (to <= from) return 0;
  SIZE sz{0, 0};
  GetTextExtentPoint(hdc, s.c_str() + from, to - from, &sz);
  return sz.cx;
}

// Start offsets of the lines of the text.
std::vector<int> LineStarts(const std::string& t) {
  // There is always at least one line, starting at 0. "ab\r\ncd" gives 0 and 4; a text that ends
  // in "\r\n" gets a last, empty line starting at its end.
  std::vector<int> starts{0};
  for (size_t i = 0; i + 1 < t.size(); ++i)
    if (t[i] == '\r' && t[i + 1] == '\n') starts.push_back(static_cast<int>(i + 2));
  return starts;
}

int LineEnd(const std::string& t, int start) {
  size_t p = t.find("\r\n", start);
  return p == std::string::npos ? static_cast<int>(t.size()) : static_cast<int>(p);
}

int LineOf(const std::string& t, int pos) {
  // The last line that starts at or before pos. A position past the text gives the last line.
  std::vector<int> starts = LineStarts(t);
  int line = 0;
  for (size_t i = 0; i < starts.size(); ++i)
    if (starts[i] <= pos) line = static_cast<int>(i);
  return line;
}

void NotifyCode(HWND hwnd, UINT code) {
  // Goes by handle because an earlier notification may have destroyed the window; nothing is sent
  // then.
  if (Window* w = Find(hwnd)) Notify(w, code);
}

void PlaceCaret(Window* w) {
  EditState* s = S(w);
  // The caret belongs to the focused window, so an edit without the focus must not move it. Its
  // scroll position also stays as it is until then.
  if (!s->focused) return;
  HFONT old;
  HDC hdc = MeasureDCFor(w, &old);
  RECT r;
  GetClientRect(w->hwnd, &r);
  std::string shown = Shown(w, w->text);
  int x, y = 1;
  if (Multi(w)) {
    int line = LineOf(w->text, s->selEnd);
    int start = LineStarts(w->text)[line];
    x = 1 + TextWidth(hdc, shown, start, s->selEnd);
    y = 1 + (line - s->firstLine) * LineHeight(w);
  } else {
    // Keep the caret inside the box: scroll by a third of the width when it leaves.
    int width = r.right - r.left - 2;
    // When the caret is left of the view, up to four characters before it are brought in as well.
    if (s->selEnd < s->scroll) s->scroll = std::max(0, s->selEnd - 4);
    while (s->scroll < s->selEnd && TextWidth(hdc, shown, s->scroll, s->selEnd) > width) {
      if (!(w->style & ES_AUTOHSCROLL)) break;
      // Moves by a third of the characters between scroll and caret, at least one: from a distance
      // of 30 by 10, then by 6, until the caret fits.
      s->scroll = std::min(s->selEnd, s->scroll + std::max(1, (s->selEnd - s->scroll) / 3));
    }
    x = 1 + TextWidth(hdc, shown, s->scroll, s->selEnd);
  }
  SelectObject(hdc, old);
  DeleteDC(hdc);
  SetCaretPos(x, y);
}

// EN_UPDATE goes out before the repaint and EN_CHANGE after it. Either handler may destroy the
// edit, so w is looked up again here, and callers must not rely on their own w or state
// afterwards.
void Changed(Window* w, bool byUser) {
  HWND hwnd = w->hwnd;
  if (byUser) S(w)->modified = true;
  InvalidateRect(hwnd, nullptr, TRUE);
  NotifyCode(hwnd, EN_UPDATE);
  UpdateWindow(hwnd);
  if ((w = Find(hwnd))) PlaceCaret(w);
  NotifyCode(hwnd, EN_CHANGE);
}

// Replaces the selection with text, within the limit. Answers false when nothing fit.
bool Replace(Window* w, std::string text, bool byUser) {
  EditState* s = S(w);
  if (w->style & ES_UPPERCASE)
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  if (w->style & ES_LOWERCASE)
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (!Multi(w)) {
    // A single-line edit keeps only what comes before the first line break, so pasting several
    // lines inserts the first.
    size_t nl = text.find_first_of("\r\n");
    if (nl != std::string::npos) text.resize(nl);
  }
  int a = std::min(s->selStart, s->selEnd), b = std::max(s->selStart, s->selEnd);
  // Selected text makes room for the new: with limit 10, length 8 and 3 selected, 5 characters
  // fit. Room can be negative, since WM_SETTEXT ignores the limit; hence the signed comparison and
  // the max with 0 below.
  int room = s->limit - (Len(w) - (b - a));
  bool cut = false;
  if (static_cast<int>(text.size()) > room) {
    text.resize(std::max(0, room));
    cut = true;
  }
  // Nothing fits and nothing is selected, so text and undo stay untouched. With a selection the
  // replacement goes ahead, even if it only deletes.
  if (cut && text.empty() && a == b) {
    NotifyCode(w->hwnd, EN_MAXTEXT);
    MessageBeep(0);
    return false;
  }
  s->undo = w->text;
  s->canUndo = true;
  w->text.replace(a, b - a, text);
  s->selStart = s->selEnd = a + static_cast<int>(text.size());
  // Saved before Changed, after which w may no longer exist.
  HWND hwnd = w->hwnd;
  Changed(w, byUser);
  if (cut) NotifyCode(hwnd, EN_MAXTEXT);
  return true;
}

void SetSel(Window* w, int start, int end) {
  EditState* s = S(w);
  int n = Len(w);
  // Either end may be negative: a start below 0 drops the selection, an end below 0 means the end
  // of the text. So (0, -1) on five characters selects 0 to 5.
  if (start < 0) {  // no selection: the caret stays
    s->selStart = s->selEnd;
  } else {
    s->selStart = std::min(start, n);
    s->selEnd = end < 0 ? n : std::min(end, n);
  }
  InvalidateRect(w->hwnd, nullptr, TRUE);
  PlaceCaret(w);
}

void CopySelection(Window* w) {
  EditState* s = S(w);
  int a = std::min(s->selStart, s->selEnd), b = std::max(s->selStart, s->selEnd);
  // A masked text must not become readable by way of the clipboard, so nothing is copied from a
  // password edit.
  if (a == b || (w->style & ES_PASSWORD)) return;
  std::string part = w->text.substr(a, b - a);
  if (!OpenClipboard(w->hwnd)) return;
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, part.size() + 1);
  if (block) {
    memcpy(GlobalLock(block), part.c_str(), part.size() + 1);
    GlobalUnlock(block);
    // The clipboard owns the block from here on, so it is not freed. It has to be movable memory
    // and to hold the closing zero byte.
    SetClipboardData(CF_TEXT, block);
  }
  CloseClipboard();
}

void Paste(Window* w) {
  if (w->style & ES_READONLY) return;
  if (!OpenClipboard(w->hwnd)) return;
  std::string text;
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    const char* p = static_cast<const char*>(GlobalLock(h));
    // The length is bounded by the size of the block, which may be larger than the text or lack a
    // closing zero.
    if (p) text.assign(p, strnlen(p, GlobalSize(h)));
    GlobalUnlock(h);
  }
  CloseClipboard();
  // Runs after the clipboard is closed, because the parent's handlers may want to open it
  // themselves.
  if (!text.empty()) Replace(w, text, true);
}

int HitChar(Window* w, int x, int y) {
  EditState* s = S(w);
  HFONT old;
  HDC hdc = MeasureDCFor(w, &old);
  std::string shown = Shown(w, w->text);
  int start = s->scroll, end = Len(w);
  if (Multi(w)) {
    std::vector<int> starts = LineStarts(w->text);
    // Takes off the one-pixel margin, then clamps, so a click below the last line lands on the
    // last line.
    int line = std::clamp(s->firstLine + (y - 1) / std::max(1, LineHeight(w)), 0, static_cast<int>(starts.size()) - 1);
    start = starts[line];
    end = LineEnd(w->text, start);
  }
  int pos = start;
  while (pos < end) {
    int a = TextWidth(hdc, shown, start, pos), b = TextWidth(hdc, shown, start, pos + 1);
    // The middle of a character decides: for one that spans 10 to 18, an x - 1 below 14 puts the
    // caret before it, 14 or more after it.
    if (x - 1 < (a + b) / 2) break;
    ++pos;
  }
  SelectObject(hdc, old);
  DeleteDC(hdc);
  return pos;
}

void Paint(Window* w, HDC hdc) {
  EditState* s = S(w);
  RECT r;
  GetClientRect(w->hwnd, &r);
  HBRUSH back = ControlColors(w, hdc, CTLCOLOR_EDIT);
  FillRect(hdc, &r, back);
  HFONT old = SelectObject(hdc, ControlFont(w));
  // ControlColors has just let the parent set the text colour in the DC, so it must be read after
  // that call and before the runs below change it.
  COLORREF text = (w->style & WS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : GetTextColor(hdc);
  bool showSel = s->focused || (w->style & ES_NOHIDESEL);
  int a = std::min(s->selStart, s->selEnd), b = std::max(s->selStart, s->selEnd);
  std::string shown = Shown(w, w->text);
  int lh = LineHeight(w);
  // A single line is treated as one line that starts at the scroll position, so the same loop
  // paints both kinds.
  std::vector<int> starts = Multi(w) ? LineStarts(w->text) : std::vector<int>{s->scroll};
  int first = Multi(w) ? s->firstLine : 0;
  for (int line = first; line < static_cast<int>(starts.size()); ++line) {
    int from = starts[line], to = Multi(w) ? LineEnd(w->text, from) : Len(w);
    int y = 1 + (line - first) * lh;
    if (y > r.bottom) break;
    int x = 1;
    // Three runs: before, inside and after the selection.
    int cuts[4] = {from, std::clamp(a, from, to), std::clamp(b, from, to), to};
    for (int k = 0; k < 3; ++k) {
      int p = cuts[k], q = cuts[k + 1];
      if (q <= p) continue;
      bool lit = k == 1 && showSel;
      SetBkMode(hdc, lit ? OPAQUE : TRANSPARENT);
      SetBkColor(hdc, GetSysColor(COLOR_HIGHLIGHT));
      SetTextColor(hdc, lit ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
      TextOut(hdc, x, y, shown.c_str() + p, q - p);
      x += TextWidth(hdc, shown, p, q);
    }
  }
  SelectObject(hdc, old);
}

void MoveCaret(Window* w, int pos, bool extend) {
  EditState* s = S(w);
  // Callers may pass a position before the start or past the end, as the arrow keys do.
  pos = std::clamp(pos, 0, Len(w));
  s->selEnd = pos;
  if (!extend) s->selStart = pos;
  InvalidateRect(w->hwnd, nullptr, TRUE);
  PlaceCaret(w);
}

void Key(Window* w, WPARAM vk) {
  EditState* s = S(w);
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  int a = std::min(s->selStart, s->selEnd), b = std::max(s->selStart, s->selEnd);
  const std::string& t = w->text;
  switch (vk) {
    // Without Shift a selection collapses to its left edge. Otherwise the caret steps back one
    // character, or two over "\r\n", so that it never stops inside a line break; the right arrow
    // mirrors this.
    case VK_LEFT: MoveCaret(w, (!shift && a != b) ? a : s->selEnd - 1 - (s->selEnd >= 2 && t[s->selEnd - 1] == '\n' ? 1 : 0), shift); break;
    case VK_RIGHT: MoveCaret(w, (!shift && a != b) ? b : s->selEnd + 1 + (s->selEnd + 1 < Len(w) && t[s->selEnd] == '\r' ? 1 : 0), shift); break;
    case VK_HOME: MoveCaret(w, Multi(w) && !ctrl ? LineStarts(t)[LineOf(t, s->selEnd)] : 0, shift); break;
    case VK_END: MoveCaret(w, Multi(w) && !ctrl ? LineEnd(t, LineStarts(t)[LineOf(t, s->selEnd)]) : Len(w), shift); break;
    case VK_UP:
    case VK_DOWN:
      if (Multi(w)) {
        std::vector<int> starts = LineStarts(t);
        int line = LineOf(t, s->selEnd), col = s->selEnd - starts[line];
        int target = std::clamp(line + (vk == VK_UP ? -1 : 1), 0, static_cast<int>(starts.size()) - 1);
        // The column counts characters, not pixels, and is cut to the target line: from column 8
        // to a line of three characters, the caret lands at its end.
        MoveCaret(w, std::min(starts[target] + col, LineEnd(t, starts[target])), shift);
      }
      break;
    case VK_DELETE:
      if (w->style & ES_READONLY) break;
      if (shift) {
        CopySelection(w);
        if (a != b) Replace(w, "", true);
      } else {
        // With nothing selected, the next character is selected first, or both characters of a
        // line break, and then removed like any selection. At the end of the text nothing happens.
        if (a == b && b < Len(w)) s->selEnd = b + (t.compare(b, 2, "\r\n") == 0 ? 2 : 1), s->selStart = a;
        if (s->selStart != s->selEnd) Replace(w, "", true);
      }
      break;
    case VK_INSERT:
      if (ctrl) CopySelection(w);
      else if (shift) Paste(w);
      break;
  }
}

void Char(Window* w, WPARAM ch) {
  EditState* s = S(w);
  unsigned char c = static_cast<unsigned char>(ch);
  switch (c) {
    // Copying comes before the read-only test below, so it works in a read-only edit; Paste checks
    // the style itself.
    case 3: CopySelection(w); return;          // Ctrl+C
    case 22: Paste(w); return;                 // Ctrl+V
    case 24:                                   // Ctrl+X
      CopySelection(w);
      if (!(w->style & ES_READONLY) && s->selStart != s->selEnd) Replace(w, "", true);
      return;
    case 26:                                   // Ctrl+Z
      SendMessage(w->hwnd, EM_UNDO, 0, 0);
      return;
  }
  if (w->style & ES_READONLY) {
    MessageBeep(0);
    return;
  }
  if (c == 8) {
    if (s->selStart == s->selEnd && s->selEnd > 0) {
      // A line break is removed whole; deleting only its "\n" would leave a stray "\r".
      int back = s->selEnd >= 2 && w->text.compare(s->selEnd - 2, 2, "\r\n") == 0 ? 2 : 1;
      s->selStart = s->selEnd - back;
    }
    if (s->selStart != s->selEnd) Replace(w, "", true);
    return;
  }
  if (c == '\r') {
    if (Multi(w)) Replace(w, "\r\n", true);
    return;
  }
  // Drops the control characters not handled above, such as Tab.
  if (c < 32 || c == 127) return;
  Replace(w, std::string(1, static_cast<char>(c)), true);
}

}  // namespace

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  EditState* s = S(w);
  switch (msg) {
    case WM_NCCREATE: {
      LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
      s->selStart = s->selEnd = 0;
      return r;
    }
    case WM_GETDLGCODE:
      // These codes steer IsDialogMessage: characters and arrows stay with the edit, while Tab and
      // Enter serve the dialog. A multi-line edit with ES_WANTRETURN claims all keys, and so gets
      // Enter, Tab and Escape as well.
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | (Multi(w) && (w->style & ES_WANTRETURN) ? DLGC_WANTALLKEYS : 0);
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      w->text = text ? text : "";  // the limit is for typing only
      s->selStart = s->selEnd = 0;
      s->scroll = s->firstLine = 0;
      s->modified = false;
      s->canUndo = false;
      // Not marked as the user's change: EN_CHANGE is still sent, but the modify flag stays clear.
      Changed(w, false);
      return TRUE;
    }
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_CHAR:
      Char(w, wParam);
      return 0;
    case WM_KEYDOWN:
      Key(w, wParam);
      return 0;
    case WM_SETFOCUS: {
      // Must be set before PlaceCaret, which does nothing for an edit without the focus. The caret
      // is placed before it is shown, so it does not flash at an old spot.
      s->focused = true;
      CreateCaret(hwnd, nullptr, 1, LineHeight(w));
      PlaceCaret(w);
      ShowCaret(hwnd);
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyCode(hwnd, EN_SETFOCUS);
      return 0;
    }
    case WM_KILLFOCUS:
      s->focused = false;
      DestroyCaret();
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyCode(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(hwnd);
      // Moving the focus runs handlers in other windows, which may have destroyed this one.
      if (!(w = Find(hwnd))) return 0;
      int pos = HitChar(w, static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)));
      if (msg == WM_LBUTTONDBLCLK) {
        // A word reaches to the nearest white space on both sides: in "foo bar", a double click at
        // 5 selects 4 to 7.
        int a = pos, b = pos;
        while (a > 0 && !isspace(static_cast<unsigned char>(w->text[a - 1]))) --a;
        while (b < Len(w) && !isspace(static_cast<unsigned char>(w->text[b]))) ++b;
        SetSel(w, a, b);
        return 0;
      }
      MoveCaret(w, pos, (wParam & MK_SHIFT) != 0);
      s->dragging = true;
      // With the mouse captured, the drag goes on outside the window and the button release still
      // arrives here.
      SetCapture(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->dragging)
        MoveCaret(w, HitChar(w, static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))), true);
      return 0;
    case WM_LBUTTONUP:
      if (s->dragging) {
        s->dragging = false;
        ReleaseCapture();
      }
      return 0;
    case EM_GETSEL:
      return MAKELONG(std::min(s->selStart, s->selEnd), std::max(s->selStart, s->selEnd));
    case EM_SETSEL: {
      // Read as signed 16-bit values so that -1 keeps its special meaning in SetSel.
      int start = static_cast<SHORT>(LOWORD(lParam)), end = static_cast<SHORT>(HIWORD(lParam));
      SetSel(w, start, end);
      return TRUE;
    }
    case EM_GETMODIFY:
      return s->modified;
    case EM_SETMODIFY:
      s->modified = wParam != 0;
      return 0;
    case EM_LIMITTEXT:
      s->limit = wParam ? static_cast<int>(wParam) : 30000;
      return 0;
    case EM_REPLACESEL:
      // A change by the program, so the modify flag is left alone, but the limit and EN_CHANGE
      // apply as for typing.
      Replace(w, lParam ? reinterpret_cast<const char*>(lParam) : "", false);
      return 0;
    case EM_GETLINECOUNT:
      return Multi(w) ? static_cast<LRESULT>(LineStarts(w->text).size()) : 1;
    case EM_LINEINDEX: {
      std::vector<int> starts = LineStarts(w->text);
      // As a signed 16-bit value, 0xFFFF is negative and stands for the caret's line. A line past
      // the end gives -1.
      int line = static_cast<int>(static_cast<SHORT>(wParam)) < 0 ? LineOf(w->text, s->selEnd) : static_cast<int>(wParam);
      return line < static_cast<int>(starts.size()) ? starts[line] : -1;
    }
    case EM_LINEFROMCHAR:
      return LineOf(w->text, static_cast<int>(static_cast<SHORT>(wParam)) < 0 ? s->selEnd : static_cast<int>(wParam));
    case EM_LINELENGTH: {
      int pos = static_cast<int>(static_cast<SHORT>(wParam)) < 0 ? s->selEnd : static_cast<int>(wParam);
      int start = LineStarts(w->text)[LineOf(w->text, pos)];
      return LineEnd(w->text, start) - start;
    }
    case EM_GETLINE: {
      std::vector<int> starts = LineStarts(w->text);
      if (wParam >= starts.size() || !lParam) return 0;
      char* buf = reinterpret_cast<char*>(lParam);
      int size = *reinterpret_cast<WORD*>(buf);  // the buffer's size comes in its first word
      int start = starts[wParam];
      std::string line = w->text.substr(start, LineEnd(w->text, start) - start);
      // The size was read before the copy overwrites that word. No closing zero is added, so the
      // caller must use the returned count.
      int n = std::min<int>(size, static_cast<int>(line.size()));
      memcpy(buf, line.data(), n);
      return n;
    }
    case EM_CANUNDO:
      return s->canUndo;
    case EM_UNDO:
    case WM_UNDO:
      if (!s->canUndo) return FALSE;
      std::swap(w->text, s->undo);
      s->selStart = s->selEnd = Len(w);
      Changed(w, true);
      return TRUE;
    case EM_EMPTYUNDOBUFFER:
      s->canUndo = false;
      return 0;
    case EM_SETPASSWORDCHAR:
      s->password = static_cast<char>(wParam);
      // The style bit turns on masking in Shown and the refusal to copy together.
      if (wParam) w->style |= ES_PASSWORD;
      else w->style &= ~ES_PASSWORD;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case EM_SETREADONLY:
      if (wParam) w->style |= ES_READONLY;
      else w->style &= ~ES_READONLY;
      return TRUE;
    case EM_GETFIRSTVISIBLELINE:
      return Multi(w) ? s->firstLine : s->scroll;
    case WM_CUT:
      CopySelection(w);
      if (s->selStart != s->selEnd && !(w->style & ES_READONLY)) Replace(w, "", true);
      return 0;
    case WM_COPY:
      CopySelection(w);
      return 0;
    case WM_PASTE:
      Paste(w);
      return 0;
    case WM_CLEAR:
      if (s->selStart != s->selEnd && !(w->style & ES_READONLY)) Replace(w, "", true);
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_ERASEBKGND:
      // Claims the background is done, because Paint fills the whole client area itself; erasing
      // first would only flicker.
      return 1;
    case WM_PAINT:
      return PaintControl(hwnd, w, Paint);
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace user
