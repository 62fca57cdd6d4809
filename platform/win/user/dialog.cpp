// Dialogs: made from compiled-in templates in dialog units, modal (a nested loop with
// the owner disabled) or modeless, with the dialog keys and the default push button.
//
// Dialog units: x is a quarter of the dialog font's average character width, y an eighth
// of its height. Without a person, a modal dialog is answered from BRISLE_ANSWERS or
// ended with IDCANCEL (docs/headless.md).
#include <cstring>
#include <sstream>

#include "user/controls.h"
#include "user/headless_format.h"
#include "user/menuloop.h"
#include "win/user_host.h"

namespace user {

namespace {

// Per-dialog state behind the window, reached through S. ended and result carry the answer from
// EndDialog to RunModal: EndDialog only records them, and the loop reads them and destroys the
// window. The destructor frees the font, so the font lives as long as the state does.
struct DialogState : ExtraState {
  SIZE base{6, 13};       // dialog base units in pixels
  HFONT font = nullptr;   // the template's font, owned
  bool ended = false;
  bool modal = false;
  int result = 0;
  // Enter presses IDOK unless the template holds a BS_DEFPUSHBUTTON item or DM_SETDEFID names
  // another id.
  UINT defId = IDOK;
  // Written when the dialog is deactivated, read when it is activated or given the focus. The
  // control may have been destroyed in between, so readers test it with IsWindow first.
  HWND savedFocus = nullptr;
  std::string templateName;
  ~DialogState() override {
    if (font) DeleteObject(font);
  }
};

DialogState* S(Window* w) { return StateOf<DialogState>(w); }

// Messages whose answer is the dialog procedure's own result, not DWL_MSGRESULT.
bool AnswersDirectly(UINT msg) {
  switch (msg) {
    case WM_CTLCOLOR:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG:
      return true;
  }
  return false;
}

// A control that can take the focus: shown and enabled itself (the dialog may still be
// hidden while it is set up).
bool Usable(HWND h) {
  LONG_PTR style = GetWindowLong(h, GWL_STYLE);
  return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// Walks the direct children in sibling order and skips hidden or disabled ones. Null means that no
// child can take the focus by Tab.
HWND FirstTabStop(HWND dlg) {
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if ((GetWindowLong(c, GWL_STYLE) & WS_TABSTOP) && Usable(c)) return c;
  return nullptr;
}

// The control of dlg that holds h (h itself, or the child of dlg above it).
HWND ControlOf(HWND dlg, HWND h) {
  // Climbs parent by parent, so a window nested inside a control yields the control itself.
  // Reaching a window without WS_CHILD means h is not below dlg, and the answer is null; a null h
  // gives null too.
  while (h && GetParent(h) != dlg) {
    h = GetParent(h);
    if (!h || !(GetWindowLong(h, GWL_STYLE) & WS_CHILD)) return nullptr;
  }
  return h;
}

// Passing the message lets a control decide for this one key; without it the control describes
// itself in general. A null h gives 0, which claims no keys, so the dialog handles them all.
UINT DlgCode(HWND h, LPMSG msg) {
  return h ? static_cast<UINT>(SendMessage(h, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg))) : 0;
}

bool IsPushButton(HWND h) { return DlgCode(h, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON); }

// Focus moves to ctl: a push button that takes it shows as the default one; when the focus
// goes elsewhere, the dialog's default button shows as default again.
void MoveFocus(HWND dlg, HWND ctl) {
  // A null target is ignored, so callers can pass on the result of a search that found nothing.
  if (!ctl) return;
  Window* d = Find(dlg);
  if (!d) return;
  UINT defId = S(d)->defId;
  HWND def = GetDlgItem(dlg, static_cast<int>(defId));
  HWND old = ControlOf(dlg, GetFocus());
  bool toPush = IsPushButton(ctl);
  // The old button loses the default look before another gains it, so two never show it together.
  // Only the look moves and defId stays. With OK as default, Tab to Cancel makes OK plain and
  // Cancel default; Tab on to an edit makes Cancel plain and gives OK its look back.
  if (old && old != ctl && IsPushButton(old)) SetDefaultLook(old, false);
  if (toPush) {
    if (def && def != ctl) SetDefaultLook(def, false);
    SetDefaultLook(ctl, true);
  } else if (def) {
    SetDefaultLook(def, true);
  }
  SetFocus(ctl);
  // Start 0 with end -1 selects the whole text, so typing replaces what a field held when it was
  // entered from the keyboard.
  if (DlgCode(ctl, nullptr) & DLGC_HASSETSEL) SendMessage(ctl, EM_SETSEL, 0, MAKELPARAM(0, -1));
}

// A disabled button beeps and sends nothing. A missing one still sends WM_COMMAND, with a null
// control, so Escape or WM_CLOSE reaches a dialog that has no Cancel button.
void PressButton(HWND dlg, int id) {
  HWND ctl = GetDlgItem(dlg, id);
  if (ctl && !IsWindowEnabled(ctl)) {
    MessageBeep(0);
    return;
  }
  SendMessage(dlg, WM_COMMAND, id, MAKELPARAM(WinHandleWord(ctl), BN_CLICKED));
}

// Searches the children as a ring that starts after the focused control, so pressing a letter
// again moves on to the next control sharing it. With five children and the focus at index 2, the
// order is 3, 4, 0, 1, 2. Without a focused control it starts at index 0. True means the key is
// used up.
bool Mnemonic(HWND dlg, HWND focus, int ch) {
  int want = toupper(ch & 0xFF);
  HWND start = ControlOf(dlg, focus);
  std::vector<HWND> all;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) all.push_back(c);
  if (all.empty()) return false;
  size_t from = 0;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == start) from = i + 1;
  for (size_t k = 0; k < all.size(); ++k) {
    HWND c = all[(from + k) % all.size()];
    Window* w = Find(c);
    if (!w || !Usable(c)) continue;
    UINT code = DlgCode(c, nullptr);
    // Only statics and buttons have a caption that can name a key. The text of an edit is content,
    // and an '&' in it must not count.
    bool label = (code & DLGC_STATIC) || (code & DLGC_BUTTON);
    if (!label || LabelMnemonic(w->text) != want) continue;
    if (code & DLGC_STATIC) {
      // A label gives the focus to the control after it.
      HWND next = GetNextDlgTabItem(dlg, c, FALSE);
      if (next) MoveFocus(dlg, next);
      return true;
    }
    MoveFocus(dlg, c);
    // Push buttons go through PressButton, which refuses disabled ones and sends the command;
    // check boxes and radio buttons go through ClickButton.
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) PressButton(dlg, GetDlgCtrlID(c));
    else ClickButton(c);
    return true;
  }
  return false;
}

// Measures in a temporary memory DC, so no window is needed yet. A null font means the system
// font. The old font is selected back before the DC goes, and metrics of zero fall back to 6 by
// 13, so the units are never zero.
SIZE BaseUnitsOf(HFONT font) {
  HDC hdc = CreateCompatibleDC(nullptr);
  HFONT old = SelectObject(hdc, font ? font : reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
  TEXTMETRIC tm{};
  GetTextMetrics(hdc, &tm);
  SelectObject(hdc, old);
  DeleteDC(hdc);
  return SIZE{tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 6, tm.tmHeight > 0 ? tm.tmHeight : 13};
}

// Null for an unknown resource; Create turns that into a null window and Modal into -1.
const WinDialogTemplate* FindTemplate(HINSTANCE instance, LPCSTR name) {
  HRSRC res = FindResource(instance, name, RT_DIALOG);
  if (!res) return nullptr;
  return static_cast<const WinDialogTemplate*>(LockResource(LoadResource(instance, res)));
}

// "#164" or the name.
std::string TemplateName(LPCSTR name) {
  // Null is tested first because IS_INTRESOURCE would accept it as id 0. An integer id becomes its
  // decimal digits: 164 gives "164", and RunModal then looks for the answer under "dialog 164".
  if (!name) return "";
  if (IS_INTRESOURCE(name)) return std::to_string(reinterpret_cast<uintptr_t>(name));
  return name;
}

// Builds a dialog in a fixed order: font and units, hidden window, state, controls, WM_INITDIALOG,
// focus, and last showing it. The units must come first because every size depends on them. Null
// is returned on failure, and also when a handler destroyed the dialog along the way.
HWND Create(HINSTANCE instance, const WinDialogTemplate* t, HWND owner, DLGPROC proc, LPARAM param,
            const std::string& name, bool modal) {
  if (!t) return nullptr;
  HFONT font = nullptr;
  // Points become pixels at 96 per inch: 8 points give 8 * 96 / 72, rounded to 11. The minus sign
  // asks for that character height without the internal leading.
  if (t->faceName && t->pointSize)
    font = CreateFont(-MulDiv(t->pointSize, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, t->faceName);
  SIZE base = BaseUnitsOf(font);
  // Dialog units to pixels, rounded by MulDiv. With a base of 6 by 13, 50 across gives 75 pixels
  // and 14 down gives 23.
  auto du = [&](int v, bool horizontal) { return horizontal ? MulDiv(v, base.cx, 4) : MulDiv(v, base.cy, 8); };
  // WS_VISIBLE is held back so that nobody sees the controls being made or filled in; the
  // template's own bit is looked at again at the end.
  DWORD style = t->style & ~WS_VISIBLE;
  DWORD ex = (t->style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0;
  RECT r{0, 0, du(t->cx, true), du(t->cy, false)};
  bool menu = t->menu != nullptr;
  // The template gives the client size, and this grows it to the outer size. A style with neither
  // WS_CHILD nor WS_POPUP is an overlapped window, which gets a caption anyway, so the caption is
  // counted in.
  AdjustWindowRectEx(&r, style | ((style & (WS_CHILD | WS_POPUP)) ? 0 : WS_CAPTION), menu, ex);
  POINT at{du(t->x, true), du(t->y, false)};
  // The position is relative to the owner's client area. DS_ABSALIGN means it is already in screen
  // coordinates, and a child is placed relative to its parent in any case.
  if (owner && !(t->style & DS_ABSALIGN) && !(style & WS_CHILD)) ClientToScreen(owner, &at);
  HMENU hmenu = menu ? LoadMenu(instance, t->menu) : nullptr;
  const char* cls = t->className ? t->className : "#32770";
  // r.left and r.top are zero or negative after the adjustment, so adding them puts the client
  // area, not the frame, at the template's position.
  HWND dlg = CreateWindowEx(ex, cls, t->caption ? t->caption : "", style, at.x + r.left, at.y + r.top,
                            r.right - r.left, r.bottom - r.top, owner, hmenu, instance, nullptr);
  if (!dlg) {
    // No state holds the font yet, so it must be freed here. Once s->font is set, the DialogState
    // destructor does it.
    if (font) DeleteObject(font);
    return nullptr;
  }
  Window* w = Find(dlg);
  DialogState* s = S(w);
  s->base = base;
  s->font = font;
  s->modal = modal;
  s->templateName = name;
  // ControlFont falls back to the parent's font, so controls that were never sent WM_SETFONT can
  // draw with this one too.
  w->font = font;
  // Attached after CreateWindowEx has returned, so the procedure does not see the dialog's own
  // creation messages. It can already see messages caused by the controls made below.
  w->dlgProc = proc;
  for (int i = 0; i < t->itemCount; ++i) {
    const WinDialogItemTemplate& it = t->items[i];
    DWORD cs = it.style | WS_CHILD;
    // For a child window the menu argument carries the control id, which is why the id is cast to
    // HMENU.
    HWND c = CreateWindowEx(0, it.className, it.text ? it.text : "", cs, du(it.x, true), du(it.y, false),
                            du(it.cx, true), du(it.cy, false), dlg,
                            reinterpret_cast<HMENU>(static_cast<uintptr_t>(it.id)), instance, nullptr);
    if (c && font) SendMessage(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The low four style bits hold the button type. If several items are default push buttons, the
    // last one sets defId.
    if (c && SameText(it.className ? it.className : "", "BUTTON") && (it.style & 0x0F) == BS_DEFPUSHBUTTON)
      s->defId = it.id;
    // Making a control can run handlers that destroy the dialog; going on would use a state that
    // is gone.
    if (!IsWindow(dlg)) return nullptr;
  }
  HWND first = FirstTabStop(dlg);
  // TRUE from WM_INITDIALOG asks for the focus to be set here; FALSE means the procedure has
  // placed it. The first tab stop is looked up again because the procedure may have hidden,
  // disabled or added controls.
  if (SendMessage(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && IsWindow(dlg)) {
    first = FirstTabStop(dlg);
    if (first) MoveFocus(dlg, first);
  }
  if (!IsWindow(dlg)) return nullptr;
  if (t->style & WS_VISIBLE) {
    ShowWindow(dlg, SW_SHOWNORMAL);
    UpdateWindow(dlg);
  }
  return dlg;
}

// Names the push buttons in child order, separated by blanks, with '*' after a button that shows
// as default. RunModal logs this before it cancels a dialog nobody answers.
std::string DescribeButtons(HWND dlg) {
  std::string out;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (IsPushButton(c)) {
      if (!out.empty()) out += " ";
      out += HeadlessWord(WindowTextOf(c));
      if (DlgCode(c, nullptr) & DLGC_DEFPUSHBUTTON) out += "*";
    }
  return out;
}

// Applies the words of an answers-file line to a dialog, from words[next] on: texts
// and checks up to and including the next button, which it presses. The caller lets the
// dialog process what that press posted before it applies the rest, as a person's
// clicks would be spaced; so one line can press several buttons in order.
void AnswerStep(HWND dlg, const std::vector<std::string>& tokens, size_t& next) {
  // A word takes one of three forms: +101 or -101 sets or clears a check, 102=text fills a
  // control, and anything else names a button. next moves past a word before it is tried, so words
  // that match nothing are skipped and the caller's loop still ends.
  while (next < tokens.size()) {
    const std::string& tok = tokens[next++];
    if (!IsWindow(dlg)) return;
    if ((tok[0] == '+' || tok[0] == '-') && tok.size() > 1 && isdigit(static_cast<unsigned char>(tok[1]))) {
      int id = atoi(tok.c_str() + 1);
      HWND c = GetDlgItem(dlg, id);
      bool on = tok[0] == '+';
      // Clicks only if the state differs, so +101 on a box that is already checked leaves it
      // checked instead of toggling it off.
      if (c && static_cast<UINT>(SendMessage(c, BM_GETCHECK, 0, 0)) != (on ? 1u : 0u)) ClickButton(c);
      continue;
    }
    size_t eq = tok.find('=');
    // Only the first '=' separates, so 120=a=b puts "a=b" into control 120.
    if (eq != std::string::npos && eq > 0 && isdigit(static_cast<unsigned char>(tok[0]))) {
      int id = atoi(tok.c_str());
      std::string text = tok.substr(eq + 1);
      HWND c = GetDlgItem(dlg, id);
      if (!c) continue;
      char cls[16] = "";
      GetClassName(c, cls, sizeof cls);
      if (SameText(cls, "LISTBOX")) {
        // Starting at -1 searches from the top of the list, and the first entry that begins with
        // the text is selected.
        SendMessage(c, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
      } else if (SameText(cls, "COMBOBOX") && !(GetWindowLong(c, GWL_STYLE) & CBS_DROPDOWN & ~CBS_SIMPLE)) {
        SendMessage(c, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
      } else {
        SetWindowText(c, text.c_str());
      }
      continue;
    }
    int id = ButtonIdOf(tok);
    if (!id) {
      // A button named by its caption.
      for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (IsPushButton(c) && SameText(HeadlessWord(WindowTextOf(c)), tok.c_str())) id = GetDlgCtrlID(c);
    }
    if (id) {
      PressButton(dlg, id);
      // Stops after one press even if words remain; next tells the caller where to go on.
      return;
    }
  }
}

}  // namespace

// Either sign is enough: a template may name its own window class, and a window of the standard
// class may have no dialog procedure.
bool IsDialog(const Window* w) { return w && (w->dlgProc || (w->cls && w->cls->name == "#32770")); }

LRESULT DefDlgProcEntry(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefDlgProc(hwnd, msg, wParam, lParam);
}

// Reads the stored text directly, without a message to the window, and gives an empty string for a
// handle that is gone.
std::string WindowTextOf(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? w->text : "";
}

// Runs until EndDialog sets ended, the window disappears, or the loop is told to quit. Gives the
// recorded result, or -1 if the dialog was destroyed without being ended.
int RunModal(HWND dlg, HWND owner) {
  Window* w = Find(dlg);
  if (!w) return -1;
  // A child window cannot be the one to disable, so the loop below climbs to the top-level window
  // that holds it.
  HWND top = owner;
  while (top && (GetWindowLong(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
  // Remembered so that an owner which was already disabled, for instance by an outer modal dialog,
  // is not enabled when this one closes.
  bool ownerWasEnabled = top && IsWindowEnabled(top);
  if (ownerWasEnabled) EnableWindow(top, FALSE);
  if (!IsWindowVisible(dlg)) ShowWindow(dlg, SW_SHOWNORMAL);
  // Copied now, because the state that holds it can vanish while messages are handled.
  std::string name = S(w)->templateName;
  bool answered = false, hooked = false;
  std::vector<std::string> answerWords;  // the answer's words, applied from nextWord on
  size_t nextWord = 0;
  for (;;) {
    // Looked up afresh each round, since any message may have destroyed the dialog. Testing ended
    // first also means that an EndDialog called during WM_INITDIALOG leaves before any message is
    // taken.
    w = Find(dlg);
    if (!w || S(w)->ended) break;
    ModalResult r = ModalStep(dlg, !Headless());
    if (r == ModalResult::Quit) {
      if ((w = Find(dlg))) {
        S(w)->ended = true;
        S(w)->result = IDCANCEL;
      }
      break;
    }
    // Everything below waits for an Idle result, so the effects of one answer step are worked
    // through before the next is applied.
    if (r != ModalResult::Idle) continue;
    if (!Headless()) {
      if (top) SendMessage(top, WM_ENTERIDLE, 0, MAKELPARAM(WinHandleWord(dlg), 0));
      continue;
    }
    // Nobody to answer: the test's driver, then the answers file, then Cancel.
    if (!hooked) {
      hooked = true;
      if (RunModalHook(dlg, "dialog")) continue;
    }
    std::string words;
    // One answer line is taken per dialog. If its words run out and the dialog is still open,
    // control falls through to the Cancel below.
    if (!answered && NextAnswer("dialog " + name, &words)) {
      answered = true;
      WriteHeadlessLine("dialog " + name + " " + Quoted(WindowTextOf(dlg)) + " answered: " + words);
      answerWords = SplitHeadlessWords(words);
    }
    if (nextWord < answerWords.size()) {
      AnswerStep(dlg, answerWords, nextWord);
      continue;
    }
    WriteHeadlessLine("dialog " + name + " " + Quoted(WindowTextOf(dlg)) + " " + DescribeButtons(dlg) + " -> Cancel");
    // Only sets the flag and hides the window; the test at the top of the next round leaves the
    // loop.
    EndDialog(dlg, IDCANCEL);
  }
  int result = -1;
  // Must be read before DestroyWindow, which takes the state with it.
  if ((w = Find(dlg))) result = S(w)->result;
  // The owner is enabled before the dialog is destroyed; otherwise Windows would find it disabled
  // and could activate some other window. It is activated only if the dialog was active or nothing
  // was, so a window chosen meanwhile keeps its place.
  if (ownerWasEnabled && IsWindow(top)) {
    EnableWindow(top, TRUE);
    if (GetActiveWindow() == dlg || !GetActiveWindow()) SetActiveWindow(top);
  }
  if (IsWindow(dlg)) DestroyWindow(dlg);
  return result;
}

}  // namespace user

using namespace user;

// The dialog procedure sees each message first, and what it does not handle gets the default
// treatment below. The window is looked up again after the call because the procedure may have
// destroyed it.
LRESULT DefDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  if (w->dlgProc) {
    // Cleared so that a handled message whose procedure sets no result answers 0 and not the value
    // left by an earlier message.
    w->dlgResult = 0;
    BOOL handled = w->dlgProc(hwnd, msg, wParam, lParam);
    if (!(w = Find(hwnd))) return 0;
    if (handled) return AnswersDirectly(msg) ? handled : w->dlgResult;
  }
  DialogState* s = S(w);
  switch (msg) {
    case WM_INITDIALOG:
      return 0;
    case WM_CLOSE:
      // Closing is only a request: it arrives as the Cancel command, and the procedure decides
      // whether to end the dialog. A disabled Cancel button blocks it with a beep.
      PressButton(hwnd, IDCANCEL);
      return 0;
    case DM_GETDEFID:
      // The id is in the low word and the DC_HASDEFID mark in the high word. Zero means there is
      // no default, and IsDialogMessage then falls back to IDOK.
      return s->defId ? MAKELONG(s->defId, DC_HASDEFID) : 0;
    case DM_SETDEFID: {
      HWND old = GetDlgItem(hwnd, static_cast<int>(s->defId));
      if (old) SetDefaultLook(old, false);
      s->defId = static_cast<UINT>(wParam);
      if (HWND def = GetDlgItem(hwnd, static_cast<int>(wParam))) SetDefaultLook(def, true);
      return TRUE;
    }
    case WM_NEXTDLGCTL: {
      // lParam selects the meaning of wParam: nonzero makes it the handle of the control, zero
      // makes it a direction, where nonzero goes backwards.
      HWND target = lParam ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0);
      MoveFocus(hwnd, target);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND f = GetFocus();
        // Saved only if the focus is inside this dialog, so a window elsewhere is never restored
        // by mistake.
        if (f && IsChild(hwnd, f)) s->savedFocus = f;
      } else {
        // Back to the control that had the focus, else the first tab stop, else the dialog itself
        // so that keys still arrive here.
        HWND f = s->savedFocus && IsWindow(s->savedFocus) ? s->savedFocus : FirstTabStop(hwnd);
        if (f) SetFocus(f);
        else SetFocus(hwnd);
      }
      return 0;
    case WM_SETFOCUS: {
      HWND f = s->savedFocus && IsWindow(s->savedFocus) ? s->savedFocus : FirstTabStop(hwnd);
      if (f) SetFocus(f);
      return 0;
    }
    case WM_SETFONT:
      // Changes only the font in use. The template's font stays in the state for the destructor,
      // and the base units keep their value, so MapDialogRect gives the same results as before.
      w->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_CTLCOLOR:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

HWND CreateDialogIndirectParam(HINSTANCE instance, const WinDialogTemplate* dlg, HWND owner, DLGPROC proc,
                               LPARAM param) {
  return Create(instance, dlg, owner, proc, param, "", false);
}

HWND CreateDialogParam(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  return Create(instance, FindTemplate(instance, name), owner, proc, param, TemplateName(name), false);
}

HWND CreateDialog(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc) {
  return CreateDialogParam(instance, name, owner, proc, 0);
}

namespace {
int Modal(HINSTANCE instance, const WinDialogTemplate* t, HWND owner, DLGPROC proc, LPARAM param,
          const std::string& name) {
  // The dialog appears once set up; the loop shows it.
  if (!t) return -1;
  // A copy, because the template is constant and serves every later dialog; only the copy's style
  // is changed.
  WinDialogTemplate hidden = *t;
  hidden.style &= ~WS_VISIBLE;
  HWND dlg = Create(instance, &hidden, owner, proc, param, name, true);
  if (!dlg) return -1;
  return RunModal(dlg, owner);
}
}  // namespace

int DialogBoxIndirectParam(HINSTANCE instance, const WinDialogTemplate* dlg, HWND owner, DLGPROC proc, LPARAM param) {
  return Modal(instance, dlg, owner, proc, param, "");
}

int DialogBoxParam(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  return Modal(instance, FindTemplate(instance, name), owner, proc, param, TemplateName(name));
}

int DialogBox(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc) {
  return DialogBoxParam(instance, name, owner, proc, 0);
}

// Does not destroy anything. The result is stored before the window is hidden, since hiding sends
// messages. For a modeless dialog the window stays hidden until its program destroys it.
BOOL EndDialog(HWND dlg, int result) {
  Window* w = Find(dlg);
  if (!w) return FALSE;
  DialogState* s = S(w);
  s->ended = true;
  s->result = result;
  ShowWindow(dlg, SW_HIDE);
  return TRUE;
}

HWND GetDlgItem(HWND dlg, int id) {
  Window* w = Find(dlg);
  if (!w) return nullptr;
  // Direct children only, and the first match wins. Comparing the low 16 bits as well lets -1 find
  // a control whose id was stored as 65535.
  for (Window* c : w->children)
    if (static_cast<int>(c->id) == id || static_cast<WORD>(c->id) == static_cast<WORD>(id)) return c->hwnd;
  return nullptr;
}

BOOL SetDlgItemText(HWND dlg, int id, LPCSTR text) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SetWindowText(c, text) : FALSE;
}

int GetDlgItemText(HWND dlg, int id, LPSTR buf, int size) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) {
    // Leaves the caller an empty, terminated string when there is no such control.
    if (buf && size > 0) buf[0] = 0;
    return 0;
  }
  return GetWindowText(c, buf, size);
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned) {
  // The same 32 bits read two ways: 0xFFFFFFFF becomes "-1" if signed and "4294967295" if not.
  std::string text = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  return SetDlgItemText(dlg, id, text.c_str());
}

// Returns 0 on failure, which is also a valid number, so translated is what tells them apart: it
// starts FALSE and turns TRUE only after every check has passed. Blanks around the number are
// allowed, but other trailing text, as in "12a", fails.
UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL isSigned) {
  char buf[64];
  if (translated) *translated = FALSE;
  if (!GetDlgItem(dlg, id)) return 0;
  GetDlgItemText(dlg, id, buf, sizeof buf);
  const char* p = buf;
  while (*p == ' ') ++p;
  bool negative = false;
  if (isSigned && *p == '-') {
    negative = true;
    ++p;
  }
  if (!isdigit(static_cast<unsigned char>(*p))) return 0;
  unsigned long long v = 0;
  while (isdigit(static_cast<unsigned char>(*p))) {
    v = v * 10 + (*p++ - '0');
    // Tested after each digit, so v is never more than 32 bits wide before it is multiplied by ten
    // and cannot overflow.
    if (v > 0xFFFFFFFFull) return 0;
  }
  while (*p == ' ') ++p;
  if (*p) return 0;
  // The negative range is one larger: "-2147483648" passes while "2147483648" fails.
  if (isSigned && v > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return 0;
  if (translated) *translated = TRUE;
  // Negated in 64 bits, because 2147483648 has no int to be negated in. "-5" comes back as
  // 0xFFFFFFFB.
  return negative ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) return FALSE;
  SendMessage(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  return c ? static_cast<UINT>(SendMessage(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dlg, int first, int last, int check) {
  // Sets the chosen button and clears the others in one pass; ids without a control are skipped. A
  // check outside the range clears the whole range.
  for (int id = first; id <= last; ++id)
    if (HWND c = GetDlgItem(dlg, id)) SendMessage(c, BM_SETCHECK, id == check, 0);
  return TRUE;
}

LRESULT SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SendMessage(c, msg, wParam, lParam) : 0;
}

BOOL MapDialogRect(HWND dlg, LPRECT r) {
  Window* w = Find(dlg);
  if (!w || !r) return FALSE;
  // A dialog uses the units of its own font, other windows those of the system font. With 6 by 13,
  // a point at (4, 8) maps to (6, 13).
  SIZE b = IsDialog(w) ? S(w)->base : BaseUnitsOf(nullptr);
  r->left = MulDiv(r->left, b.cx, 4);
  r->right = MulDiv(r->right, b.cx, 4);
  r->top = MulDiv(r->top, b.cy, 8);
  r->bottom = MulDiv(r->bottom, b.cy, 8);
  return TRUE;
}

DWORD GetDialogBaseUnits() {
  SIZE b = BaseUnitsOf(nullptr);
  return static_cast<DWORD>(MAKELONG(b.cx, b.cy));
}

HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
  std::vector<HWND> all;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) all.push_back(c);
  if (all.empty()) return nullptr;
  ctl = ControlOf(dlg, ctl);
  int n = static_cast<int>(all.size()), at = -1;
  for (int i = 0; i < n; ++i)
    if (all[i] == ctl) at = i;
  for (int k = 1; k <= n; ++k) {
    // The double remainder keeps a backward step in range: with n = 5 and at = 0, one step back is
    // (-1 % 5 + 5) % 5 = 4. Without a current control the search starts at the first child, or at
    // the last when going back. At k = n it has come round to ctl itself.
    int i = at < 0 ? (previous ? n - k : k - 1) : ((at + (previous ? -k : k)) % n + n) % n;
    HWND c = all[i];
    if ((GetWindowLong(c, GWL_STYLE) & WS_TABSTOP) && Usable(c)) return c;
  }
  return ctl;
}

HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous) {
  std::vector<HWND> all;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) all.push_back(c);
  ctl = ControlOf(dlg, ctl);
  int n = static_cast<int>(all.size()), at = -1;
  for (int i = 0; i < n; ++i)
    if (all[i] == ctl) at = i;
  if (at < 0) return nullptr;
  // The group runs from the WS_GROUP control at or before ctl up to the next WS_GROUP.
  int first = at;
  while (first > 0 && !(GetWindowLong(all[first], GWL_STYLE) & WS_GROUP)) --first;
  int last = at;
  while (last + 1 < n && !(GetWindowLong(all[last + 1], GWL_STYLE) & WS_GROUP)) ++last;
  int size = last - first + 1;
  for (int k = 1; k <= size; ++k) {
    // Steps inside the group and wraps at its ends. For a group at 2 to 4, stepping on from 4
    // gives 2 + (2 + 1) % 3 = 2. WS_TABSTOP is not asked for, as usually one button of a radio
    // group has it.
    int i = first + ((at - first + (previous ? -k : k)) % size + size) % size;
    if (Usable(all[i])) return all[i];
  }
  return ctl;
}

// TRUE means the message is finished, including its dispatch, so the caller must not translate or
// dispatch it again. FALSE means it belongs to a window outside this dialog.
BOOL IsDialogMessage(HWND dlg, LPMSG msg) {
  Window* d = Find(dlg);
  if (!d || !msg) return FALSE;
  if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd)) return FALSE;
  if (CallMsgFilter(msg, MSGF_DIALOGBOX)) return TRUE;
  HWND focus = GetFocus();
  HWND ctl = focus && (focus == dlg || IsChild(dlg, focus)) ? focus : nullptr;
  UINT code = DlgCode(ctl, msg);
  if (msg->message == WM_KEYDOWN) {
    switch (msg->wParam) {
      case VK_TAB:
        // Leaving the switch passes the key on to the dispatch at the end, so the control gets it.
        // The other keys below give way in the same manner.
        if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) break;
        MoveFocus(dlg, GetNextDlgTabItem(dlg, ctl, GetKeyState(VK_SHIFT) < 0));
        return TRUE;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN: {
        if (code & (DLGC_WANTARROWS | DLGC_WANTALLKEYS)) break;
        HWND next = GetNextDlgGroupItem(dlg, ctl, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
        // The key is used up even if there is nowhere to go.
        if (!next || next == ControlOf(dlg, ctl)) return TRUE;
        MoveFocus(dlg, next);
        Window* nw = Find(next);
        // Arrow keys both move to and select an automatic radio button; other controls only get
        // the focus.
        if (nw && (DlgCode(next, nullptr) & DLGC_RADIOBUTTON) && (nw->style & 0x0F) == BS_AUTORADIOBUTTON)
          ClickButton(next);
        return TRUE;
      }
      case VK_RETURN: {
        if (code & DLGC_WANTALLKEYS) break;
        HWND control = ControlOf(dlg, ctl);
        // A focused push button that shows as default wins over defId. So after Tab to Cancel,
        // Enter presses Cancel although defId may still be OK.
        if (control && (code & DLGC_DEFPUSHBUTTON)) {
          PressButton(dlg, GetDlgCtrlID(control));
          return TRUE;
        }
        LRESULT def = SendMessage(dlg, DM_GETDEFID, 0, 0);
        PressButton(dlg, HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK);
        return TRUE;
      }
      case VK_ESCAPE:
        if (code & DLGC_WANTALLKEYS) break;
        PressButton(dlg, IDCANCEL);
        return TRUE;
    }
  }
  // A plain letter works as a mnemonic only if the focused control does not take characters, so
  // typing in an edit stays text. The blank is left out because it belongs to the focused button.
  // Alt with a letter, below, is tried in either case.
  if (msg->message == WM_CHAR && !(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) && msg->wParam > ' ') {
    if (Mnemonic(dlg, ctl, static_cast<int>(msg->wParam))) return TRUE;
  }
  if (msg->message == WM_SYSCHAR) {
    if (Mnemonic(dlg, ctl, static_cast<int>(msg->wParam))) return TRUE;
  }
  if (msg->message == WM_CHAR && (msg->wParam == '\r' || msg->wParam == 27 || msg->wParam == '\t') &&
      !(code & DLGC_WANTALLKEYS))
    return TRUE;  // the key itself was the dialog's
  TranslateMessage(msg);
  DispatchMessage(msg);
  return TRUE;
}
