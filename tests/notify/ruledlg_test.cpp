// The rule dialogs: threshold ranges, the controls a rule's check box enables, what OK
// puts into the rule set and TALWIEWN.CFG, what Cancel leaves alone, and the framed
// check boxes.
#include <filesystem>
#include <memory>

#include "dlgtest.h"
#include "notify/actiondlg.h"
#include "notify/actions.h"
#include "notify/ruledlg.h"
#include "rulebytes.h"

namespace {

// Drives the modal rule dialogs from callbacks and then compares the shared set m_set, the rule
// file and the message boxes with what was entered. Callbacks given to Then are taken in the order
// in which the dialogs open, so they must be queued before Run starts the first one. Make ties a
// dialog to m_set, Run keeps it only for the length of DoModal, and the Rule lookups read the
// outcome from the set afterwards. When a callback ends with its dialog still open, the run gives
// IDCANCEL.
enum class Kind { kPO, kKYVPO, kRouterConn, kMsgQueue };

class RuleDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The defaults are rules 1 to 5 and 7 to 16, and creating them writes no file, so a file found
    // later comes from a dialog's OK.
    m_set.CreateDefaults();
  }
  // The caller owns the dialog, while the dialog works on the fixture's set through a plain
  // pointer. The parent is null for each kind.
  std::unique_ptr<CNotifyRuleDlg> Make(Kind kind) {
    switch (kind) {
      case Kind::kPO: return std::make_unique<CPONotifyDlg>(nullptr, &m_set);
      case Kind::kKYVPO: return std::make_unique<CKYVPONotifyDlg>(nullptr, &m_set);
      case Kind::kRouterConn: return std::make_unique<CRouterConnNotifyDlg>(nullptr, &m_set);
      case Kind::kMsgQueue: return std::make_unique<CMsgQueueNotifyDlg>(nullptr, &m_set);
    }
    // Reached only by a value outside the enumeration; each named kind returns from the switch.
    return nullptr;
  }
  // The temporary owner lives until the end of the statement, so the dialog object outlasts
  // DoModal and is gone before the test looks at the results.
  int Run(Kind kind) { return Make(kind)->DoModal(); }
  // The first rule of the set with that number.
  CNotifyObject* Rule(int number) {
    // GetNext returns the element and moves pos on, which becomes null after the last one. The
    // rule found still belongs to the set, and replacing it makes the pointer stale.
    for (POSITION pos = m_set.m_pRules->GetHeadPosition(); pos;) {
      auto* rule = static_cast<CNotifyObject*>(m_set.m_pRules->GetNext(pos));
      if (rule->GetRuleNumber() == number) return rule;
    }
    return nullptr;
  }
  template <class R>
  R* Rule() {
    // A default-constructed R is asked for its number, so R needs such a constructor. The cast
    // holds because the number stands for one class; a missing rule gives null, not an error.
    return static_cast<R*>(Rule(R().GetRuleNumber()));
  }
  bool FileExists() { return std::filesystem::exists(DbPath("TALWIEWN.CFG")); }
};

// The cases share one set, so an accepted value stays for the next case. After 493214 is taken,
// 493215 and -1 are refused, and accepting 2047 in the other field writes 493214 back with it. The
// checks after the loop rely on this.
TEST_F(RuleDialogTest, ThresholdsOutOfRangeAreRefusedWithTheLibrarysMessages) {
  struct Case {
    Kind kind;
    int edit;
    const char* text;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {Kind::kPO, 177, "493214", nullptr},
      {Kind::kPO, 177, "493215", "Please enter a number between 0 and 493214."},
      {Kind::kPO, 177, "-1", "Please enter a number between 0 and 493214."},
      {Kind::kPO, 177, "many", "Please enter a number."},
      {Kind::kPO, 220, "2047", nullptr},
      {Kind::kPO, 220, "2048", "Please enter a number between 0 and 2047."},
      {Kind::kPO, 220, "-5", "Please enter a positive number."},
      {Kind::kPO, 167, "65536", "Please enter a number between 0 and 65535."},
      {Kind::kKYVPO, 182, "65535", nullptr},
      {Kind::kKYVPO, 181, "", "Please enter a positive number."},
      {Kind::kRouterConn, 189, "99", nullptr},
      {Kind::kRouterConn, 189, "100", "Please enter a number between 0 and 99."},
      {Kind::kRouterConn, 192, "100", "Please enter a number between 0 and 99."},
      {Kind::kMsgQueue, 195, "70000", "Please enter a number between 0 and 65535."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // An accepted case leaves a file behind; without removing it, the next refused case would find
    // that one.
    std::filesystem::remove(DbPath("TALWIEWN.CFG"));
    const std::vector<int> before = Numbers(m_set.m_pRules);
    HWND focus = nullptr;
    Then([&](HWND dlg) {
      SetDlgItemText(dlg, c.edit, c.text);
      Press(dlg, IDOK);
      // The focus must be read while the window still exists. It is kept only if it is on the
      // edited field, so null means that it was elsewhere.
      focus = GetFocus() == GetDlgItem(dlg, c.edit) ? GetFocus() : nullptr;
    });
    const int result = Run(c.kind);
    const std::vector<std::string> boxes = BoxTexts();
    if (c.refusal) {
      // The refused OK left the dialog open, hence IDCANCEL from the run.
      EXPECT_EQ(result, IDCANCEL);
      EXPECT_EQ(boxes, std::vector<std::string>{c.refusal});
      EXPECT_NE(focus, nullptr);  // back on the field
      // Replaced rules go to the end of the list, so a changed order would show that some were
      // written.
      EXPECT_EQ(Numbers(m_set.m_pRules), before);
      EXPECT_FALSE(FileExists());
    } else {
      EXPECT_EQ(result, IDOK);
      EXPECT_TRUE(boxes.empty());
      EXPECT_TRUE(FileExists());
    }
  }
  EXPECT_EQ(Rule<CNotifyPOSize>()->GetThreshold(), 493214u);
  EXPECT_EQ(Rule<CNotifyPOMsgStore>()->GetThreshold(), 2047u);
  EXPECT_EQ(Rule<CNotifyKYVPODirUpdate>()->GetThreshold(), 65535u);
  EXPECT_EQ(Rule<CNotifyRouterConnTransErr>()->GetThreshold(), 99u);
}

TEST_F(RuleDialogTest, ARulesCheckBoxEnablesItsFieldAndActionButton) {
  // The defaults have rule 2 on; this puts in a disabled one so that the dialog also starts with a
  // cleared box.
  m_set.ReplaceRule(new CNotifyPOMsgStore(FALSE, 100));
  Then([&](HWND dlg) {
    EXPECT_EQ(WinHarness::ItemText(dlg, 177), "1000");
    EXPECT_EQ(WinHarness::Checked(dlg, 176), 1u);
    EXPECT_TRUE(Enabled(dlg, 177) && Enabled(dlg, 175));
    EXPECT_EQ(WinHarness::Checked(dlg, 219), 0u);
    EXPECT_FALSE(Enabled(dlg, 220) || Enabled(dlg, 170));
    Click(dlg, 176);
    EXPECT_FALSE(Enabled(dlg, 177) || Enabled(dlg, 175));
    Click(dlg, 219);
    EXPECT_TRUE(Enabled(dlg, 220) && Enabled(dlg, 170));
    // Rule 3 is on by default, so one click clears the box.
    Click(dlg, 221);  // a rule without a threshold: only its button
    EXPECT_FALSE(Enabled(dlg, 171));
    Click(dlg, 176);
    EXPECT_TRUE(Enabled(dlg, 177) && Enabled(dlg, 175));
  });
  // The callback presses neither OK nor Cancel.
  EXPECT_EQ(Run(Kind::kPO), IDCANCEL);
}

TEST_F(RuleDialogTest, OkPutsTheRulesLastInTheSetAndTheFile) {
  Then([&](HWND dlg) {
    SetDlgItemText(dlg, 181, "3");
    Click(dlg, 178);  // rule 9 off
    SetDlgItemText(dlg, 182, "12");
    Press(dlg, IDOK);
  });
  EXPECT_EQ(Run(Kind::kKYVPO), IDOK);
  // All four rules of the dialog are replaced, including rule 7, which was not touched. They leave
  // their old places and follow rule 16 in the order 7, 8, 9, 10.
  EXPECT_EQ(Numbers(m_set.m_pRules), (std::vector<int>{1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 16, 7, 8, 9, 10}));
  // Read back from the file by the rule file's own loader.
  CNotifySet loaded;
  // The list is supplied by hand before Load fills it, and DeleteAll below empties the set again.
  loaded.m_pRules = new CObList(10);
  ASSERT_EQ(loaded.Load(), 1);
  EXPECT_EQ(Numbers(loaded.m_pRules), Numbers(m_set.m_pRules));
  for (CNotifySet* set : {&m_set, &loaded}) {
    // The index counts from zero. Rules 1 to 5 and 11 to 16 make eleven entries, so index 11 is
    // rule 7, and the casts below follow the order checked above.
    POSITION pos = set->m_pRules->FindIndex(11);
    auto* error = static_cast<CNotifyKYVPOError*>(set->m_pRules->GetNext(pos));
    auto* rate = static_cast<CNotifyKYVPOErrRate*>(set->m_pRules->GetNext(pos));
    auto* last = static_cast<CNotifyKYVPOOpLast*>(set->m_pRules->GetNext(pos));
    auto* updates = static_cast<CNotifyKYVPODirUpdate*>(set->m_pRules->GetNext(pos));
    EXPECT_TRUE(error->IsEnabled());
    EXPECT_EQ(rate->GetThreshold(), 3);
    EXPECT_FALSE(last->IsEnabled());
    // Switching a rule off keeps its threshold.
    EXPECT_EQ(last->GetThreshold(), 5);
    EXPECT_EQ(updates->GetThreshold(), 12);
    EXPECT_EQ(updates->GetActionList()->GetCount(), 6);
  }
  loaded.DeleteAll();
}

// One changed rule, its threshold and its actions, in the file's bytes.
TEST_F(RuleDialogTest, AChangedRuleIsWrittenByteForByte) {
  m_host.knownRecipients = {"ADMIN"};
  // Pressing 196 opens the action dialog, and the recipients button there opens the third one. The
  // inner dialogs are finished before the outer callback goes on to its own OK.
  Then([&](HWND dlg) {
    SetDlgItemText(dlg, 195, "40");
    Press(dlg, 196);  // "&1. Action..."
    Press(dlg, IDOK);
  });
  Then([&](HWND dlg) {  // the action dialog
    // The default action list has the beep on and the mail off, so these clicks reverse both; the
    // error choice changes the highlight level from 0 to 1.
    Click(dlg, CNotifyActionDlg::IDC_BEEP);
    Click(dlg, CNotifyActionDlg::IDC_ERROR);
    Click(dlg, CNotifyActionDlg::IDC_MAIL);
    Press(dlg, CNotifyActionDlg::IDC_MAIL_RECIPIENTS);
    Press(dlg, IDOK);
  });
  Then([&](HWND dlg) {  // the recipients
    SetDlgItemText(dlg, CMailRecipientDlg::IDC_NAME, "ADMIN");
    Press(dlg, CMailRecipientDlg::IDC_ADD);
    Press(dlg, CMailRecipientDlg::IDC_DONE);
  });
  ASSERT_EQ(Run(Kind::kMsgQueue), IDOK);
  const std::string defaults = DefaultFile();
  const std::string queueRule = Bytes().Class(1, "CNotifyMsgQueueSize").str();
  Bytes changed;
  // Only the rule's own class is new at this point in the file. The list, the actions and the
  // recipient list have appeared in earlier rules and are written as references.
  changed.Class(1, "CNotifyMsgQueueSize").B(1).ClassRef(3).W(6);
  changed.ClassRef(5).B(0).Str("");
  changed.ClassRef(7).B(1).W(1);
  changed.ClassRef(9).B(0);
  changed.ClassRef(11).B(0);
  // The recipient list now holds one string: the count 1 as a word, the length byte 5, then the
  // name.
  changed.ClassRef(13).B(1).ClassRef(15).W(1).Str("ADMIN");
  changed.ClassRef(17).B(0).ClassRef(15).W(0).B(1);
  changed.W(40);
  // Rule 16 is already last, so moving it to the end leaves the count and the fourteen rules
  // before it as they were. The expected file is the default one up to this rule's class record,
  // then the new bytes.
  EXPECT_EQ(ReadFile(DbPath("TALWIEWN.CFG")), defaults.substr(0, defaults.find(queueRule)) + changed.str());
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(RuleDialogTest, CancelChangesNothing) {
  const std::vector<int> before = Numbers(m_set.m_pRules);
  // The address is kept to show later that Cancel left the very same list object in the rule.
  CObList* actions = Rule(12)->GetActionList();
  Then([&](HWND dlg) {
    SetDlgItemText(dlg, 190, "7");
    // Two clicks leave the box as it was, though both pass through the dialog's handling of it.
    Click(dlg, 185);
    Click(dlg, 185);
    Press(dlg, 194);  // rule 12's actions, changed and confirmed in the action dialog
    Press(dlg, IDCANCEL);
  });
  // OK here confirms the actions to the rule dialog only; its Cancel must still drop them.
  Then([&](HWND dlg) {
    Click(dlg, CNotifyActionDlg::IDC_ALERTBOX);
    Click(dlg, CNotifyActionDlg::IDC_HILITE);
    Press(dlg, IDOK);
  });
  EXPECT_EQ(Run(Kind::kRouterConn), IDCANCEL);
  EXPECT_EQ(Numbers(m_set.m_pRules), before);
  EXPECT_EQ(Rule<CNotifyRouterConnLANCall>()->GetThreshold(), 20);
  // This stops the test if the list was replaced, since the old pointer used below could then be
  // dangling.
  ASSERT_EQ(Rule(12)->GetActionList(), actions);
  POSITION pos = actions->GetHeadPosition();
  actions->GetNext(pos);
  // By default the highlight is on and the alert box off. Both were clicked, so a leaked change
  // would reverse both results.
  EXPECT_TRUE(static_cast<CAction*>(actions->GetNext(pos))->IsEnabled());   // highlight
  EXPECT_FALSE(static_cast<CAction*>(actions->GetNext(pos))->IsEnabled());  // alert box
  EXPECT_FALSE(FileExists());
}

TEST_F(RuleDialogTest, ThePostOfficeDialogWritesRuleFourBackDisabled) {
  // A hand-made file may have rule 4 on; the dialog shows nothing of it.
  auto* mail = new CStringList(10);
  mail->AddTail("bob");
  auto* actions = CreateDefaultActionList();
  // RemoveTail hands the object back without deleting it. The default page action is last in the
  // list, and the new one takes its place.
  delete actions->RemoveTail();
  actions->AddTail(new CPageAction(TRUE, FALSE, mail));
  // Ownership passes along the chain: the page action has the recipients, the rule has the action
  // list, and the set has the rule.
  m_set.ReplaceRule(new CNotifyPOLicense(TRUE, actions, 12));
  Then([&](HWND dlg) { Press(dlg, IDOK); });
  ASSERT_EQ(Run(Kind::kPO), IDOK);
  // Rule 4 was already moved to the end by the call above, yet OK puts all five back in number
  // order.
  EXPECT_EQ(Numbers(m_set.m_pRules), (std::vector<int>{7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5}));
  auto* license = Rule<CNotifyPOLicense>();
  EXPECT_FALSE(license->IsEnabled());
  // Only the enabled state is reset; the threshold 12 and the action list survive.
  EXPECT_EQ(license->GetThreshold(), 12);
  auto* page = static_cast<CPageAction*>(license->GetActionList()->GetTail());
  EXPECT_TRUE(page->IsEnabled());
  EXPECT_EQ(page->GetRecipients()->GetHead(), "bob");
}

TEST_F(RuleDialogTest, ARuleTheSetLacksStartsOffWithTheDefaultActions) {
  delete m_set.m_pRules->RemoveTail();  // rule 16
  Then([&](HWND dlg) {
    EXPECT_EQ(WinHarness::Checked(dlg, 194), 0u);
    // A missing rule starts at 0, not at the default threshold of 15.
    EXPECT_EQ(WinHarness::ItemText(dlg, 195), "0");
    EXPECT_FALSE(Enabled(dlg, 196));
    Press(dlg, IDOK);
  });
  ASSERT_EQ(Run(Kind::kMsgQueue), IDOK);
  auto* queue = Rule<CNotifyMsgQueueSize>();
  ASSERT_NE(queue, nullptr);
  EXPECT_FALSE(queue->IsEnabled());
  EXPECT_EQ(queue->GetActionList()->GetCount(), 6);
}

// The label after a threshold is framed while its rule's check box has the focus, from the
// first focus the dialog gives on.
TEST_F(RuleDialogTest, TheFocusedCheckBoxFramesItsLabel) {
  // A frame shows in the label's top row, which is otherwise the dialog's background.
  auto framed = [](HWND label) {
    RECT r;
    GetClientRect(label, &r);
    // The pixel just left of the label belongs to the dialog and gives the colour to compare with.
    const COLORREF background = WinHarness::Pixel(label, -1, 0);
    int marked = 0;
    for (int x = 0; x < r.right; ++x) marked += WinHarness::Pixel(label, x, 0) != background;
    // A few stray pixels do not count as a frame: for a label 60 pixels wide, more than 15 must
    // differ.
    return marked > r.right / 4;
  };
  Then([&](HWND dlg) {
    HWND entries = GetDlgItem(dlg, 231), megabytes = GetDlgItem(dlg, 233);
    // Painting waits in the message queue, so the pixels are current only after pumping. The same
    // holds after each change of focus below.
    m_harness.Pump();
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 176));
    EXPECT_TRUE(framed(entries));
    EXPECT_FALSE(framed(megabytes));
    SetFocus(GetDlgItem(dlg, 219));
    m_harness.Pump();
    EXPECT_FALSE(framed(entries));
    EXPECT_TRUE(framed(megabytes));
    WinWriteScreenshot("ruledialog.png");
    SetFocus(GetDlgItem(dlg, 221));  // a rule without a label
    m_harness.Pump();
    EXPECT_FALSE(framed(entries));
    EXPECT_FALSE(framed(megabytes));
  });
  Run(Kind::kPO);
}

}  // namespace
