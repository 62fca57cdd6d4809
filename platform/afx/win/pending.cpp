// Window-system calls that the class library uses and the window system does not have
// yet. Each is a weak definition that fails the way the call reports failure (no
// dialog, no message box, no scroll bar...); the window system's own definition
// replaces it at link time as soon as it exists, and then this file can go.
#include "windows.h"

#define AFX_PENDING __attribute__((weak))

AFX_PENDING BOOL CheckDlgButton(HWND, int, UINT) { return FALSE; }
AFX_PENDING BOOL CheckRadioButton(HWND, int, int, int) { return FALSE; }
AFX_PENDING BOOL SetDlgItemText(HWND, int, LPCSTR) { return FALSE; }
AFX_PENDING BOOL SetDlgItemInt(HWND, int, UINT, BOOL) { return FALSE; }
AFX_PENDING UINT GetDlgItemInt(HWND, int, BOOL* translated, BOOL) {
  if (translated) *translated = FALSE;
  return 0;
}
AFX_PENDING LRESULT SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND h = GetDlgItem(dlg, id);
  return h ? SendMessage(h, msg, wParam, lParam) : 0;
}
AFX_PENDING HWND GetNextDlgTabItem(HWND, HWND, BOOL) { return nullptr; }
AFX_PENDING HWND GetNextDlgGroupItem(HWND, HWND, BOOL) { return nullptr; }
AFX_PENDING HWND CreateDialogParam(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM) { return nullptr; }
AFX_PENDING HWND CreateDialogIndirectParam(HINSTANCE, const WinDialogTemplate*, HWND, DLGPROC, LPARAM) {
  return nullptr;
}
AFX_PENDING int DialogBoxParam(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM) { return -1; }
AFX_PENDING int DialogBoxIndirectParam(HINSTANCE, const WinDialogTemplate*, HWND, DLGPROC, LPARAM) { return -1; }
AFX_PENDING BOOL EndDialog(HWND, int) { return FALSE; }
AFX_PENDING int MessageBox(HWND, LPCSTR, LPCSTR, UINT) { return 0; }
AFX_PENDING HICON LoadIcon(HINSTANCE, LPCSTR) { return nullptr; }
AFX_PENDING int GetScrollPos(HWND, int) { return 0; }
AFX_PENDING int SetScrollPos(HWND, int, int, BOOL) { return 0; }
AFX_PENDING void GetScrollRange(HWND, int, LPINT minPos, LPINT maxPos) {
  if (minPos) *minPos = 0;
  if (maxPos) *maxPos = 0;
}
AFX_PENDING void SetScrollRange(HWND, int, int, int, BOOL) {}
AFX_PENDING void ShowScrollBar(HWND, int, BOOL) {}
AFX_PENDING BOOL ScrollWindow(HWND hwnd, int, int, LPCRECT, LPCRECT) { return InvalidateRect(hwnd, nullptr, TRUE); }
AFX_PENDING LRESULT DefFrameProc(HWND frame, HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(frame, msg, wParam, lParam);
}
AFX_PENDING LRESULT DefMDIChildProc(HWND child, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(child, msg, wParam, lParam);
}
AFX_PENDING BOOL TranslateMDISysAccel(HWND, LPMSG) { return FALSE; }
AFX_PENDING BOOL OpenClipboard(HWND) { return FALSE; }
AFX_PENDING BOOL CloseClipboard() { return FALSE; }
AFX_PENDING HANDLE GetClipboardData(UINT) { return nullptr; }
AFX_PENDING BOOL IsClipboardFormatAvailable(UINT) { return FALSE; }
AFX_PENDING HBRUSH GetSysColorBrush(int index) {
  // One brush per colour for the process, as the window system's own are.
  static HBRUSH brushes[32] = {};
  if (index < 0 || index >= 32) return nullptr;
  if (brushes[index] == nullptr) brushes[index] = CreateSolidBrush(GetSysColor(index));
  return brushes[index];
}
AFX_PENDING BOOL EmptyClipboard() { return FALSE; }
AFX_PENDING HANDLE SetClipboardData(UINT, HANDLE) { return nullptr; }
AFX_PENDING UINT RegisterClipboardFormat(LPCSTR) { return 0; }
