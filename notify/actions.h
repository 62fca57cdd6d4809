// The actions of a notification rule: what is done for every alert the rule raises.
//
// Every rule owns a list of six actions, one of each kind, in this (canonical) order:
// add to map, highlight, alert box, beep, send mail, page. Each action is persistent (its
// record in TALWIEWN.CFG is described in notifyset.cpp) and carries an enabled flag;
// RunActions of the rule executes the enabled ones. Failures are logged as
// "Notification: ..." lines with the alert flag, never shown in a message box, and never
// stop the next action.
#pragma once

#include <cstdint>

#include "afxcoll.h"

class CAlertItem;
class CNotifyObject;

class CAction : public CObject {
  DECLARE_DYNAMIC(CAction)
  friend CArchive& operator>>(CArchive& ar, CAction*& pOb);

 public:
  ~CAction() override;
  // One byte: the enabled flag.
  void Serialize(CArchive& ar) override;
  virtual void SetEnabled(BOOL enabled) { m_bEnabled = enabled ? 1 : 0; }
  virtual BOOL IsEnabled() const { return m_bEnabled; }
  // Carries the action out for the alert of rule; 1 done, 0 failed. The base does nothing.
  virtual int16_t Execute(CAlertItem* alert, CNotifyObject* rule);

 protected:
  // For loading: only the flag is set; the rest comes from the archive.
  explicit CAction(BOOL enabled);

  WORD m_bEnabled;
};

// Sets the status of the alert's object or connection; the maps show it.
class CHiLiteAction : public CAction {
  DECLARE_SERIAL(CHiLiteAction)
 public:
  enum : WORD { kWarning = 0, kError = 1 };
  CHiLiteAction() : CAction(TRUE) {}
  CHiLiteAction(BOOL enabled, WORD level) : CAction(enabled), m_level(level) {}
  void Serialize(CArchive& ar) override;
  int16_t Execute(CAlertItem* alert, CNotifyObject* rule) override;
  WORD GetLevel() const { return m_level; }

 private:
  WORD m_level = kWarning;
};

// Three warning beeps.
class CBeepAction : public CAction {
  DECLARE_SERIAL(CBeepAction)
 public:
  CBeepAction() : CAction(TRUE) {}
  explicit CBeepAction(BOOL enabled) : CAction(enabled) {}
  int16_t Execute(CAlertItem* alert, CNotifyObject* rule) override;
};

// Opens an alert box that shows the alert.
class CAlertBoxAction : public CAction {
  DECLARE_SERIAL(CAlertBoxAction)
 public:
  CAlertBoxAction() : CAction(FALSE) {}
  explicit CAlertBoxAction(BOOL enabled) : CAction(enabled) {}
  int16_t Execute(CAlertItem* alert, CNotifyObject* rule) override;
};

// Adds the alert's objects to the open map of that name.
class CAddObjtoViewAction : public CAction {
  DECLARE_SERIAL(CAddObjtoViewAction)
 public:
  CAddObjtoViewAction() : CAction(FALSE) {}
  CAddObjtoViewAction(BOOL enabled, LPCSTR mapName) : CAction(enabled), m_mapName(mapName) {}
  void Serialize(CArchive& ar) override;
  int16_t Execute(CAlertItem* alert, CNotifyObject* rule) override;
  LPCSTR GetMapName() const { return m_mapName; }

 private:
  CString m_mapName;
};

// Mails the alert to the recipients.
class CSendMailAction : public CAction {
  DECLARE_SERIAL(CSendMailAction)
 public:
  CSendMailAction() : CAction(FALSE) {}
  // Takes over recipients.
  CSendMailAction(BOOL enabled, CStringList* recipients) : CAction(enabled), m_pRecipients(recipients) {}
  ~CSendMailAction() override;
  void Serialize(CArchive& ar) override;
  int16_t Execute(CAlertItem* alert, CNotifyObject* rule) override;
  const CStringList* GetRecipients() const { return m_pRecipients; }

 private:
  CStringList* m_pRecipients = nullptr;  // owned; null only when a file held none
};

// Pages the recipients: a message with a subject only, or with the short-message flag
// cleared the same mail as CSendMailAction.
class CPageAction : public CAction {
  DECLARE_SERIAL(CPageAction)
 public:
  CPageAction() : CAction(FALSE) {}
  // Takes over recipients.
  CPageAction(BOOL enabled, BOOL shortMessage, CStringList* recipients)
      : CAction(enabled), m_bShortMsg(shortMessage ? 1 : 0), m_pRecipients(recipients) {}
  ~CPageAction() override;
  void Serialize(CArchive& ar) override;
  int16_t Execute(CAlertItem* alert, CNotifyObject* rule) override;
  BOOL IsShortMessage() const { return m_bShortMsg; }
  const CStringList* GetRecipients() const { return m_pRecipients; }

 private:
  WORD m_bShortMsg = 1;
  CStringList* m_pRecipients = nullptr;  // owned; null only when a file held none
};

// A new list (block size 10) of the six default actions: add to map off with no map,
// highlight on as a warning, alert box off, beep on, mail off and page off (short
// messages) with empty recipient lists.
CObList* CreateDefaultActionList();
// Appends to dest a deep copy of the actions of src, one of each kind in canonical order;
// of two actions of one kind in src the last is copied, a kind src lacks is left out.
void CopyActionList(CObList* dest, const CObList* src);
// A new list (block size 10) with copies of the strings of src (none for null).
CStringList* CopyStringList(const CStringList* src);
// Deletes every object of list, then the list; null is ignored.
void DeleteObjectList(CObList* list);

// Builds and sends the mail of an alert to recipients (null: none): 1 sent or nobody to
// send to, 0 failed (logged).
int16_t SendNotificationMail(CAlertItem* alert, CNotifyObject* rule, const CStringList* recipients);

// While a rule file is read, actions that the archive builds are tracked until a rule
// takes them over; those left when the scope ends (a file that broke off inside an action
// list) are deleted. Scopes do not nest.
class CActionLoadScope {
 public:
  CActionLoadScope();
  ~CActionLoadScope();
  CActionLoadScope(const CActionLoadScope&) = delete;
  CActionLoadScope& operator=(const CActionLoadScope&) = delete;
  // The actions of list now belong to a rule.
  static void Adopt(const CObList* list);
};
