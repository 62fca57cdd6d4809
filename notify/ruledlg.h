// The four rule dialogs of the Notification menu: post offices (165), a post office's KYV
// component (166), router connections (167) and message queues (168).
//
// Per rule a dialog shows a check box that enables it, an edit field for its threshold
// where it has one, and a numbered "Action..." button that opens the action dialog on the
// rule's actions. The dialog edits copies of the rules' flags, thresholds and action
// lists: OK builds new rules from them, puts each into the rule set (where it moves to
// the end of the list) and writes TALWIEWN.CFG; Cancel deletes the copies. The new rules
// take effect at once, for the next stored record and the next timer check.
#pragma once

#include <memory>
#include <vector>

#include "afxwin.h"

class CFramedCheckBox;
class CNotifyObject;
class CNotifySet;

// One rule of a rule dialog: its class and what the dialog shows of it.
struct NotifyRuleRow {
  const CRuntimeClass* ruleClass;
  CNotifyObject* (*make)(BOOL enabled, CObList* actions, DWORD threshold);  // takes over actions
  DWORD (*threshold)(const CNotifyObject* rule);  // 0 for a rule without one
  int check, edit, label, button;  // control ids; a rule with no check box is kept but always off
  DWORD maximum;                   // the largest threshold accepted (the smallest is 0)
  BOOL wide;                       // a 32-bit threshold (else 16-bit)
};

class CNotifyRuleDlg : public CDialog {
 public:
  // Deletes the action list copies that OK did not hand to new rules.
  ~CNotifyRuleDlg() override;

 protected:
  // What the dialog edits of one rule.
  struct RuleCopy {
    const NotifyRuleRow* row;
    int enabled = 0;
    DWORD threshold = 0;
    CObList* actions = nullptr;  // owned until OK gives it to the new rule
    std::unique_ptr<CFramedCheckBox> framed;
  };

  // Copies, for each row, the first rule of set that is of the row's class; a rule the
  // set lacks starts disabled, with threshold 0 and the default actions.
  CNotifyRuleDlg(UINT idd, CWnd* parent, CNotifySet* set, const NotifyRuleRow* rows, int count);

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  // Enables the rule's edit field and Action button as the rule is or is not.
  void EnableRule(const RuleCopy& rule, BOOL enabled);
  void DeleteCopies();

  CNotifySet* m_pSet;
  std::vector<RuleCopy> m_rules;  // in row order
};

// Rules 1, 2, 3, 4 and 5; rule 4 has no control and is always written back disabled.
class CPONotifyDlg : public CNotifyRuleDlg {
 public:
  enum { IDD = 165 };
  CPONotifyDlg(CWnd* parent, CNotifySet* set);
};

// Rules 7, 8, 9 and 10.
class CKYVPONotifyDlg : public CNotifyRuleDlg {
 public:
  enum { IDD = 166 };
  CKYVPONotifyDlg(CWnd* parent, CNotifySet* set);
};

// Rules 11 to 15.
class CRouterConnNotifyDlg : public CNotifyRuleDlg {
 public:
  enum { IDD = 167 };
  CRouterConnNotifyDlg(CWnd* parent, CNotifySet* set);
};

// Rule 16.
class CMsgQueueNotifyDlg : public CNotifyRuleDlg {
 public:
  enum { IDD = 168 };
  CMsgQueueNotifyDlg(CWnd* parent, CNotifySet* set);
};
