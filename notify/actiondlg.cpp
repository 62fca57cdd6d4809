/*
 * Edits the six notification actions of a rule, with two sub-dialogs for the mail and page
 * recipients. The constructor unpacks the action list into plain members and recipient copies, the
 * library's data exchange moves the members to and from the controls, and OnOK builds a fresh set
 * of actions from them. A recipient dialog changes the action dialog's copy in place through a
 * pointer, so Cancel in the action dialog still discards the change. Both recipient dialogs share
 * one implementation, and a static Layout supplies their control ids and messages.
 */
#include "notify/actiondlg.h"

#include <vector>

#include "notify/actions.h"
#include "notify/notifyhost.h"

// ---- CFramedCheckBox ----

BEGIN_MESSAGE_MAP(CFramedCheckBox, CButton)
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_MESSAGE(CFramedCheckBox::WM_DRAWFRAME, OnDrawFrame)
END_MESSAGE_MAP()

void CFramedCheckBox::OnSetFocus(CWnd*) {
  // Posted rather than sent, so that the button's own focus handling in Default runs before the
  // frame is toggled.
  PostMessage(WM_DRAWFRAME);
  Default();
}

void CFramedCheckBox::OnKillFocus(CWnd*) {
  PostMessage(WM_DRAWFRAME);
  Default();
}

LRESULT CFramedCheckBox::OnDrawFrame(WPARAM, LPARAM) {
  HWND companion = ::GetDlgItem(::GetParent(m_hWnd), m_companionId);
  if (!companion) return 0;
  // A paint still due (the dialog's or the text's) would wipe the frame after it is drawn,
  // and the next drawing would then show it instead of removing it.
  ::UpdateWindow(::GetParent(m_hWnd));
  ::UpdateWindow(companion);
  RECT r;
  ::GetClientRect(companion, &r);
  HDC dc = ::GetDC(companion);
  if (!dc) return 0;
  ::DrawFocusRect(dc, &r);
  ::ReleaseDC(companion, dc);
  return 0;
}

// ---- CNotifyActionDlg ----

BEGIN_MESSAGE_MAP(CNotifyActionDlg, CDialog)
ON_BN_CLICKED(CNotifyActionDlg::IDC_HILITE, OnHiLite)
ON_BN_CLICKED(CNotifyActionDlg::IDC_ADDTOMAP, OnAddToMap)
ON_BN_CLICKED(CNotifyActionDlg::IDC_MAIL, OnMail)
ON_BN_CLICKED(CNotifyActionDlg::IDC_PAGE, OnPage)
ON_BN_CLICKED(CNotifyActionDlg::IDC_MAIL_RECIPIENTS, OnMailRecipients)
ON_BN_CLICKED(CNotifyActionDlg::IDC_PAGE_RECIPIENTS, OnPageRecipients)
END_MESSAGE_MAP()

CNotifyActionDlg::CNotifyActionDlg(CWnd* parent, CObList* actions) : CDialog(IDD, parent), m_pActions(actions) {
  // Actions are recognised by class, so their order in the list does not matter. If a kind occurs
  // twice, the later one wins, which is why an earlier recipient copy is deleted before it is
  // replaced.
  for (POSITION pos = actions->GetHeadPosition(); pos;) {
    CObject* o = actions->GetNext(pos);
    auto* action = static_cast<CAction*>(o);
    if (o->IsKindOf(RUNTIME_CLASS(CHiLiteAction))) {
      m_bHiLite = action->IsEnabled();
      m_level = static_cast<CHiLiteAction*>(o)->GetLevel() ? 1 : 0;
    } else if (o->IsKindOf(RUNTIME_CLASS(CBeepAction))) {
      m_bBeep = action->IsEnabled();
    } else if (o->IsKindOf(RUNTIME_CLASS(CAlertBoxAction))) {
      m_bAlertBox = action->IsEnabled();
    } else if (o->IsKindOf(RUNTIME_CLASS(CAddObjtoViewAction))) {
      m_bAddToMap = action->IsEnabled();
      m_mapName = static_cast<CAddObjtoViewAction*>(o)->GetMapName();
    } else if (o->IsKindOf(RUNTIME_CLASS(CSendMailAction))) {
      m_bMail = action->IsEnabled();
      delete m_pMailRecipients;
      m_pMailRecipients = CopyStringList(static_cast<CSendMailAction*>(o)->GetRecipients());
    } else if (o->IsKindOf(RUNTIME_CLASS(CPageAction))) {
      auto* page = static_cast<CPageAction*>(o);
      m_bPage = action->IsEnabled();
      m_bShortMsg = page->IsShortMessage() ? 1 : 0;
      delete m_pPageRecipients;
      m_pPageRecipients = CopyStringList(page->GetRecipients());
    }
  }
  // The recipient dialogs walk their list without a null test, so a kind missing from the rule
  // still needs a list object.
  if (!m_pMailRecipients) m_pMailRecipients = CopyStringList(nullptr);
  if (!m_pPageRecipients) m_pPageRecipients = CopyStringList(nullptr);
  m_startMapName = m_mapName;
}

CNotifyActionDlg::~CNotifyActionDlg() {
  // Both pointers are null after OnOK has handed the lists over or OnCancel has freed them;
  // deleting null does nothing.
  delete m_pMailRecipients;
  delete m_pPageRecipients;
}

void CNotifyActionDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_HILITE, m_bHiLite);
  DDX_Check(pDX, IDC_BEEP, m_bBeep);
  DDX_Check(pDX, IDC_ALERTBOX, m_bAlertBox);
  DDX_Check(pDX, IDC_ADDTOMAP, m_bAddToMap);
  DDX_Check(pDX, IDC_MAIL, m_bMail);
  DDX_Check(pDX, IDC_PAGE, m_bPage);
  // The value is the button's position in the radio group: 0 is IDC_WARNING, 1 is IDC_ERROR. The
  // constructor reduces the stored level to 0 or 1 to match.
  DDX_Radio(pDX, IDC_WARNING, m_level);
  // The map list is filled, and the name's entry selected, by OnInitDialog. A name whose
  // map is not open has no entry; it is kept unless another map is picked.
  if (pDX->m_bSaveAndValidate) {
    // PrepareCtrl also makes the map list the control that gets the focus back if the length check
    // below fails.
    HWND list = pDX->PrepareCtrl(IDC_MAPNAME);
    const int sel = static_cast<int>(::SendMessage(list, CB_GETCURSEL, 0, 0));
    if (sel >= 0) {
      const int len = static_cast<int>(::SendMessage(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0));
      CString name;
      ::SendMessage(list, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(name.GetBuffer(len)));
      name.ReleaseBuffer(len);
      m_mapName = name;
    }
    // Checks a kept name as well as a picked one; a failure makes UpdateData answer FALSE, and
    // OnOK then leaves the dialog open.
    DDV_MaxChars(pDX, m_mapName, kMaxMapName);
  }
}

BOOL CNotifyActionDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // From here on the box's focus messages reach CFramedCheckBox, which draws the frame round the
  // label.
  m_hiliteBox.SubclassDlgItem(IDC_HILITE, this);
  HWND list = ::GetDlgItem(m_hWnd, IDC_MAPNAME);
  CStringList names;
  GetNotifyHost()->ListOpenMapNames(&names);
  for (POSITION pos = names.GetHeadPosition(); pos;)
    ::SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(names.GetNext(pos))));
  // The map of exactly that name: the list's own exact search would ignore letter case.
  const int found = WinFindStringExactCase(list, -1, m_mapName);
  ::SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
  // The members still equal the check boxes here, as the base class has just exchanged them. After
  // this the click handlers keep the dependent controls in step.
  EnableItem(IDC_WARNING, m_bHiLite);
  EnableItem(IDC_ERROR, m_bHiLite);
  EnableItem(IDC_MAPNAME, m_bAddToMap);
  EnableItem(IDC_MAIL_RECIPIENTS, m_bMail);
  EnableItem(IDC_PAGE_RECIPIENTS, m_bPage);
  return TRUE;
}

void CNotifyActionDlg::EnableItem(int id, BOOL enable) {
  if (HWND h = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(h, enable);
}

void CNotifyActionDlg::OnHiLite() {
  // Read from the control, because m_bHiLite is not refreshed until the exchange in OnOK.
  const BOOL on = IsDlgButtonChecked(IDC_HILITE) != 0;
  EnableItem(IDC_WARNING, on);
  EnableItem(IDC_ERROR, on);
}

void CNotifyActionDlg::OnAddToMap() {
  const BOOL on = IsDlgButtonChecked(IDC_ADDTOMAP) != 0;
  // Without a starting name, ticking the box selects the first open map, so that there is a name
  // to store. With one, the selection is left alone: an empty selection may stand for a map that
  // is not open, whose name must survive.
  if (on && m_startMapName.IsEmpty()) SendDlgItemMessage(IDC_MAPNAME, CB_SETCURSEL, 0, 0);
  EnableItem(IDC_MAPNAME, on);
}

void CNotifyActionDlg::OnMail() { EnableItem(IDC_MAIL_RECIPIENTS, IsDlgButtonChecked(IDC_MAIL) != 0); }
void CNotifyActionDlg::OnPage() { EnableItem(IDC_PAGE_RECIPIENTS, IsDlgButtonChecked(IDC_PAGE) != 0); }

void CNotifyActionDlg::OnMailRecipients() {
  // Done rewrites the list behind this pointer and, if it ends up empty, also clears the mail
  // check box and disables the button of this dialog.
  CMailRecipientDlg dlg(this, m_pMailRecipients);
  dlg.DoModal();
}

void CNotifyActionDlg::OnPageRecipients() {
  // The short message flag goes along by address and changes only on Done.
  CPageRecipientDlg dlg(this, m_pPageRecipients, &m_bShortMsg);
  dlg.DoModal();
}

void CNotifyActionDlg::OnOK() {
  if (!UpdateData(TRUE)) return;  // the library has said why; the list is untouched
  while (!m_pActions->IsEmpty()) delete m_pActions->RemoveHead();
  m_pActions->AddTail(new CAddObjtoViewAction(m_bAddToMap, m_mapName));
  m_pActions->AddTail(new CHiLiteAction(m_bHiLite, m_level == 1 ? CHiLiteAction::kError : CHiLiteAction::kWarning));
  m_pActions->AddTail(new CAlertBoxAction(m_bAlertBox));
  m_pActions->AddTail(new CBeepAction(m_bBeep));
  m_pActions->AddTail(new CSendMailAction(m_bMail, m_pMailRecipients));
  // The new action owns the list now; without the null the destructor would delete it a second
  // time.
  m_pMailRecipients = nullptr;
  m_pActions->AddTail(new CPageAction(m_bPage, m_bShortMsg, m_pPageRecipients));
  m_pPageRecipients = nullptr;
  EndDialog(IDOK);
}

void CNotifyActionDlg::OnCancel() {
  EndDialog(IDCANCEL);
  // The pointers are cleared after deletion because the destructor deletes them again.
  delete m_pMailRecipients;
  m_pMailRecipients = nullptr;
  delete m_pPageRecipients;
  m_pPageRecipients = nullptr;
}

// ---- Recipient dialogs ----

CRecipientDlg::CRecipientDlg(const Layout& layout, CWnd* parent, CStringList* recipients)
    : CDialog(layout.idd, parent), m_layout(layout), m_pRecipients(recipients) {}

void CRecipientDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, m_layout.name, m_name);
  // On saving, a name over 128 characters left in the field fails the exchange, so Done does not
  // close the dialog even though the name is not used.
  DDV_MaxChars(pDX, m_name, kMaxName);
}

BOOL CRecipientDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  for (POSITION pos = m_pRecipients->GetHeadPosition(); pos;)
    SendDlgItemMessage(m_layout.list, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(static_cast<LPCSTR>(m_pRecipients->GetNext(pos))));
  FocusName();
  // FALSE tells Windows that the focus has been set here; TRUE would move it to the dialog's first
  // control.
  return FALSE;
}

// The two dialogs use different control ids, so the buttons are matched against m_layout at run
// time instead of through a message map. Anything else goes to the base class.
BOOL CRecipientDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = static_cast<int>(LOWORD(wParam));
  // The notification code is in the high word of lParam, the 16-bit Windows packing of WM_COMMAND.
  if (HIWORD(lParam) == BN_CLICKED) {
    if (id == m_layout.add) {
      OnAdd();
      return TRUE;
    }
    if (id == m_layout.remove) {
      OnDelete();
      return TRUE;
    }
    if (id == m_layout.done) {
      OnOK();
      return TRUE;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CRecipientDlg::FocusName() {
  if (HWND h = ::GetDlgItem(m_hWnd, m_layout.name)) ::SetFocus(h);
}

void CRecipientDlg::OnAdd() {
  CString name;
  GetDlgItemText(m_layout.name, name);
  if (name.IsEmpty()) {
    ::MessageBeep(0);
    return;
  }
  HWND list = ::GetDlgItem(m_hWnd, m_layout.list);
  CNotifyHost* host = GetNotifyHost();
  // A listed name in other letters is the same recipient to the mail system.
  const LPARAM text = reinterpret_cast<LPARAM>(static_cast<LPCSTR>(name));
  // Starting at -1 searches the whole list. This test comes before the login test, so a duplicate
  // is reported even when no mail session is logged in.
  if (::SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), text) != LB_ERR) {
    AfxMessageBox("The recipient name already exists.", MB_OK | MB_ICONEXCLAMATION);
  } else if (!host->IsMailLoggedIn()) {
    AfxMessageBox(m_layout.notLoggedIn, MB_OK | MB_ICONEXCLAMATION);
  } else {
    // The mail system knows the name when it takes it as a recipient of a message,
    // which is then dropped unsent.
    std::unique_ptr<CNotifyMessage> msg = host->CreateMessage();
    const BOOL known = msg->AddRecipient(name, TRUE);
    msg->Close();
    if (known) {
      ::SendMessage(list, LB_ADDSTRING, 0, text);
      // Cleared only on success; a refused name stays in the field to be corrected.
      SetDlgItemText(m_layout.name, "");
    } else {
      AfxMessageBox(m_layout.invalid, MB_OK | MB_ICONEXCLAMATION);
    }
  }
  FocusName();
}

void CRecipientDlg::OnDelete() {
  HWND list = ::GetDlgItem(m_hWnd, m_layout.list);
  const int count = static_cast<int>(::SendMessage(list, LB_GETSELCOUNT, 0, 0));
  // The count is 0 with nothing selected and LB_ERR, which is negative, for a single-selection
  // list; both end here, before the count is used as a size.
  if (count <= 0) {
    ::MessageBeep(0);
    return;
  }
  if (AfxMessageBox("Are you sure you want to delete selected recipient(s)?", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  std::vector<int> selected(static_cast<size_t>(count));
  // n is the number of indices really copied, in ascending order. With items 1 and 3 selected, 3
  // is deleted first and 1 still names the same item.
  const int n = static_cast<int>(::SendMessage(list, LB_GETSELITEMS, static_cast<WPARAM>(count),
                                               reinterpret_cast<LPARAM>(selected.data())));
  // From the last to the first, so that the indices still to go stay valid.
  for (int i = n - 1; i >= 0; --i) ::SendMessage(list, LB_DELETESTRING, static_cast<WPARAM>(selected[i]), 0);
}

void CRecipientDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // WriteBack is virtual: the page dialog also stores its short message flag there. It follows the
  // exchange, which fills the members it reads.
  WriteBack();
  EndDialog(IDOK);
}

void CRecipientDlg::WriteBack() {
  HWND list = ::GetDlgItem(m_hWnd, m_layout.list);
  const int count = static_cast<int>(::SendMessage(list, LB_GETCOUNT, 0, 0));
  // The list object is emptied and refilled, never replaced, because the action dialog keeps its
  // own pointer to it.
  m_pRecipients->RemoveAll();
  for (int i = 0; i < count; ++i) {
    // The length excludes the terminating null, for which GetBuffer reserves room of its own.
    const int len = static_cast<int>(::SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0));
    CString name;
    ::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name.GetBuffer(len)));
    name.ReleaseBuffer(len);
    m_pRecipients->AddTail(name);
  }
  // Clearing a check box from code sends no BN_CLICKED, so OnMail or OnPage does not run and the
  // Recipient button has to be disabled here as well. The action dialog picks up the cleared box
  // in its own exchange on OK.
  if (count == 0) {
    // An action without recipients is switched off.
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : ::GetParent(m_hWnd);
    if (HWND button = ::GetDlgItem(owner, m_layout.ownerButton)) ::EnableWindow(button, FALSE);
    ::CheckDlgButton(owner, m_layout.ownerCheck, 0);
  }
}

namespace {

// Static because CRecipientDlg keeps only a reference to the layout, which must outlive the
// dialog.
const CRecipientDlg::Layout& MailLayout() {
  static const CRecipientDlg::Layout layout = {
      CMailRecipientDlg::IDD, CMailRecipientDlg::IDC_NAME, CMailRecipientDlg::IDC_LIST,
      CMailRecipientDlg::IDC_ADD, CMailRecipientDlg::IDC_DELETE, CMailRecipientDlg::IDC_DONE,
      CNotifyActionDlg::IDC_MAIL_RECIPIENTS, CNotifyActionDlg::IDC_MAIL,
      "To specify a message recipient, you must be logged in to a post office.", "Invalid mail recipient."};
  return layout;
}

const CRecipientDlg::Layout& PageLayout() {
  static const CRecipientDlg::Layout layout = {
      CPageRecipientDlg::IDD, CPageRecipientDlg::IDC_NAME, CPageRecipientDlg::IDC_LIST,
      CPageRecipientDlg::IDC_ADD, CPageRecipientDlg::IDC_DELETE, CPageRecipientDlg::IDC_DONE,
      CNotifyActionDlg::IDC_PAGE_RECIPIENTS, CNotifyActionDlg::IDC_PAGE,
      "To specify a page recipient, you must be logged in to a post office.", "Invalid page recipient."};
  return layout;
}

}  // namespace

CMailRecipientDlg::CMailRecipientDlg(CWnd* parent, CStringList* recipients)
    : CRecipientDlg(MailLayout(), parent, recipients) {}

// The flag is reduced to 0 or 1, the two states of a plain check box. The dialog works on its own
// copy, so Cancel leaves the caller's flag as it was.
CPageRecipientDlg::CPageRecipientDlg(CWnd* parent, CStringList* recipients, int* shortMessage)
    : CRecipientDlg(PageLayout(), parent, recipients), m_bShortMsg(*shortMessage ? 1 : 0), m_pShortMsg(shortMessage) {}

void CPageRecipientDlg::DoDataExchange(CDataExchange* pDX) {
  CRecipientDlg::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_SHORT, m_bShortMsg);
}

void CPageRecipientDlg::WriteBack() {
  CRecipientDlg::WriteBack();
  *m_pShortMsg = m_bShortMsg;
}
