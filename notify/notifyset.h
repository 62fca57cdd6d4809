// What the shell uses of the notification rules: the rule set held by the application.
// The rules themselves are not built yet: the set is empty.
#pragma once

#include <cstdint>

#include "afxwin.h"

class CNotifySet {
 public:
  CNotifySet() = default;
  virtual ~CNotifySet() = default;
  CNotifySet(const CNotifySet&) = delete;
  CNotifySet& operator=(const CNotifySet&) = delete;

  CObList* m_pRules = nullptr;  // the rule list, created by the owner

  // Reads the rules from TALWIEWN.CFG in the database directory (the defaults when it
  // cannot be read).
  virtual void Load() {}
  // Deletes all rules and the list.
  virtual void DeleteAll();
  // The minutes of the late-status rule, *enabled from its state; 0 and FALSE without one.
  virtual uint16_t GetStatusLateRule(BOOL* enabled) {
    *enabled = FALSE;
    return 0;
  }
};

// The four notification option dialogs of the Notification menu (parent, rule list). The
// rule editors are not built yet: DoModal says so and answers IDCANCEL.
class CNotifyRuleDlg {
 public:
  CNotifyRuleDlg(CWnd* parent, CObList* rules) : m_pParent(parent), m_pRules(rules) {}
  virtual ~CNotifyRuleDlg() = default;
  virtual int DoModal();

 protected:
  CWnd* m_pParent;
  CObList* m_pRules;
};
class CPONotifyDlg : public CNotifyRuleDlg {
  using CNotifyRuleDlg::CNotifyRuleDlg;
};
class CKYVPONotifyDlg : public CNotifyRuleDlg {
  using CNotifyRuleDlg::CNotifyRuleDlg;
};
class CRouterConnNotifyDlg : public CNotifyRuleDlg {
  using CNotifyRuleDlg::CNotifyRuleDlg;
};
class CMsgQueueNotifyDlg : public CNotifyRuleDlg {
  using CNotifyRuleDlg::CNotifyRuleDlg;
};
