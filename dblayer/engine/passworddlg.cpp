// The password dialog of the program (32703): the table's path, an edit box that masks
// what is typed and takes at most 16 characters, OK and Cancel.
#include <cstring>
#include <string>

#include "dblayer.h"
#include "password.h"
#include "win/gdi.h"
#include "win/module.h"
#include "win/user.h"

namespace {

constexpr int kEdit = 101, kPath = 102;

const WinDialogItemTemplate kItems[] = {
    {"STATIC", 0xFFFF, "Password for the table:", 8, 6, 200, 10, SS_LEFT | WS_VISIBLE},
    {"STATIC", kPath, "", 8, 18, 200, 10, SS_LEFT | WS_VISIBLE},
    {"EDIT", kEdit, "", 8, 32, 200, 12,
     ES_AUTOHSCROLL | ES_PASSWORD | WS_BORDER | WS_TABSTOP | WS_VISIBLE},
    {"BUTTON", IDOK, "OK", 48, 52, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    {"BUTTON", IDCANCEL, "Cancel", 112, 52, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
};
const WinDialogTemplate kDialog = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 40, 40, 216, 74,
    "Table Password", nullptr, nullptr, 8, "MS Sans Serif", kItems,
    static_cast<int>(sizeof kItems / sizeof kItems[0])};

// The layer's module: its dialog's template, so that it is found with every other
// module's dialogs.
const WinResourceEntry kResources[] = {{RT_DIALOG, MAKEINTRESOURCE(32703), &kDialog, sizeof kDialog}};
const WinModuleDescriptor kModule = {"DBLAYER", nullptr, 0, kResources, 1, nullptr, 0};
[[maybe_unused]] const HINSTANCE kInstance = WinModuleInstance(&kModule);

struct Request {
  const char* path;
  char* text;  // 17 bytes
};
Request* g_request = nullptr;  // the dialog is modal: one at a time

}  // namespace

// The path as the static control can show it: cut in the middle with "..." until it fits.
std::string FittedPath(HWND control, const std::string& path) {
  std::string text = path.size() >= 255
                         ? path.substr(0, 126) + "..." + path.substr(path.size() - 126)
                         : path;
  RECT r{};
  GetClientRect(control, &r);
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(control, WM_GETFONT, 0, 0)));
  auto width = [&](const std::string& s) {
    SIZE size{};
    GetTextExtentPoint(dc, s.c_str(), static_cast<int>(s.size()), &size);
    return size.cx;
  };
  const size_t full = text.size();
  for (int k = static_cast<int>(path.size() >= 255 ? 126 : full / 2) - 3;
       k > 0 && width(text) > r.right - r.left; k -= 3)
    text = path.substr(0, static_cast<size_t>(k)) + "..." +
           path.substr(path.size() - static_cast<size_t>(k));
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return text;
}

namespace {

BOOL DialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      SendDlgItemMessage(dlg, kEdit, EM_LIMITTEXT, kPasswordMaxChars, 0);
      SetDlgItemText(dlg, kPath, FittedPath(GetDlgItem(dlg, kPath), g_request->path).c_str());
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        char typed[kPasswordMaxChars + 1] = {};
        GetDlgItemText(dlg, kEdit, typed, sizeof typed);
        std::memcpy(g_request->text, typed, sizeof typed);
        explicit_bzero(typed, sizeof typed);
        SetDlgItemText(dlg, kEdit, "");
        EndDialog(dlg, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dlg, 0);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

int TablePasswordDialog(const char* shortPath, char* text) {
  Request request{shortPath, text};
  g_request = &request;
  const int result = DialogBoxIndirectParam(GetModuleHandle(nullptr), &kDialog,
                                            DbOwnerWindow(), DialogProc, 0);
  g_request = nullptr;
  return result == 1 ? 1 : result == 0 ? 0 : -1;
}

}  // namespace

void DbUsePasswordDialog() { SetTablePasswordPrompt(TablePasswordDialog); }
