/*
 * Runs four dialogs through one base class, each described by a table whose rows tie a rule class
 * to its control ids, its limit and two generated functions. The constructor turns the stored
 * rules into copies, DoDataExchange moves flags and thresholds between copies and controls, and
 * OnOK turns the copies back into rules. A copy owns its action list until a new rule takes it
 * over. The dialog keeps plain pointers to the rule set and the table rows, so both must outlive
 * it.
 */
#include "notify/ruledlg.h"

#include <iterator>

#include "notify/actiondlg.h"
#include "notify/actions.h"
#include "notify/notifyset.h"

namespace {

// True for a rule class whose GetThreshold can be called on a const object; a getter that is not
// const would count as none.
template <class R>
concept HasThreshold = requires(const R& r) { r.GetThreshold(); };

template <class R>
CNotifyObject* MakeRule(BOOL enabled, CObList* actions, DWORD threshold) {
  // This has to be if constexpr: a plain if would compile both branches for every class, and a
  // rule without a threshold has no GetThreshold to take T from.
  if constexpr (HasThreshold<R>) {
    using T = decltype(std::declval<const R&>().GetThreshold());
    return new R(enabled, actions, static_cast<T>(threshold));
  } else {
    (void)threshold;
    return new R(enabled, actions);
  }
}

// The cast is unchecked, so the caller must pass a rule of class R; the constructor tests IsKindOf
// first.
template <class R>
DWORD ThresholdOf(const CNotifyObject* rule) {
  if constexpr (HasThreshold<R>) return static_cast<const R*>(rule)->GetThreshold();
  else return 0;
}

// Fills the first three fields of a row from one class name, so they cannot disagree.
#define RULE(cls) RUNTIME_CLASS(cls), MakeRule<cls>, ThresholdOf<cls>

// Check box, edit field, framed label, Action button, largest threshold, 32 bits.
const NotifyRuleRow kPORules[] = {
    {RULE(CNotifyPOSize), 176, 177, 231, 175, 493214, TRUE},
    {RULE(CNotifyPOMsgStore), 219, 220, 233, 170, 2047, FALSE},
    {RULE(CNotifyPOReclaim), 221, 0, 0, 171, 0, FALSE},
    {RULE(CNotifyPOLicense), 0, 0, 0, 0, 0, FALSE},
    {RULE(CNotifyPOStatusInfo), 166, 167, 235, 173, 65535, FALSE},
};
const NotifyRuleRow kKYVPORules[] = {
    {RULE(CNotifyKYVPOError), 222, 0, 0, 183, 0, FALSE},
    {RULE(CNotifyKYVPOErrRate), 223, 181, 237, 184, 65535, FALSE},
    {RULE(CNotifyKYVPOOpLast), 178, 180, 238, 185, 65535, FALSE},
    {RULE(CNotifyKYVPODirUpdate), 179, 182, 239, 186, 65535, FALSE},
};
// The two percentage rules stop at 99, since a rate cannot exceed 100 percent.
const NotifyRuleRow kRouterConnRules[] = {
    {RULE(CNotifyRouterConnTransErr), 184, 189, 241, 193, 99, FALSE},
    {RULE(CNotifyRouterConnFail), 185, 0, 0, 194, 0, FALSE},
    {RULE(CNotifyRouterConnLANCall), 186, 190, 242, 195, 65535, FALSE},
    {RULE(CNotifyRouterConnTelecom), 187, 191, 243, 196, 65535, FALSE},
    {RULE(CNotifyRouterConnSendFail), 188, 192, 244, 197, 99, FALSE},
};
const NotifyRuleRow kMsgQueueRules[] = {
    {RULE(CNotifyMsgQueueSize), 194, 195, 240, 196, 65535, FALSE},
};

#undef RULE

}  // namespace

CNotifyRuleDlg::CNotifyRuleDlg(UINT idd, CWnd* parent, CNotifySet* set, const NotifyRuleRow* rows, int count)
    : CDialog(idd, parent), m_pSet(set), m_rules(static_cast<size_t>(count)) {
  for (int i = 0; i < count; ++i) m_rules[i].row = &rows[i];
  // If a constructor throws, its own destructor does not run, so the lists copied so far are
  // deleted here.
  try {
    for (POSITION pos = set->m_pRules->GetHeadPosition(); pos;) {
      auto* rule = static_cast<CNotifyObject*>(set->m_pRules->GetNext(pos));
      for (RuleCopy& copy : m_rules) {
        // A list already present marks the row as filled, so the first matching rule wins and
        // later ones of its class are ignored.
        if (copy.actions || !rule->IsKindOf(copy.row->ruleClass)) continue;
        copy.enabled = copy.row->check ? rule->IsEnabled() : FALSE;
        copy.threshold = copy.row->threshold(rule);
        // Stored in the copy before it is filled, so that the handler below finds it if copying
        // throws.
        copy.actions = new CObList(10);
        CopyActionList(copy.actions, rule->GetActionList());
        break;
      }
    }
    for (RuleCopy& copy : m_rules)
      if (!copy.actions) copy.actions = CreateDefaultActionList();
  } catch (...) {
    DeleteCopies();
    throw;
  }
}

CNotifyRuleDlg::~CNotifyRuleDlg() { DeleteCopies(); }

void CNotifyRuleDlg::DeleteCopies() {
  for (RuleCopy& copy : m_rules) {
    DeleteObjectList(copy.actions);
    // Cleared because OnCancel and the destructor both come here; the second call must not delete
    // the list again.
    copy.actions = nullptr;
  }
}

void CNotifyRuleDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  for (RuleCopy& copy : m_rules) {
    const NotifyRuleRow& row = *copy.row;
    if (row.check) DDX_Check(pDX, row.check, copy.enabled);
    if (!row.edit) continue;
    if (row.wide) {
      long value = static_cast<long>(copy.threshold);
      DDX_Text(pDX, row.edit, value);
      DDV_MinMaxLong(pDX, value, 0, static_cast<long>(row.maximum));
      // A value out of range throws in the check above, so the copy keeps its old threshold.
      copy.threshold = static_cast<DWORD>(value);
    } else {
      UINT value = copy.threshold;
      DDX_Text(pDX, row.edit, value);
      DDV_MinMaxUInt(pDX, value, 0, row.maximum);
      copy.threshold = value;
    }
  }
}

BOOL CNotifyRuleDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  for (RuleCopy& copy : m_rules) {
    if (copy.row->label) {
      copy.framed = std::make_unique<CFramedCheckBox>(copy.row->label);
      copy.framed->SubclassDlgItem(copy.row->check, this);
    }
    EnableRule(copy, copy.enabled);
  }
  return TRUE;
}

void CNotifyRuleDlg::EnableRule(const RuleCopy& rule, BOOL enabled) {
  for (int id : {rule.row->edit, rule.row->button})
    if (HWND h = id ? ::GetDlgItem(m_hWnd, id) : nullptr) ::EnableWindow(h, enabled);
}

BOOL CNotifyRuleDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = static_cast<int>(LOWORD(wParam));
  if (HIWORD(lParam) == BN_CLICKED && id != IDOK && id != IDCANCEL) {
    for (RuleCopy& copy : m_rules) {
      if (copy.row->check == id) {
        // The check box has already toggled itself when the click arrives, so this reads the new
        // state. The copy's flag follows only in OnOK.
        EnableRule(copy, IsDlgButtonChecked(id) != 0);
        return TRUE;
      }
      if (copy.row->button == id) {
        // The action dialog changes the copy only when it ends with OK.
        CNotifyActionDlg dlg(this, copy.actions);
        dlg.DoModal();
        return TRUE;
      }
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CNotifyRuleDlg::OnOK() {
  // A value that is not a number or out of range: the library has said so and put the
  // focus on the field; no rule changes.
  if (!UpdateData(TRUE)) return;
  for (RuleCopy& copy : m_rules) {
    const NotifyRuleRow& row = *copy.row;
    CNotifyObject* rule = row.make(row.check ? copy.enabled : FALSE, copy.actions, copy.threshold);
    // The new rule owns the list now; left set, the destructor would delete it a second time.
    copy.actions = nullptr;
    m_pSet->ReplaceRule(rule);
  }
  m_pSet->Save();  // a failure has been shown; the new rules hold until the program ends
  EndDialog(IDOK);
}

void CNotifyRuleDlg::OnCancel() {
  // EndDialog only marks the modal loop to end, so the object still exists for the next call.
  EndDialog(IDCANCEL);
  DeleteCopies();
}

// The tables are static, so the row pointers kept by the copies stay valid.
CPONotifyDlg::CPONotifyDlg(CWnd* parent, CNotifySet* set)
    : CNotifyRuleDlg(IDD, parent, set, kPORules, static_cast<int>(std::size(kPORules))) {}

CKYVPONotifyDlg::CKYVPONotifyDlg(CWnd* parent, CNotifySet* set)
    : CNotifyRuleDlg(IDD, parent, set, kKYVPORules, static_cast<int>(std::size(kKYVPORules))) {}

CRouterConnNotifyDlg::CRouterConnNotifyDlg(CWnd* parent, CNotifySet* set)
    : CNotifyRuleDlg(IDD, parent, set, kRouterConnRules, static_cast<int>(std::size(kRouterConnRules))) {}

CMsgQueueNotifyDlg::CMsgQueueNotifyDlg(CWnd* parent, CNotifySet* set)
    : CNotifyRuleDlg(IDD, parent, set, kMsgQueueRules, static_cast<int>(std::size(kMsgQueueRules))) {}
