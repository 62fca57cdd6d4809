// The customise dialog of a bar ("IcnCustomize"): the icon set, where the bar sits, large
// icons and hover help. OK applies what changed; the dialog answers 1 when something did.
#include "manager.h"

namespace icn {

namespace {

enum : int {
  kSetList = 101,
  // Radio ids and kPositions run in parallel, so kFloating must stay kTop + 4: 102 + 4 = 106. Id
  // 104 is index 2, IMP_RIGHT.
  kTop = 102,  // the five position buttons, in the order of kPositions
  kFloating = 106,
  kLarge = 107,
  kHover = 108,
};
const int kPositions[] = {IMP_TOP, IMP_LEFT, IMP_RIGHT, IMP_BOTTOM, IMP_FLOATING};

// Holds the state as the dialog opened. Init shows it and Apply compares the controls against it,
// so an untouched control triggers nothing.
struct Dialog {
  Bar* bar;
  int set;
  int position;
  bool large;
  bool hover;
};

void Init(HWND dlg, Dialog* d) {
  Manager* m = d->bar->manager;
  // The combo box has no sort style, so an entry's index is also its index in table.sets; Apply
  // relies on that.
  for (const IconSet& s : m->table.sets) SendDlgItemMessage(dlg, kSetList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.name.c_str()));
  // A bar without an applied set passes -1, which leaves the list with no selection.
  SendDlgItemMessage(dlg, kSetList, CB_SETCURSEL, static_cast<WPARAM>(d->set), 0);
  for (int i = 0; i < 5; ++i)
    if (kPositions[i] == d->position) CheckRadioButton(dlg, kTop, kFloating, kTop + i);
  CheckDlgButton(dlg, kLarge, d->large ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dlg, kHover, d->hover ? BST_CHECKED : BST_UNCHECKED);
}

int Apply(HWND dlg, Dialog* d) {
  Bar* b = d->bar;
  Manager* m = b->manager;
  int changed = 0;
  const int set = static_cast<int>(SendDlgItemMessage(dlg, kSetList, CB_GETCURSEL, 0, 0));
  // With nothing selected, CB_GETCURSEL gives CB_ERR (-1), which must not reach the set index.
  if (set >= 0 && set != d->set) {
    m->cursor = set;
    m->Apply(b, set);
    changed = 1;
  }
  const bool hover = IsDlgButtonChecked(dlg, kHover) == BST_CHECKED;
  if (hover != d->hover) {
    m->hover = hover;
    changed = 1;
  }
  const bool large = IsDlgButtonChecked(dlg, kLarge) == BST_CHECKED;
  if (large != d->large) {
    // The dialog loads no icons itself: it notifies the program with 3 for large or 2 for small,
    // the same coding RunCustomize reads through IMN_ICONSIZE.
    m->Notify(b->hwnd, IMN_LOADICONS, large ? 3 : 2, nullptr);
    changed = 1;
  }
  for (int i = 0; i < 5; ++i) {
    if (IsDlgButtonChecked(dlg, kTop + i) == BST_CHECKED && kPositions[i] != d->position) {
      SetPosition(b, kPositions[i]);
      changed = 1;
    }
  }
  return changed;
}

BOOL CustomizeProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The property is missing until WM_INITDIALOG stores it, so d is null for earlier messages, and
  // WM_COMMAND checks for that.
  auto* d = reinterpret_cast<Dialog*>(GetProp(dlg, "IcnDialog"));
  switch (msg) {
    case WM_INITDIALOG:
      SetProp(dlg, "IcnDialog", reinterpret_cast<HANDLE>(lParam));
      Init(dlg, reinterpret_cast<Dialog*>(lParam));
      return TRUE;
    case WM_COMMAND:
      if (!d) return FALSE;
      if (LOWORD(wParam) == IDOK) {
        const int changed = Apply(dlg, d);
        // A window's properties have to be removed before it is destroyed, so this comes ahead of
        // EndDialog on both ways out.
        RemoveProp(dlg, "IcnDialog");
        EndDialog(dlg, changed);
        return TRUE;
      }
      // Esc and the caption's close box also arrive as IDCANCEL.
      if (LOWORD(wParam) == IDCANCEL) {
        RemoveProp(dlg, "IcnDialog");
        EndDialog(dlg, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

int RunCustomize(Bar* b) {
  Manager* m = b->manager;
  // The Dialog can live on the stack because DialogBoxParam returns only after the dialog has
  // ended.
  Dialog d{b, b->appliedSet, b->position, m->Notify(b->hwnd, IMN_ICONSIZE, 0, nullptr) == 3, m->hover};
  HideTip(m);
  const int result = DialogBoxParam(g_instance, "IcnCustomize", b->owner, CustomizeProc, reinterpret_cast<LPARAM>(&d));
  // DialogBoxParam returns -1 when the dialog cannot be created; that counts as no change.
  return result == 1 ? 1 : 0;
}

namespace {
constexpr DWORD kTab = WS_TABSTOP | WS_VISIBLE;
// Array order is tab order, and the label's mnemonic moves to the control after it. WS_GROUP on
// the first radio button and next on the large icons box bounds the radio group, so checking one
// position clears the other four.
const WinDialogItemTemplate kItems[] = {
    {"STATIC", 0xFFFF, "Icon &set:", 8, 9, 50, 10, SS_LEFT | WS_VISIBLE},
    {"COMBOBOX", kSetList, "", 62, 7, 130, 80, CBS_DROPDOWNLIST | WS_VSCROLL | kTab | WS_GROUP},
    {"BUTTON", 0xFFFF, "Position", 8, 26, 184, 52, BS_GROUPBOX | WS_VISIBLE},
    {"BUTTON", kTop, "&Top", 16, 38, 50, 12, BS_AUTORADIOBUTTON | kTab | WS_GROUP},
    {"BUTTON", kTop + 1, "&Left", 72, 38, 50, 12, BS_AUTORADIOBUTTON | WS_VISIBLE},
    {"BUTTON", kTop + 2, "&Right", 128, 38, 56, 12, BS_AUTORADIOBUTTON | WS_VISIBLE},
    {"BUTTON", kTop + 3, "&Bottom", 16, 58, 56, 12, BS_AUTORADIOBUTTON | WS_VISIBLE},
    {"BUTTON", kFloating, "&Floating", 72, 58, 70, 12, BS_AUTORADIOBUTTON | WS_VISIBLE},
    {"BUTTON", kLarge, "L&arge icons", 8, 84, 90, 12, BS_AUTOCHECKBOX | kTab | WS_GROUP},
    {"BUTTON", kHover, "&Hover help", 104, 84, 88, 12, BS_AUTOCHECKBOX | kTab},
    {"BUTTON", IDOK, "OK", 40, 104, 56, 14, BS_DEFPUSHBUTTON | kTab | WS_GROUP},
    {"BUTTON", IDCANCEL, "Cancel", 104, 104, 56, 14, BS_PUSHBUTTON | kTab},
};
}  // namespace

const WinDialogTemplate kCustomizeTemplate = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 40, 40, 200, 126, "Customize", nullptr, nullptr,
    8, "MS Sans Serif", kItems, static_cast<int>(sizeof kItems / sizeof kItems[0])};

}  // namespace icn
