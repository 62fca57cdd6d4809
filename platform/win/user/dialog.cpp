// Dialogs.
#include "user/internal.h"

namespace user {
bool IsDialog(const Window* w) { return w && w->cls && w->cls->name == "#32770"; }
void RegisterControlClasses() {}
void ScrollBarClick(Window*, int, POINT) {}
}  // namespace user

BOOL IsDialogMessage(HWND, LPMSG) { return FALSE; }
UINT IsDlgButtonChecked(HWND dlg, int id) { return static_cast<UINT>(SendMessage(GetDlgItem(dlg, id), BM_GETCHECK, 0, 0)); }
HWND GetDlgItem(HWND dlg, int id) {
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (GetDlgCtrlID(c) == id) return c;
  return nullptr;
}
