// The prompts that ask for a server login when a stored query names no user or no
// password: the program's login dialog and, for tools, the controlling terminal.
#include <cstring>
#include <string>
#include <strings.h>

#include "engine/password.h"
#include "query.h"
#include "win/module.h"
#include "win/user.h"

namespace {

constexpr int kUser = 101, kServer = 102, kPassword = 103;
// Each limit is one below the caller's buffer (33 and 32 bytes), which leaves room for the closing
// NUL.
constexpr int kUserMax = 32, kPasswordMax = 31;

// Order matters: a label's mnemonic moves the focus to the next control that can take it, so each
// label stands directly before its edit field.
const WinDialogItemTemplate kItems[] = {
    {"STATIC", 0xFFFF, "Login for the server:", 8, 6, 200, 10, SS_LEFT | WS_VISIBLE},
    {"STATIC", kServer, "", 8, 18, 200, 10, SS_LEFT | WS_VISIBLE},
    {"STATIC", 0xFFFF, "&User name:", 8, 35, 56, 10, SS_LEFT | WS_VISIBLE},
    {"EDIT", kUser, "", 66, 33, 142, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE},
    {"STATIC", 0xFFFF, "&Password:", 8, 53, 56, 10, SS_LEFT | WS_VISIBLE},
    {"EDIT", kPassword, "", 66, 51, 142, 12,
     ES_AUTOHSCROLL | ES_PASSWORD | WS_BORDER | WS_TABSTOP | WS_VISIBLE},
    {"BUTTON", IDOK, "OK", 48, 72, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    {"BUTTON", IDCANCEL, "Cancel", 112, 72, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
};
const WinDialogTemplate kDialog = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 40, 40, 216, 94,
    "Server Login", nullptr, nullptr, 8, "MS Sans Serif", kItems,
    static_cast<int>(sizeof kItems / sizeof kItems[0])};

// Carries the caller's buffers to DialogProc, which writes into them only on OK.
struct Request {
  const char* server;
  char* user;      // 33 bytes
  char* password;  // 32 bytes
};
Request* g_request = nullptr;  // the dialog is modal: one at a time

// The server as it may be shown: a password written into connection attributes is not.
std::string ShownServer(const char* server) {
  std::string text = server;
  // Visits each equals sign and walks back to the preceding semicolon for its key.
  // "Driver=X;Pwd=abc;Database=d" is shown as "Driver=X;Pwd=***;Database=d".
  for (size_t at = 0; (at = text.find('=', at)) != std::string::npos; ++at) {
    size_t key = at;
    while (key > 0 && text[key - 1] != ';') --key;
    while (key < at && text[key] == ' ') ++key;
    if (at - key != 3 || strncasecmp(text.c_str() + key, "PWD", 3) != 0) continue;
    size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    // The position stays on the equals sign, so the scan goes on behind it, and an equals sign
    // inside the replaced value is gone.
    text.replace(at + 1, end - at - 1, "***");
  }
  return text;
}

BOOL DialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      SendDlgItemMessage(dlg, kUser, EM_LIMITTEXT, kUserMax, 0);
      SendDlgItemMessage(dlg, kPassword, EM_LIMITTEXT, kPasswordMax, 0);
      SetDlgItemText(dlg, kServer,
                     FittedPath(GetDlgItem(dlg, kServer), ShownServer(g_request->server)).c_str());
      SetDlgItemText(dlg, kUser, g_request->user);
      // With the user known, the password is what is left to type.
      SetFocus(GetDlgItem(dlg, g_request->user[0] ? kPassword : kUser));
      // FALSE keeps the focus set above; TRUE would let the dialog manager move it to the first
      // tab stop.
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        // The size passed here counts the NUL, unlike the limit given to EM_LIMITTEXT.
        GetDlgItemText(dlg, kUser, g_request->user, kUserMax + 1);
        GetDlgItemText(dlg, kPassword, g_request->password, kPasswordMax + 1);
        SetDlgItemText(dlg, kPassword, "");
        EndDialog(dlg, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        // Cancel empties the control as OK does, but leaves the caller's user and password as they
        // were.
        SetDlgItemText(dlg, kPassword, "");
        EndDialog(dlg, 0);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

int LoginDialog(const char* server, char* user, char* password) {
  Request request{server, user, password};
  g_request = &request;
  const int result = DialogBoxIndirectParam(GetModuleHandle(nullptr), &kDialog, DbOwnerWindow(),
                                            DialogProc, 0);
  g_request = nullptr;
  // A dialog that could not be created returns -1, which counts as a cancel.
  return result == 1 ? 1 : 0;
}

int TerminalLoginPrompt(const char* server, char* user, char* password) {
  std::string prompt = "Login for " + ShownServer(server) + "\nUser name";
  if (user[0]) prompt += std::string(" [") + user + "]";
  prompt += ": ";
  // A separate buffer lets an empty answer keep the user name offered in brackets.
  char typed[kUserMax + 1] = {};
  if (TerminalReadLine(prompt.c_str(), true, typed, kUserMax) != 1) return 0;
  // Copies all 33 bytes, so user must be a buffer of at least that size.
  if (typed[0]) std::memcpy(user, typed, sizeof typed);
  return TerminalReadLine("Password: ", false, password, kPasswordMax) == 1 ? 1 : 0;
}

}  // namespace

// There is one prompt slot, so the later of these two calls decides which prompt QryLogin uses.
void DbUseLoginDialog() { SetServerLoginPrompt(LoginDialog); }
void DbUseTerminalLoginPrompt() { SetServerLoginPrompt(TerminalLoginPrompt); }
