// Search: the keyword list of the open file and the Search dialog ("HelpSearch"): type or
// pick a keyword, Show Topics lists the topics it names, Go To shows the one picked.
#include <algorithm>

#include "internal.h"
#include "win/text.h"

namespace helpengine {

namespace {

enum : int {
  kWord = 101,
  kKeywords = 102,
  kShowTopics = 103,
  kTopics = 104,
  kGoTo = 105,
};

const DWORD kTab = WS_TABSTOP | WS_VISIBLE;
// The order of the items is the Tab order. Go To starts disabled and Show Topics is the default
// button, until ShowTopicsOf has topics to offer.
const WinDialogItemTemplate kItems[] = {
    {"STATIC", 0xFFFF, "Type a &word, or select one from the list.", 8, 6, 190, 10, SS_LEFT | WS_VISIBLE},
    {"STATIC", 0xFFFF, "Then choose Show Topics.", 8, 16, 190, 10, SS_LEFT | WS_VISIBLE},
    {"EDIT", kWord, "", 8, 28, 170, 12, ES_AUTOHSCROLL | WS_BORDER | kTab},
    {"BUTTON", kShowTopics, "&Show Topics", 186, 27, 64, 14, BS_DEFPUSHBUTTON | kTab},
    {"LISTBOX", kKeywords, "", 8, 42, 170, 66, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | kTab},
    {"BUTTON", IDCANCEL, "Cancel", 186, 45, 64, 14, BS_PUSHBUTTON | kTab},
    {"STATIC", 0xFFFF, "Select a &topic, then choose Go To.", 8, 114, 190, 10, SS_LEFT | WS_VISIBLE},
    {"LISTBOX", kTopics, "", 8, 126, 170, 50, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | kTab},
    {"BUTTON", kGoTo, "&Go To", 186, 126, 64, 14, BS_PUSHBUTTON | WS_DISABLED | kTab},
};

// The keywords of the open file, each once (in any case), in the order lstrcmpi gives,
// with the topics each names.
struct Keyword {
  std::string text;
  // These point into the open file's topic list, so they hold only while that file stays open.
  std::vector<const Topic*> topics;
};

std::vector<Keyword> Keywords() {
  std::vector<Keyword> out;
  if (!S().file) return out;
  for (const Topic& t : S().file->file.topics) {
    for (const std::string& k : t.keywords) {
      // The spelling met first is the one shown: "Print" followed by "print" in a later topic
      // gives one entry naming both topics. A topic that has the keyword twice is listed once.
      auto it = std::find_if(out.begin(), out.end(), [&](const Keyword& w) { return lstrcmpi(w.text.c_str(), k.c_str()) == 0; });
      if (it == out.end()) out.push_back(Keyword{k, {&t}});
      else if (std::find(it->topics.begin(), it->topics.end(), &t) == it->topics.end()) it->topics.push_back(&t);
    }
  }
  std::sort(out.begin(), out.end(), [](const Keyword& a, const Keyword& b) { return lstrcmpi(a.text.c_str(), b.text.c_str()) < 0; });
  return out;
}

// Lives on RunSearch's stack while the dialog runs; SearchProc reaches it through the dialog's
// DWL_USER.
struct SearchState {
  std::string start;             // the keyword to begin with
  std::vector<Keyword> keywords;
  const Topic* chosen = nullptr;
  bool filling = false;          // the word box is being set from the list
};

// The length test comes first, so a text shorter than the prefix does not match; the comparison
// ignores case, as the list's order does.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && lstrcmpi(text.substr(0, prefix.size()).c_str(), prefix.c_str()) == 0;
}

void ShowTopicsOf(HWND dlg, SearchState* s) {
  HWND list = GetDlgItem(dlg, kTopics);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  // The list box has no LBS_SORT style, so it keeps the order in which it was filled and its index
  // is also the index into keywords. Without a selection the index is negative, and the topic list
  // stays empty.
  const LRESULT sel = SendDlgItemMessage(dlg, kKeywords, LB_GETCURSEL, 0, 0);
  if (sel < 0 || sel >= static_cast<LRESULT>(s->keywords.size())) return;
  for (const Topic* t : s->keywords[static_cast<size_t>(sel)].topics) {
    LRESULT i = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t->title.c_str()));
    // The topic travels with its row, so GoTo need not find it by title, and two topics may have
    // the same title.
    SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
  }
  // The first topic is selected and Go To becomes the default button, so pressing Enter twice
  // leads from a keyword to its first topic.
  SendMessage(list, LB_SETCURSEL, 0, 0);
  EnableWindow(GetDlgItem(dlg, kGoTo), TRUE);
  SendMessage(dlg, DM_SETDEFID, kGoTo, 0);
}

void GoTo(HWND dlg, SearchState* s) {
  const LRESULT sel = SendDlgItemMessage(dlg, kTopics, LB_GETCURSEL, 0, 0);
  if (sel < 0) return;
  // Only remembers the choice; RunSearch shows the topic once the dialog is gone.
  s->chosen = reinterpret_cast<const Topic*>(SendDlgItemMessage(dlg, kTopics, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
  EndDialog(dlg, IDOK);
}

BOOL CALLBACK SearchProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG has stored the pointer, so a message handled before that must not use
  // s.
  auto* s = reinterpret_cast<SearchState*>(GetWindowLong(dlg, DWL_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      s = reinterpret_cast<SearchState*>(lParam);
      SetWindowLong(dlg, DWL_USER, lParam);
      for (const Keyword& k : s->keywords)
        SendDlgItemMessage(dlg, kKeywords, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(k.text.c_str()));
      // Must come after the state is stored and the list is filled: setting the text raises
      // EN_CHANGE, whose handler uses both to select the keyword that matches.
      SetDlgItemText(dlg, kWord, s->start.c_str());
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(lParam);  // the code rides in lParam with the control
      // While filling is set, the change comes from a pick in the list and must not start a search
      // that could move the selection.
      if (id == kWord && code == EN_CHANGE && !s->filling) {
        char word[256];
        GetDlgItemText(dlg, kWord, word, sizeof word);
        for (size_t i = 0; i < s->keywords.size(); ++i) {
          // Selects the first keyword that begins with the word: among Page, Paper and Print, "pa"
          // selects Page and "pap" Paper. An empty or unmatched word leaves the selection as it
          // was.
          if (*word && StartsWith(s->keywords[i].text, word)) {
            SendDlgItemMessage(dlg, kKeywords, LB_SETCURSEL, i, 0);
            break;
          }
        }
        return TRUE;
      }
      if (id == kKeywords && code == LBN_SELCHANGE) {
        const LRESULT sel = SendDlgItemMessage(dlg, kKeywords, LB_GETCURSEL, 0, 0);
        if (sel >= 0 && sel < static_cast<LRESULT>(s->keywords.size())) {
          s->filling = true;
          SetDlgItemText(dlg, kWord, s->keywords[static_cast<size_t>(sel)].text.c_str());
          s->filling = false;
        }
        return TRUE;
      }
      if ((id == kShowTopics && code == BN_CLICKED) || (id == kKeywords && code == LBN_DBLCLK)) {
        ShowTopicsOf(dlg, s);
        return TRUE;
      }
      if ((id == kGoTo && code == BN_CLICKED) || (id == kTopics && code == LBN_DBLCLK)) {
        GoTo(dlg, s);
        return TRUE;
      }
      // Esc arrives with this id as well as the Cancel button.
      if (id == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

}  // namespace

// The extern is needed because a const object at namespace scope is otherwise visible in its own
// source file only.
extern const WinDialogTemplate kSearchDialog = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 20, 20, 258, 184, "Search", nullptr, nullptr, 8,
    "MS Sans Serif", kItems, static_cast<int>(sizeof kItems / sizeof kItems[0])};

// The help window is made first because it owns the dialog.
BOOL RunSearch(const std::string& keyword) {
  if (!S().file || !EnsureWindow()) return FALSE;
  SearchState state;
  state.start = keyword;
  state.keywords = Keywords();
  // The dialog runs its own message loop, in which the session can end. The file is therefore
  // tested again before chosen, which points into it, is used.
  if (DialogBoxParam(EngineInstance(), "HelpSearch", S().window, SearchProc, reinterpret_cast<LPARAM>(&state)) != IDOK ||
      state.chosen == nullptr || !S().file)
    return FALSE;
  // A topic can have several context numbers, and the first stands for it; the topic must have at
  // least one.
  return ShowTopic(state.chosen->contexts.front());
}

BOOL SearchKeyword(const std::string& keyword) {
  if (!keyword.empty()) {
    // Only a keyword that matches in full, in any case, and names exactly one topic goes straight
    // there. A partial, unknown or shared keyword opens the dialog with the word already in its
    // box.
    for (const Keyword& k : Keywords())
      if (lstrcmpi(k.text.c_str(), keyword.c_str()) == 0 && k.topics.size() == 1)
        return ShowTopic(k.topics.front()->contexts.front());
  }
  return RunSearch(keyword);
}

}  // namespace helpengine
