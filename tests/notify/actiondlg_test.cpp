// The action dialog and the recipient dialogs: what they start from, the map list, what OK,
// Done and Cancel leave behind, and recipient names checked with the mail system.
#include <algorithm>
#include <memory>

#include "dlgtest.h"
#include "notify/actiondlg.h"
#include "notify/actions.h"
#include "stats/intake/vimsession.h"
#include "vim/postoffice.h"

namespace {

// Copies the names in list order, so tests can compare both content and order. GetNext returns the
// element at pos and then moves pos on, to null after the last one.
std::vector<std::string> Strings(const CStringList* list) {
  std::vector<std::string> out;
  for (POSITION pos = list->GetHeadPosition(); pos;) out.emplace_back(list->GetNext(pos));
  return out;
}

// The actions of a list, by kind.
struct Actions {
  // These point at objects the list holds, so they go stale once the list is rebuilt or deleted.
  CAddObjtoViewAction* map = nullptr;
  CHiLiteAction* hilite = nullptr;
  CAlertBoxAction* alert = nullptr;
  CBeepAction* beep = nullptr;
  CSendMailAction* mail = nullptr;
  CPageAction* page = nullptr;
};
// Expects the order map, highlight, alert box, beep, mail, page. A different kind in any place
// makes its dynamic_cast null, which the final check reports.
Actions InCanonicalOrder(CObList* list) {
  Actions a;
  EXPECT_EQ(list->GetCount(), 6);
  // EXPECT_EQ does not leave the function, so this return keeps GetNext from running past the end
  // of a shorter list. All the pointers then stay null.
  if (list->GetCount() != 6) return a;
  POSITION pos = list->GetHeadPosition();
  a.map = dynamic_cast<CAddObjtoViewAction*>(list->GetNext(pos));
  a.hilite = dynamic_cast<CHiLiteAction*>(list->GetNext(pos));
  a.alert = dynamic_cast<CAlertBoxAction*>(list->GetNext(pos));
  a.beep = dynamic_cast<CBeepAction*>(list->GetNext(pos));
  a.mail = dynamic_cast<CSendMailAction*>(list->GetNext(pos));
  a.page = dynamic_cast<CPageAction*>(list->GetNext(pos));
  EXPECT_TRUE(a.map && a.hilite && a.alert && a.beep && a.mail && a.page);
  return a;
}

std::string SelectedMap(HWND dlg) {
  // CB_GETCURSEL gives a negative value when nothing is selected. That becomes an empty string,
  // which the map name cases below use for "no selection".
  const int sel = static_cast<int>(SendDlgItemMessage(dlg, CNotifyActionDlg::IDC_MAPNAME, CB_GETCURSEL, 0, 0));
  if (sel < 0) return "";
  char text[256] = "";
  // CB_GETLBTEXT is not told the size of the buffer, so the array has to hold the longest map name
  // and its terminator.
  SendDlgItemMessage(dlg, CNotifyActionDlg::IDC_MAPNAME, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(text));
  return text;
}

class ActionDialogTest : public DialogTest {
 protected:
  void TearDown() override {
    // The list is deleted here with whatever actions it holds by then, whether the ones from
    // MakeActions or those the dialog put in on OK.
    DeleteObjectList(m_actions);
    DialogTest::TearDown();
  }
  // A list in an odd order, without an alert box action.
  void MakeActions(LPCSTR mapName = "North", BOOL mapOn = TRUE) {
    // The 10 is the allocation block size; the list starts empty. The kinds go in as the reverse
    // of the canonical order, less the alert box, so reading them by position would give wrong
    // results.
    m_actions = new CObList(10);
    m_actions->AddTail(new CPageAction(FALSE, FALSE, Names({"pat"})));
    m_actions->AddTail(new CSendMailAction(TRUE, Names({"zed", "amy"})));
    m_actions->AddTail(new CBeepAction(TRUE));
    m_actions->AddTail(new CHiLiteAction(TRUE, CHiLiteAction::kError));
    m_actions->AddTail(new CAddObjtoViewAction(mapOn, mapName));
  }
  // DoModal returns once the dialog has closed. The steps that work the dialog must therefore be
  // queued with Then before this is called.
  int Run() { return CNotifyActionDlg(nullptr, m_actions).DoModal(); }
  CObList* m_actions = nullptr;
};

TEST_F(ActionDialogTest, StartsFromTheActionsAndListsTheOpenMaps) {
  MakeActions();
  m_host.openMaps = {"South", "north", "North"};
  Then([&](HWND dlg) {
    EXPECT_EQ(WinHarness::Text(dlg), "Notification Action");
    std::vector<std::string> maps = WinHarness::ComboItems(GetDlgItem(dlg, CNotifyActionDlg::IDC_MAPNAME));
    // Sorting the copy by byte value, upper case first, frees the check from the way the combo box
    // orders the two spellings of North.
    std::sort(maps.begin(), maps.end());
    EXPECT_EQ(maps, (std::vector<std::string>{"North", "South", "north"}));
    EXPECT_EQ(SelectedMap(dlg), "North");  // exactly that name, letter case counted
    // Expected state as built from MakeActions: the level is kError, so that button is set and the
    // warning one is not, and a missing alert box action counts as switched off. IDC_PAGE is
    // itself enabled although its action is off.
    struct {
      int id;
      UINT checked;
      bool enabled;
    } want[] = {
        {CNotifyActionDlg::IDC_HILITE, 1, true},       {CNotifyActionDlg::IDC_WARNING, 0, true},
        {CNotifyActionDlg::IDC_ERROR, 1, true},        {CNotifyActionDlg::IDC_BEEP, 1, true},
        {CNotifyActionDlg::IDC_ALERTBOX, 0, true},     {CNotifyActionDlg::IDC_ADDTOMAP, 1, true},
        {CNotifyActionDlg::IDC_MAIL, 1, true},         {CNotifyActionDlg::IDC_PAGE, 0, true},
    };
    for (const auto& w : want) {
      EXPECT_EQ(WinHarness::Checked(dlg, w.id), w.checked) << w.id;
      EXPECT_EQ(Enabled(dlg, w.id), w.enabled) << w.id;
    }
    EXPECT_TRUE(Enabled(dlg, CNotifyActionDlg::IDC_MAPNAME));
    EXPECT_TRUE(Enabled(dlg, CNotifyActionDlg::IDC_MAIL_RECIPIENTS));
    // The page action has a recipient but is off, so its button starts disabled until the click on
    // IDC_PAGE below.
    EXPECT_FALSE(Enabled(dlg, CNotifyActionDlg::IDC_PAGE_RECIPIENTS));
    // Each check box enables what belongs to it.
    Click(dlg, CNotifyActionDlg::IDC_HILITE);
    EXPECT_FALSE(Enabled(dlg, CNotifyActionDlg::IDC_WARNING) || Enabled(dlg, CNotifyActionDlg::IDC_ERROR));
    Click(dlg, CNotifyActionDlg::IDC_ADDTOMAP);
    EXPECT_FALSE(Enabled(dlg, CNotifyActionDlg::IDC_MAPNAME));
    Click(dlg, CNotifyActionDlg::IDC_MAIL);
    EXPECT_FALSE(Enabled(dlg, CNotifyActionDlg::IDC_MAIL_RECIPIENTS));
    Click(dlg, CNotifyActionDlg::IDC_PAGE);
    EXPECT_TRUE(Enabled(dlg, CNotifyActionDlg::IDC_PAGE_RECIPIENTS));
    m_harness.Pump();
    WinWriteScreenshot("actiondialog.png");
  });
  EXPECT_EQ(Run(), IDCANCEL);
}

TEST_F(ActionDialogTest, OkRebuildsTheSixActionsInCanonicalOrder) {
  MakeActions();
  m_host.openMaps = {"North", "South"};
  Then([&](HWND dlg) {
    // The beep starts on and paging starts off, so these clicks turn the first off and the second
    // on. The one between moves the highlight level from error to warning.
    Click(dlg, CNotifyActionDlg::IDC_BEEP);
    Click(dlg, CNotifyActionDlg::IDC_WARNING);
    Click(dlg, CNotifyActionDlg::IDC_PAGE);
    // Index 1 in the sorted list of North and South is South, which replaces the North the action
    // started with.
    SendDlgItemMessage(dlg, CNotifyActionDlg::IDC_MAPNAME, CB_SETCURSEL, 1, 0);
    Press(dlg, IDOK);
  });
  EXPECT_EQ(Run(), IDOK);
  Actions a = InCanonicalOrder(m_actions);
  // The checks inside InCanonicalOrder let the test go on, so this stops it before null pointers
  // are used when the count is wrong.
  ASSERT_TRUE(a.page);
  EXPECT_TRUE(a.map->IsEnabled());
  EXPECT_STREQ(a.map->GetMapName(), "South");
  EXPECT_TRUE(a.hilite->IsEnabled());
  EXPECT_EQ(a.hilite->GetLevel(), CHiLiteAction::kWarning);
  EXPECT_FALSE(a.alert->IsEnabled());  // the list had none: it stays off
  EXPECT_FALSE(a.beep->IsEnabled());
  EXPECT_TRUE(a.mail->IsEnabled());
  // No recipient dialog was opened, so the names must come through the rebuild in their old order,
  // zed before amy. The page action's names and short message flag pass through in the same way.
  EXPECT_EQ(Strings(a.mail->GetRecipients()), (std::vector<std::string>{"zed", "amy"}));
  EXPECT_TRUE(a.page->IsEnabled());
  EXPECT_FALSE(a.page->IsShortMessage());
  EXPECT_EQ(Strings(a.page->GetRecipients()), std::vector<std::string>{"pat"});
}

TEST_F(ActionDialogTest, TheMapNameFollowsTheOpenMaps) {
  struct Case {
    const char* start;                // the action's map name; add-to-map starts off
    std::vector<std::string> maps;    // open
    const char* selected;             // after checking "Add object to map"
    const char* saved;                // the map name after OK
  } cases[] = {
      {"", {}, "", ""},
      {"", {"b", "A"}, "A", "A"},                // the first map in the sorted list
      {"north", {"North", "north"}, "north", "north"},
      {"Gone", {"X"}, "", "Gone"},               // a map not open now keeps its name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    // Frees the list of the previous case before MakeActions overwrites the pointer. On the first
    // pass the pointer is still null.
    DeleteObjectList(m_actions);
    // Add-to-map starts off so that the click below turns it on, which is the moment a map gets
    // selected when the action has no name yet.
    MakeActions(c.start, FALSE);
    m_host.openMaps = c.maps;
    Then([&](HWND dlg) {
      Click(dlg, CNotifyActionDlg::IDC_ADDTOMAP);
      EXPECT_EQ(SelectedMap(dlg), c.selected);
      EXPECT_TRUE(Enabled(dlg, CNotifyActionDlg::IDC_MAPNAME));
      Press(dlg, IDOK);
    });
    EXPECT_EQ(Run(), IDOK);
    Actions a = InCanonicalOrder(m_actions);
    ASSERT_TRUE(a.map);
    EXPECT_TRUE(a.map->IsEnabled());
    EXPECT_STREQ(a.map->GetMapName(), c.saved);
  }
}

TEST_F(ActionDialogTest, RecipientDialogsRewriteTheCopiesAndAnEmptyListSwitchesTheActionOff) {
  MakeActions();
  m_host.knownRecipients = {"bob", "cat"};
  // The four steps serve the dialogs in the order they open. Pressing a recipients button here
  // opens a modal dialog that the next step handles, and the press returns after that dialog has
  // closed. The order of the presses must therefore match the order of the steps that follow:
  // mail, mail, page.
  Then([&](HWND dlg) {
    Click(dlg, CNotifyActionDlg::IDC_PAGE);
    Press(dlg, CNotifyActionDlg::IDC_MAIL_RECIPIENTS);
    Press(dlg, CNotifyActionDlg::IDC_MAIL_RECIPIENTS);
    Press(dlg, CNotifyActionDlg::IDC_PAGE_RECIPIENTS);
    // The click at the top switched paging on. Coming back from the page dialog with no names left
    // has cleared the check box and disabled its button again.
    EXPECT_EQ(WinHarness::Checked(dlg, CNotifyActionDlg::IDC_PAGE), 0u);
    EXPECT_FALSE(Enabled(dlg, CNotifyActionDlg::IDC_PAGE_RECIPIENTS));
    Press(dlg, IDOK);
  });
  Then([&](HWND dlg) {  // mail: one more name, Done
    EXPECT_EQ(WinHarness::Text(dlg), "Message Recipient");
    // The list box sorts the names although the action holds zed first. Done writes them back in
    // the shown order, so the final list is amy, bob, zed.
    EXPECT_EQ(WinHarness::ListItems(GetDlgItem(dlg, CMailRecipientDlg::IDC_LIST)),
              (std::vector<std::string>{"amy", "zed"}));
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, CMailRecipientDlg::IDC_NAME));
    SetDlgItemText(dlg, CMailRecipientDlg::IDC_NAME, "bob");
    Press(dlg, CMailRecipientDlg::IDC_ADD);
    m_harness.Pump();
    WinWriteScreenshot("recipientdialog.png");
    Press(dlg, CMailRecipientDlg::IDC_DONE);
  });
  Then([&](HWND dlg) {  // mail again: a name added, then Cancel
    // cat is a known recipient and Add accepts it, so Cancel alone keeps it out of the result.
    SetDlgItemText(dlg, CMailRecipientDlg::IDC_NAME, "cat");
    Press(dlg, CMailRecipientDlg::IDC_ADD);
    Press(dlg, IDCANCEL);
  });
  Then([&](HWND dlg) {  // page: the only name deleted, short messages off, Done
    EXPECT_EQ(WinHarness::Text(dlg), "Page Recipient");
    EXPECT_EQ(WinHarness::Checked(dlg, CPageRecipientDlg::IDC_SHORT), 0u);
    // LB_SETSEL takes the new state in wParam and the index in lParam, so this selects entry 0,
    // pat.
    SendDlgItemMessage(dlg, CPageRecipientDlg::IDC_LIST, LB_SETSEL, TRUE, 0);
    // The box starts unchecked and this click checks it, which is why the rebuilt page action
    // reports short messages.
    Click(dlg, CPageRecipientDlg::IDC_SHORT);
    Press(dlg, CPageRecipientDlg::IDC_DELETE);
    Press(dlg, CPageRecipientDlg::IDC_DONE);
  });
  // The answer to the delete question has to be ready before Run, which does not return until
  // every dialog is closed.
  WinSetAnswers({"box Yes"});
  EXPECT_EQ(Run(), IDOK);
  Actions a = InCanonicalOrder(m_actions);
  ASSERT_TRUE(a.page);
  EXPECT_TRUE(a.mail->IsEnabled());
  EXPECT_EQ(Strings(a.mail->GetRecipients()), (std::vector<std::string>{"amy", "bob", "zed"}));
  EXPECT_FALSE(a.page->IsEnabled());
  EXPECT_TRUE(a.page->IsShortMessage());
  EXPECT_TRUE(Strings(a.page->GetRecipients()).empty());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Are you sure you want to delete selected recipient(s)?"});
}

TEST_F(ActionDialogTest, CancelLeavesTheListAsItWas) {
  MakeActions();
  m_host.knownRecipients = {"bob"};
  // Comparing this address afterwards tells an untouched list from one rebuilt with equal
  // contents.
  const CObject* first = m_actions->GetHead();
  Then([&](HWND dlg) {
    Click(dlg, CNotifyActionDlg::IDC_BEEP);
    Press(dlg, CNotifyActionDlg::IDC_MAIL_RECIPIENTS);
    Press(dlg, IDCANCEL);
  });
  Then([&](HWND dlg) {
    SetDlgItemText(dlg, CMailRecipientDlg::IDC_NAME, "bob");
    Press(dlg, CMailRecipientDlg::IDC_ADD);
    // Done passes bob to the action dialog's working copy, and the Cancel pressed there afterwards
    // drops that copy. The action in the list still has its two names.
    Press(dlg, CMailRecipientDlg::IDC_DONE);
  });
  EXPECT_EQ(Run(), IDCANCEL);
  ASSERT_EQ(m_actions->GetCount(), 5);
  EXPECT_EQ(m_actions->GetHead(), first);
  // FindIndex counts from zero, so 1 is the mail action and 2 the beep action, as MakeActions
  // added them. The static casts depend on that order.
  auto* mail = static_cast<CSendMailAction*>(m_actions->GetAt(m_actions->FindIndex(1)));
  EXPECT_EQ(Strings(mail->GetRecipients()), (std::vector<std::string>{"zed", "amy"}));
  EXPECT_TRUE(static_cast<CAction*>(m_actions->GetAt(m_actions->FindIndex(2)))->IsEnabled());
}

// ---- The recipient dialogs alone ----

class RecipientDialogTest : public DialogTest {
 protected:
  CStringList m_recipients{10};
  int m_short = 1;
};

TEST_F(RecipientDialogTest, ANameIsAddedOnlyWhenTheMailSystemKnowsIt) {
  // The two dialogs differ in control ids and message texts but follow the same rules, so one
  // table lets the same steps run against both.
  struct Dialog {
    bool page;
    int name, list, add;
    const char *invalid, *notLoggedIn;
  } dialogs[] = {
      {false, CMailRecipientDlg::IDC_NAME, CMailRecipientDlg::IDC_LIST, CMailRecipientDlg::IDC_ADD,
       "Invalid mail recipient.", "To specify a message recipient, you must be logged in to a post office."},
      {true, CPageRecipientDlg::IDC_NAME, CPageRecipientDlg::IDC_LIST, CPageRecipientDlg::IDC_ADD,
       "Invalid page recipient.", "To specify a page recipient, you must be logged in to a post office."},
  };
  m_host.knownRecipients = {"ADMIN", "OPS"};
  for (const Dialog& d : dialogs) {
    SCOPED_TRACE(d.page ? "page" : "mail");
    m_host.loggedIn = TRUE;
    // The host keeps counting across dialogs, and the check below expects two for each one.
    m_host.messagesClosed = 0;
    // The steps share one open dialog and build on each other: ADMIN must be listed before admin
    // can clash with it. The clash ignores letter case and is found before the mail system is
    // asked, so it adds nothing to messagesClosed. OPS is a known name, so it is the missing login
    // that refuses it.
    struct Step {
      const char* name;
      bool loggedIn;
      const char* box;   // nullptr: none
      bool added;
    } steps[] = {
        {"", true, nullptr, false},  // only a beep
        {"ADMIN", true, nullptr, true},
        {"admin", true, "The recipient name already exists.", false},
        {"nobody", true, d.invalid, false},
        {"OPS", false, d.notLoggedIn, false},
    };
    // The step captures by reference and runs inside DoModal below, so d and steps must still
    // exist at that point.
    Then([&](HWND dlg) {
      for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        m_host.loggedIn = s.loggedIn;
        const int beeps = WinBeepCount();
        SetDlgItemText(dlg, d.name, s.name);
        Press(dlg, d.add);
        // The expected list has just this step's message, which relies on BoxTexts returning the
        // boxes shown since it was last called.
        EXPECT_EQ(BoxTexts(), s.box ? std::vector<std::string>{s.box} : std::vector<std::string>{});
        EXPECT_EQ(WinBeepCount() - beeps, *s.name ? 0 : 1);
        // The field is cleared after a name is added. A refused name stays there to be corrected,
        // and the focus returns to the field in both cases.
        EXPECT_EQ(WinHarness::ItemText(dlg, d.name), s.added ? "" : s.name);
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, d.name));
      }
      EXPECT_EQ(WinHarness::ListItems(GetDlgItem(dlg, d.list)), std::vector<std::string>{"ADMIN"});
      Press(dlg, IDCANCEL);
    });
    std::unique_ptr<CDialog> dlg;
    if (d.page) dlg = std::make_unique<CPageRecipientDlg>(nullptr, &m_recipients, &m_short);
    else dlg = std::make_unique<CMailRecipientDlg>(nullptr, &m_recipients);
    EXPECT_EQ(dlg->DoModal(), IDCANCEL);
    // ADMIN was in the list box, but Cancel does not copy it out. The second dialog therefore
    // starts from an empty list too.
    EXPECT_TRUE(m_recipients.IsEmpty());
    EXPECT_EQ(m_host.messagesClosed, 2);  // the checks of ADMIN and nobody, none sent
    EXPECT_TRUE(m_host.sent.empty());
  }
}

TEST_F(RecipientDialogTest, NamesAreCheckedThroughTheMailSession) {
  CVIMSession session;
  const std::string po = LogInToTestPostOffice(&session);
  ASSERT_FALSE(po.empty());
  // knownRecipients stays empty in this test, so ANN can be accepted only through this session.
  m_host.session = &session;
  Then([&](HWND dlg) {
    // GHOST is the one refused here and causes the first of the two boxes; the address with an @
    // sign is accepted.
    for (const char* name : {"ANN", "GHOST", "ann@example.org"}) {
      SetDlgItemText(dlg, CMailRecipientDlg::IDC_NAME, name);
      Press(dlg, CMailRecipientDlg::IDC_ADD);
    }
    // Closing the session under the open dialog shows that the login is checked at each Add, not
    // just when the dialog starts.
    session.Close();
    SetDlgItemText(dlg, CMailRecipientDlg::IDC_NAME, "MONITOR");
    Press(dlg, CMailRecipientDlg::IDC_ADD);
    Press(dlg, CMailRecipientDlg::IDC_DONE);
  });
  EXPECT_EQ(CMailRecipientDlg(nullptr, &m_recipients).DoModal(), IDOK);
  EXPECT_EQ(Strings(&m_recipients), (std::vector<std::string>{"ANN", "ann@example.org"}));
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                            "Invalid mail recipient.",
                            "To specify a message recipient, you must be logged in to a post office."}));
  std::vector<PostOfficeMessageInfo> got;
  ASSERT_EQ(PostOfficeList(po, "ANN", &got), VIMSTS_SUCCESS);
  EXPECT_TRUE(got.empty());  // checking a name sends nothing
}

TEST_F(RecipientDialogTest, DeleteRemovesExactlyTheSelectedNamesWhenConfirmed) {
  for (const char* n : {"a", "b", "c", "d", "e"}) m_recipients.AddTail(n);
  Then([&](HWND dlg) {
    HWND list = GetDlgItem(dlg, CMailRecipientDlg::IDC_LIST);
    const int beeps = WinBeepCount();
    Press(dlg, CMailRecipientDlg::IDC_DELETE);  // nothing selected: a beep
    EXPECT_EQ(WinBeepCount() - beeps, 1);
    EXPECT_TRUE(BoxTexts().empty());
    // These are b, c and e: two neighbours and the last entry. Each deletion moves later entries
    // down, so a forward loop over the old indexes would remove wrong names.
    for (int i : {1, 2, 4}) SendMessage(list, LB_SETSEL, TRUE, i);
    Press(dlg, CMailRecipientDlg::IDC_DELETE);  // No
    // After No the selection is kept as well, so the next press asks again without selecting anew.
    EXPECT_EQ(WinHarness::ListItems(list).size(), 5u);
    Press(dlg, CMailRecipientDlg::IDC_DELETE);  // Yes
    EXPECT_EQ(WinHarness::ListItems(list), (std::vector<std::string>{"a", "d"}));
    EXPECT_EQ(BoxTexts().size(), 2u);
    Press(dlg, CMailRecipientDlg::IDC_DONE);
  });
  // Answers are used in order. The first press, with nothing selected, shows no box and so takes
  // none.
  WinSetAnswers({"box No", "box Yes"});
  EXPECT_EQ(CMailRecipientDlg(nullptr, &m_recipients).DoModal(), IDOK);
  EXPECT_EQ(Strings(&m_recipients), (std::vector<std::string>{"a", "d"}));
}

}  // namespace
