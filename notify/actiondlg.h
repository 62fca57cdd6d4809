// The Notification Action dialog (164), which edits the six actions of one rule, and the
// Message Recipient (170) and Page Recipient (171) dialogs it opens; CFramedCheckBox, the
// check box of dialogs 164 to 168 that frames its companion text while it has the focus.
//
// All three dialogs are modal and work on copies: the recipient dialogs rewrite the
// action dialog's recipient copy on Done, the action dialog rewrites the rule dialog's
// action list copy on OK, and only the rule dialog's OK puts anything into the rule set.
#pragma once

#include "afxwin.h"

// A check box that draws a focus frame round the client area of a companion control of
// the same dialog while it has the focus. The frame is drawn with XOR, so drawing it a
// second time removes it; gaining and losing the focus each post one drawing to the box.
class CFramedCheckBox : public CButton {
 public:
  enum : UINT { WM_DRAWFRAME = 0x0BD0 };  // private: draw the frame once

  explicit CFramedCheckBox(int companionId) : m_companionId(static_cast<WORD>(companionId)) {}

 protected:
  void OnSetFocus(CWnd* pOldWnd);
  void OnKillFocus(CWnd* pNewWnd);
  LRESULT OnDrawFrame(WPARAM, LPARAM);

  WORD m_companionId;  // the control id of the framed text

  DECLARE_MESSAGE_MAP()
};

class CNotifyActionDlg : public CDialog {
 public:
  enum {
    IDD = 164,
    IDC_HILITE = 197, IDC_HILITE_LABEL = 232, IDC_WARNING = 224, IDC_ERROR = 225,
    IDC_BEEP = 199, IDC_ALERTBOX = 200, IDC_ADDTOMAP = 205, IDC_MAPNAME = 207,
    IDC_MAIL = 201, IDC_MAIL_RECIPIENTS = 208, IDC_PAGE = 202, IDC_PAGE_RECIPIENTS = 206,
  };
  enum { kMaxMapName = 128 };

  // Reads the actions of actions (not owned), which OK refills. A kind the list lacks
  // starts switched off (a highlight as a warning, a page as a short message, no
  // recipients), so that confirming the dialog switches on nothing that did not run.
  CNotifyActionDlg(CWnd* parent, CObList* actions);
  // Deletes the recipient copies unless OK handed them to new actions.
  ~CNotifyActionDlg() override;

  int m_bHiLite = 0;
  int m_bBeep = 0;
  int m_bAlertBox = 0;
  int m_bAddToMap = 0;
  int m_bMail = 0;
  int m_bPage = 0;
  CString m_mapName;  // at most kMaxMapName characters
  int m_level = 0;    // 0 warning, 1 error
  int m_bShortMsg = 1;
  CStringList* m_pMailRecipients = nullptr;  // owned copies
  CStringList* m_pPageRecipients = nullptr;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // Replaces every action of the list by six new ones in canonical order, which take
  // over the recipient copies.
  void OnOK() override;
  void OnCancel() override;

  void OnHiLite();
  void OnAddToMap();
  void OnMail();
  void OnPage();
  void OnMailRecipients();
  void OnPageRecipients();
  void EnableItem(int id, BOOL enable);

  CObList* m_pActions;
  CString m_startMapName;  // the map name the dialog started with
  CFramedCheckBox m_hiliteBox{IDC_HILITE_LABEL};

  DECLARE_MESSAGE_MAP()
};

// The recipients of the mail or the page action: a name is added only when the mail
// system knows it, which needs the monitor's mail session logged in; names already listed
// (compared without regard to case) are refused. Done writes the list back in the list
// box's (sorted) order; an empty list switches the action off in the action dialog.
class CRecipientDlg : public CDialog {
 public:
  enum { kMaxName = 128 };

  CString m_name;  // the name field

  // The controls and texts that tell the two dialogs apart.
  struct Layout {
    UINT idd;
    int name, list, add, remove, done;
    int ownerButton, ownerCheck;  // the action dialog's Recipient button and check box
    LPCSTR notLoggedIn, invalid;  // the messages
  };

 protected:
  // recipients (not owned) is rewritten by Done.
  CRecipientDlg(const Layout& layout, CWnd* parent, CStringList* recipients);

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // Done: the exchange (the name field itself is not used), then WriteBack.
  void OnOK() override;
  // The list box becomes the recipient list; an empty one switches the action off.
  virtual void WriteBack();
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  void OnAdd();
  void OnDelete();
  void FocusName();

  const Layout& m_layout;
  CStringList* m_pRecipients;
};

class CMailRecipientDlg : public CRecipientDlg {
 public:
  enum { IDD = 170, IDC_NAME = 209, IDC_LIST = 213, IDC_ADD = 211, IDC_DELETE = 212, IDC_DONE = 210 };
  CMailRecipientDlg(CWnd* parent, CStringList* recipients);
};

class CPageRecipientDlg : public CRecipientDlg {
 public:
  enum {
    IDD = 171, IDC_NAME = 214, IDC_LIST = 228, IDC_ADD = 216, IDC_DELETE = 217, IDC_DONE = 215, IDC_SHORT = 218,
  };
  // shortMessage: the action dialog's flag, written by Done.
  CPageRecipientDlg(CWnd* parent, CStringList* recipients, int* shortMessage);

  int m_bShortMsg;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void WriteBack() override;

  int* m_pShortMsg;
};
