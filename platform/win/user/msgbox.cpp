// Message boxes: a modal dialog with an icon, the text and the buttons of its MB_ type.
// Without a person one line goes to standard error and the answer comes from the answers
// file or is the default button.
#include <algorithm>

#include "user/controls.h"
#include "user/headless_format.h"

namespace user {

namespace {

std::vector<int> Buttons(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
  }
  return {IDOK};
}

const char* Caption(int id) {
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "&Abort";
    case IDRETRY: return "&Retry";
    case IDIGNORE: return "&Ignore";
    case IDYES: return "&Yes";
    case IDNO: return "&No";
  }
  return "";
}

LPCSTR IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
  }
  return nullptr;
}

BOOL BoxProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    if (lParam) SendDlgItemMessage(dlg, 20, STM_SETICON, static_cast<WPARAM>(lParam), 0);
    return TRUE;
  }
  if (msg == WM_COMMAND && LOWORD(wParam) >= IDOK && LOWORD(wParam) <= IDNO) {
    // Escape means Cancel only where the box has a Cancel button (or just OK).
    if (LOWORD(wParam) == IDCANCEL && !GetDlgItem(dlg, IDCANCEL)) {
      if (!GetDlgItem(dlg, IDOK)) return TRUE;
      EndDialog(dlg, IDOK);
      return TRUE;
    }
    EndDialog(dlg, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

int AnswerUnattended(LPCSTR text, LPCSTR caption, UINT type) {
  std::vector<int> buttons = Buttons(type);
  size_t def = std::min<size_t>((type & MB_DEFMASK) >> 8, buttons.size() - 1);
  std::string line = "box " + Quoted(caption ? caption : "Error") + " " + Quoted(text ? text : "");
  for (size_t i = 0; i < buttons.size(); ++i) line += std::string(" ") + ButtonWord(buttons[i]) + (i == def ? "*" : "");
  int answer = buttons[def];
  std::string words;
  if (NextAnswer("box", &words)) {
    int id = ButtonIdOf(words.substr(0, words.find(' ')));
    if (std::find(buttons.begin(), buttons.end(), id) != buttons.end()) answer = id;
  }
  WriteHeadlessLine(line + " -> " + ButtonWord(answer));
  return answer;
}

}  // namespace

}  // namespace user

using namespace user;

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  if (Headless()) return AnswerUnattended(text, caption, type);
  std::vector<int> buttons = Buttons(type);
  size_t def = std::min<size_t>((type & MB_DEFMASK) >> 8, buttons.size() - 1);
  // Lay the box out in pixels from the text's extent in the system font.
  HDC hdc = CreateCompatibleDC(nullptr);
  HFONT oldFont = SelectObject(hdc, reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
  std::string body = text ? text : "";
  RECT tr{0, 0, GetSystemMetrics(SM_CXSCREEN) * 2 / 3, 0};
  DrawText(hdc, body.c_str(), static_cast<int>(body.size()), &tr, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  TEXTMETRIC tm;
  GetTextMetrics(hdc, &tm);
  SelectObject(hdc, oldFont);
  DeleteDC(hdc);
  LPCSTR iconName = IconOf(type);
  int icon = iconName ? GetSystemMetrics(SM_CXICON) + 16 : 0;
  int bw = tm.tmAveCharWidth * 10, bh = tm.tmHeight + 10, gap = tm.tmAveCharWidth * 2;
  int buttonsW = static_cast<int>(buttons.size()) * bw + static_cast<int>(buttons.size() - 1) * gap;
  int cw = std::max({buttonsW, icon + static_cast<int>(tr.right)}) + 2 * 16;
  int textH = std::max<int>(tr.bottom, iconName ? GetSystemMetrics(SM_CYICON) : 0);
  int ch = 16 + textH + 16 + bh + 12;
  HWND top = owner;
  while (top && (GetWindowLong(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
  RECT frame{0, 0, cw, ch};
  AdjustWindowRectEx(&frame, WS_POPUP | WS_CAPTION | WS_SYSMENU, FALSE, WS_EX_DLGMODALFRAME);
  int fw = frame.right - frame.left, fh = frame.bottom - frame.top;
  int x = (GetSystemMetrics(SM_CXSCREEN) - fw) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - fh) / 3;
  HWND dlg = CreateWindowEx(WS_EX_DLGMODALFRAME, "#32770", caption ? caption : "Error",
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, x, y, fw, fh, top, nullptr, nullptr,
                            nullptr);
  if (!dlg) return 0;
  Find(dlg)->dlgProc = BoxProc;
  if (iconName)
    CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE | SS_ICON, 16, 16, 32, 32, dlg,
                 reinterpret_cast<HMENU>(static_cast<uintptr_t>(20)), nullptr, nullptr);
  CreateWindow("STATIC", body.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 16 + icon,
               16 + (textH - tr.bottom) / 2, tr.right + 1, tr.bottom, dlg, reinterpret_cast<HMENU>(0xFFFF), nullptr,
               nullptr);
  int bx = (cw - buttonsW) / 2;
  HWND defButton = nullptr;
  for (size_t i = 0; i < buttons.size(); ++i) {
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (i == 0 ? WS_GROUP : 0);
    HWND b = CreateWindow("BUTTON", Caption(buttons[i]), style, bx + static_cast<int>(i) * (bw + gap), ch - bh - 12, bw, bh,
                          dlg, reinterpret_cast<HMENU>(static_cast<uintptr_t>(buttons[i])), nullptr, nullptr);
    if (i == def) defButton = b;
  }
  SendMessage(dlg, DM_SETDEFID, buttons[def], 0);
  SendMessage(dlg, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(iconName ? LoadIcon(nullptr, iconName) : nullptr));
  // The focus goes to the default button while the box is still hidden, as in a dialog
  // made from a template: a button that took the focus after the box was shown would
  // draw itself at once and then be painted over by the box's own first paint.
  if (defButton && !(type & MB_NOFOCUS)) SetFocus(defButton);
  ShowWindow(dlg, SW_SHOWNORMAL);
  return RunModal(dlg, owner);
}
