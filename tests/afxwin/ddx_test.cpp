// Dialog data exchange and validation on a real dialog from a template.
#include <gtest/gtest.h>

#include "testutil.h"
#include "win/user_host.h"

namespace {

// A real dialog is built from a template, and one DoDataExchange moves its values both ways:
// members into the controls when it opens, control contents back into the members on
// UpdateData(TRUE) or OK. The modeless tests change the controls directly and then run the
// exchange, while the modal ones feed scripted answers. A failed check stops the exchange at that
// field, shows a message and gives the field the focus.
CWinApp theApp;

class CFieldsDlg : public CDialog {
 public:
  CFieldsDlg() : CDialog(IDD_FIELDS) {}
  CString m_name = "first";
  int m_count = 12;
  UINT m_limit = 7;
  double m_ratio = 0.5;
  int m_check = 1;
  // Counted from zero within the group, so 2 is the third button, IDC_RADIO3.
  int m_radio = 2;
  CString m_combo = "beta";
  int m_listIndex = 1;
  CComboBox m_comboBox;

  BOOL OnInitDialog() override {
    // The lists are filled before the values go in.
    DDX_Control_Once();
    // The strings are added in alphabetical order, so "beta" is entry 1 and "gamma" entry 2
    // whether or not the box sorts.
    m_comboBox.AddString("alpha");
    m_comboBox.AddString("beta");
    m_comboBox.AddString("gamma");
    SendDlgItemMessage(IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
    SendDlgItemMessage(IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("two"));
    // The base call runs the exchange into the controls. With empty lists, "beta" and list index 1
    // would find nothing to select.
    return CDialog::OnInitDialog();
  }
  // Attaches m_comboBox ahead of the normal exchange, because AddString needs its window. It uses
  // a CDataExchange of its own and is left out of DoDataExchange, which runs again with each
  // UpdateData.
  void DDX_Control_Once() {
    CDataExchange dx(this, FALSE);
    DDX_Control(&dx, IDC_COMBO, m_comboBox);
  }
  // Each DDV call directly follows the DDX call of its field, since a failure is reported on the
  // control exchanged last. A failed check leaves by an exception: a count of 5000 has already
  // reached m_count, but the limit and later fields are not read.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, IDC_NAME, m_name);
    DDV_MaxChars(pDX, m_name, 8);
    DDX_Text(pDX, IDC_COUNT, m_count);
    DDV_MinMaxInt(pDX, m_count, 0, 2000);
    DDX_Text(pDX, IDC_LIMIT, m_limit);
    DDV_MinMaxUInt(pDX, m_limit, 1, 60);
    DDX_Text(pDX, IDC_RATIO, m_ratio);
    DDV_MinMaxDouble(pDX, m_ratio, 0.0, 1.0);
    DDX_Check(pDX, IDC_CHECK, m_check);
    DDX_Radio(pDX, IDC_RADIO1, m_radio);
    DDX_CBString(pDX, IDC_COMBO, m_combo);
    DDX_LBIndex(pDX, IDC_LIST, m_listIndex);
  }
};

class DdxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestModule();
    if (!HasDialogs() || !HasMessageBoxes()) GTEST_SKIP() << "the window system has no dialogs yet";
    // The first test expects no lines at all, so those of earlier tests have to go.
    WinClearHeadlessLines();
    ASSERT_TRUE(dlg.Create(IDD_FIELDS));
    dlg.ShowWindow(SW_SHOW);
  }
  // Also runs after a skipped SetUp, when the dialog has no window.
  void TearDown() override { dlg.DestroyWindow(); }
  CString Text(int id) {
    CString s;
    dlg.GetDlgItemText(id, s);
    return s;
  }
  CFieldsDlg dlg;
};

TEST_F(DdxTest, ValuesGoIntoTheControlsAndComeBack) {
  EXPECT_EQ(Text(IDC_NAME), "first");
  EXPECT_EQ(Text(IDC_COUNT), "12");
  EXPECT_EQ(Text(IDC_LIMIT), "7");
  EXPECT_EQ(Text(IDC_RATIO), "0.5");
  EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_CHECK), 1u);
  EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_RADIO3), 1u);
  EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_RADIO1), 0u);
  EXPECT_EQ(dlg.m_comboBox.GetCurSel(), 1);
  EXPECT_EQ(dlg.SendDlgItemMessage(IDC_LIST, LB_GETCURSEL), 1);
  dlg.SetDlgItemText(IDC_NAME, "second");
  // Blanks around the number and a sign on zero are accepted and give plain 0.
  dlg.SetDlgItemText(IDC_COUNT, "  -0 ");
  // 60 is the upper limit itself, which the range includes.
  dlg.SetDlgItemText(IDC_LIMIT, "60");
  dlg.SetDlgItemText(IDC_RATIO, "0.25");
  dlg.CheckDlgButton(IDC_CHECK, 0);
  dlg.CheckRadioButton(IDC_RADIO1, IDC_RADIO3, IDC_RADIO1);
  dlg.m_comboBox.SetCurSel(2);
  dlg.SendDlgItemMessage(IDC_LIST, LB_SETCURSEL, 0);
  ASSERT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(dlg.m_name, "second");
  EXPECT_EQ(dlg.m_count, 0);
  EXPECT_EQ(dlg.m_limit, 60u);
  EXPECT_DOUBLE_EQ(dlg.m_ratio, 0.25);
  EXPECT_EQ(dlg.m_check, 0);
  EXPECT_EQ(dlg.m_radio, 0);
  EXPECT_EQ(dlg.m_combo, "gamma");
  EXPECT_EQ(dlg.m_listIndex, 0);
  EXPECT_TRUE(WinHeadlessLines().empty());
}

TEST_F(DdxTest, ABadFieldShowsTheMessageAndGetsTheFocusBack) {
  // Each row spoils one field. 99999999999 does not fit an int, so it gets the message for a bad
  // number, not the one for the range; -3 is likewise refused for the unsigned limit before its
  // range of 1 to 60 is checked.
  struct Case {
    int id;
    const char* text;
    const char* message;
  } cases[] = {
      {IDC_COUNT, "12a", "Please enter a number."},
      {IDC_COUNT, "", "Please enter a number."},
      {IDC_COUNT, "99999999999", "Please enter a number."},
      {IDC_COUNT, "2001", "Please enter a number between 0 and 2000."},
      {IDC_COUNT, "-1", "Please enter a number between 0 and 2000."},
      {IDC_LIMIT, "-3", "Please enter a positive number."},
      {IDC_LIMIT, "61", "Please enter a number between 1 and 60."},
      {IDC_RATIO, "half", "Please enter a number."},
      {IDC_RATIO, "1.5", "Please enter a number between 0 and 1."},
  };
  for (const Case& c : cases) {
    // Good texts everywhere (a failed exchange has already taken the fields before it).
    dlg.SetDlgItemText(IDC_NAME, "name");
    dlg.SetDlgItemText(IDC_COUNT, "1");
    dlg.SetDlgItemText(IDC_LIMIT, "1");
    dlg.SetDlgItemText(IDC_RATIO, "0");
    dlg.SetDlgItemText(c.id, c.text);
    WinClearHeadlessLines();
    EXPECT_FALSE(dlg.UpdateData(TRUE)) << c.text;
    EXPECT_NE(LastHeadlessLine().find(c.message), std::string::npos) << c.text << ": " << LastHeadlessLine();
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(dlg.m_hWnd, c.id)) << c.text;
  }
}

TEST_F(DdxTest, OkEndsOnlyAfterAGoodExchange) {
  dlg.SetDlgItemText(IDC_COUNT, "5000");
  dlg.SendMessage(WM_COMMAND, IDOK, MAKELPARAM(WinHandleWord(::GetDlgItem(dlg.m_hWnd, IDOK)), BN_CLICKED));
  EXPECT_TRUE(dlg.IsWindowVisible());  // stays open on the bad field
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(dlg.m_hWnd, IDC_COUNT));
  dlg.SetDlgItemText(IDC_COUNT, "50");
  dlg.SendMessage(WM_COMMAND, IDOK, MAKELPARAM(WinHandleWord(::GetDlgItem(dlg.m_hWnd, IDOK)), BN_CLICKED));
  EXPECT_EQ(dlg.m_count, 50);
  EXPECT_FALSE(dlg.IsWindowVisible());  // a modeless dialog hides; its owner destroys it
}

TEST(ModalDialogTest, AnUnansweredDialogEndsWithCancel) {
  UseTestModule();
  if (!HasDialogs()) GTEST_SKIP() << "the window system has no dialogs yet";
  // With no answers prepared, the dialog ends with Cancel instead of waiting for input.
  WinSetAnswers({});
  CFieldsDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST(ModalDialogTest, AnsweredFieldsComeBackThroughTheExchange) {
  UseTestModule();
  if (!HasDialogs()) GTEST_SKIP() << "the window system has no dialogs yet";
  // The first answer fails the range check (the message box is answered too); the
  // dialog stays open and ends with Cancel. The second answer is good.
  WinSetAnswers({"dialog 200 1002=\"5000\" OK", "box OK", "dialog 200 1001=\"typed\" 1002=\"77\" -1005 OK"});
  WinClearHeadlessLines();
  CFieldsDlg bad;
  EXPECT_EQ(bad.DoModal(), IDCANCEL);
  bool sawRange = false;
  // The message box's line need not be the last one, so the search covers them all.
  for (const auto& line : WinHeadlessLines())
    if (line.find("Please enter a number between 0 and 2000.") != std::string::npos) sawRange = true;
  EXPECT_TRUE(sawRange);

  // The first dialog and its message box used up two answers, so this one gets the third.
  CFieldsDlg good;
  EXPECT_EQ(good.DoModal(), IDOK);
  EXPECT_EQ(good.m_name, "typed");
  EXPECT_EQ(good.m_count, 77);
  // The entry with the minus sign cleared the check box, which started at 1.
  EXPECT_EQ(good.m_check, 0);
  // The answer does not name the combo box, so its text comes back as it went in.
  EXPECT_EQ(good.m_combo, "beta");
  WinSetAnswers({});
}

}  // namespace
