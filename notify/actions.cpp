// The action classes: persistence, copies and what each action does.
#include "notify/actions.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "monitor/statuslog.h"
#include "notify/alertdlg.h"
#include "notify/alertitem.h"
#include "notify/notifyhost.h"
#include "notify/rules.h"
#include "stats/items/itemfigures.h"

// Stores, copies and carries out the actions that follow an alert. An action's record starts with
// the flag byte written by the base class; derived classes with data of their own add it after
// that byte. During a load the base constructor enters each new action in one shared list,
// g_loose, where it stays until Adopt or its destructor takes it off, or the scope ends and
// deletes it. Highlight, map and mail work goes through GetNotifyHost, and mail and page share
// SendAlertMessage.
IMPLEMENT_DYNAMIC(CAction, CObject)
// CAction keeps its schema (2) in the class record although it is never stored.
CArchive& operator>>(CArchive& ar, CAction*& pOb) {
  // ReadObject makes the object through its default constructor, so the action is already in
  // g_loose when its own fields are read. If the read breaks off there, the load scope still finds
  // it.
  pOb = static_cast<CAction*>(ar.ReadObject(RUNTIME_CLASS(CAction)));
  return ar;
}
// The archive writes class name and schema number into the file and checks them on reading, so
// renaming one of these classes or changing its 1 makes existing files unreadable.
IMPLEMENT_SERIAL(CHiLiteAction, CAction, 1)
IMPLEMENT_SERIAL(CBeepAction, CAction, 1)
IMPLEMENT_SERIAL(CAlertBoxAction, CAction, 1)
IMPLEMENT_SERIAL(CAddObjtoViewAction, CAction, 1)
IMPLEMENT_SERIAL(CSendMailAction, CAction, 1)
IMPLEMENT_SERIAL(CPageAction, CAction, 1)

namespace {

// The actions built while a rule file is read and not yet taken over by a rule.
std::vector<CAction*>* g_loose = nullptr;

constexpr char kProgramTag[] = "TALWIEW";
constexpr UINT kMailLogAlert = TRUE;

// Reads a recipient list that must be a CStringList (or none).
CStringList* ReadRecipients(CArchive& ar) {
  return static_cast<CStringList*>(ar.ReadObject(RUNTIME_CLASS(CStringList)));
}

}  // namespace

CActionLoadScope::CActionLoadScope() { g_loose = new std::vector<CAction*>; }

CActionLoadScope::~CActionLoadScope() {
  std::unique_ptr<std::vector<CAction*>> loose(g_loose);
  // Must come before the deletes: ~CAction erases itself from g_loose while that is set, which
  // would change the vector under the loop below.
  g_loose = nullptr;
  for (CAction* a : *loose) delete a;
}

// Only takes pointers off the tracking list; the objects stay as they are. Without this call the
// end of the scope would delete actions that a rule still holds. Outside a load it does nothing.
void CActionLoadScope::Adopt(const CObList* list) {
  if (!g_loose) return;
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    CObject* o = list->GetNext(pos);
    g_loose->erase(std::remove(g_loose->begin(), g_loose->end(), o), g_loose->end());
  }
}

// The flag is reduced to 0 or 1 because Serialize stores just its low byte: an enabled value of
// 256 kept as it came would be written as 0 and load as disabled.
CAction::CAction(BOOL enabled) : m_bEnabled(enabled ? 1 : 0) {
  if (g_loose) g_loose->push_back(this);
}

CAction::~CAction() {
  // An action deleted while the load still runs leaves the list here, so that the scope does not
  // delete it a second time.
  if (g_loose) g_loose->erase(std::remove(g_loose->begin(), g_loose->end(), this), g_loose->end());
}

void CAction::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<BYTE>(m_bEnabled);
  } else {
    BYTE b;
    ar >> b;
    m_bEnabled = b;
  }
}

int16_t CAction::Execute(CAlertItem*, CNotifyObject*) { return 0; }

void CHiLiteAction::Serialize(CArchive& ar) {
  // The base byte comes first both ways. Storing and loading share this order, and a change to one
  // side alone would shift everything read after it.
  CAction::Serialize(ar);
  if (ar.IsStoring())
    ar << m_level;
  else
    ar >> m_level;
}

void CAddObjtoViewAction::Serialize(CArchive& ar) {
  CAction::Serialize(ar);
  if (ar.IsStoring())
    ar << m_mapName;
  else
    ar >> m_mapName;
}

CSendMailAction::~CSendMailAction() { delete m_pRecipients; }

void CSendMailAction::Serialize(CArchive& ar) {
  CAction::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_pRecipients;
  } else {
    delete m_pRecipients;
    m_pRecipients = ReadRecipients(ar);
  }
}

CPageAction::~CPageAction() { delete m_pRecipients; }

// The record is the flag byte, the recipient list, then one byte for the short-message flag.
void CPageAction::Serialize(CArchive& ar) {
  CAction::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_pRecipients;
    ar << static_cast<BYTE>(m_bShortMsg);
  } else {
    delete m_pRecipients;
    m_pRecipients = ReadRecipients(ar);
    BYTE b;
    ar >> b;
    m_bShortMsg = b;
  }
}

CObList* CreateDefaultActionList() {
  auto* list = new CObList(10);
  list->AddTail(new CAddObjtoViewAction(FALSE, ""));
  list->AddTail(new CHiLiteAction(TRUE, CHiLiteAction::kWarning));
  list->AddTail(new CAlertBoxAction(FALSE));
  list->AddTail(new CBeepAction(TRUE));
  // Mail and page each get a list of their own, since each action deletes its list when it goes;
  // one shared list would be deleted twice.
  list->AddTail(new CSendMailAction(FALSE, new CStringList(10)));
  list->AddTail(new CPageAction(FALSE, TRUE, new CStringList(10)));
  return list;
}

// The result is never null. An action loaded without a recipient list therefore gets an empty one
// in its copy.
CStringList* CopyStringList(const CStringList* src) {
  auto* copy = new CStringList(10);
  if (src)
    for (POSITION pos = src->GetHeadPosition(); pos;) copy->AddTail(src->GetNext(pos));
  return copy;
}

// Each source action is copied into the slot of its kind, and a second one of that kind replaces
// and frees the first copy. With page, beep (off), beep (on) in src, slots 5 and 3 are filled and
// dest receives beep (on), then page. What dest held before stays in front.
void CopyActionList(CObList* dest, const CObList* src) {
  // One slot per kind, in canonical order.
  std::unique_ptr<CAction> slots[6];
  for (POSITION pos = src->GetHeadPosition(); pos;) {
    CObject* o = src->GetNext(pos);
    if (o->IsKindOf(RUNTIME_CLASS(CAddObjtoViewAction))) {
      auto* a = static_cast<CAddObjtoViewAction*>(o);
      slots[0] = std::make_unique<CAddObjtoViewAction>(a->IsEnabled(), a->GetMapName());
    } else if (o->IsKindOf(RUNTIME_CLASS(CHiLiteAction))) {
      auto* a = static_cast<CHiLiteAction*>(o);
      slots[1] = std::make_unique<CHiLiteAction>(a->IsEnabled(), a->GetLevel());
    } else if (o->IsKindOf(RUNTIME_CLASS(CAlertBoxAction))) {
      slots[2] = std::make_unique<CAlertBoxAction>(static_cast<CAction*>(o)->IsEnabled());
    } else if (o->IsKindOf(RUNTIME_CLASS(CBeepAction))) {
      slots[3] = std::make_unique<CBeepAction>(static_cast<CAction*>(o)->IsEnabled());
    } else if (o->IsKindOf(RUNTIME_CLASS(CSendMailAction))) {
      auto* a = static_cast<CSendMailAction*>(o);
      slots[4] = std::make_unique<CSendMailAction>(a->IsEnabled(), CopyStringList(a->GetRecipients()));
    } else if (o->IsKindOf(RUNTIME_CLASS(CPageAction))) {
      auto* a = static_cast<CPageAction*>(o);
      slots[5] = std::make_unique<CPageAction>(a->IsEnabled(), a->IsShortMessage(), CopyStringList(a->GetRecipients()));
    }
  }
  for (auto& slot : slots)
    if (slot) dest->AddTail(slot.release());
}

// The list holds bare pointers, so its objects must be deleted one by one before it; each is taken
// off first, and the list never holds a deleted object.
void DeleteObjectList(CObList* list) {
  if (!list) return;
  while (!list->IsEmpty()) delete list->RemoveHead();
  delete list;
}

// Highlight: the status of the object, or of the connection's direction from object 1.
int16_t CHiLiteAction::Execute(CAlertItem* alert, CNotifyObject*) {
  int16_t result = 0;
  try {
    CNotifyHost* host = GetNotifyHost();
    constexpr WORD kAlertedFlags = 2;  // the maps mark their window as alerted
    // The status comes from the alert, not from this action's m_level. A second object of 0 means
    // that the alert is about a single object.
    result = static_cast<int16_t>(
        alert->m_object2 ? host->SetConnectionState(alert->m_object1, alert->m_object2, alert->m_status, kAlertedFlags)
                         : host->SetObjectState(alert->m_object1, alert->m_status, kAlertedFlags));
  } catch (const CException& e) {
    LogException(e, TRUE);
    result = 0;
  }
  // Reached both when the host answers FALSE and after an exception, so the exception case logs
  // two entries: its own and this one.
  if (!result) LogStatusString(758, TRUE);
  return result;
}

int16_t CBeepAction::Execute(CAlertItem*, CNotifyObject*) {
  for (int i = 0; i < 3; ++i) {
    MessageBeep(MB_ICONEXCLAMATION);
    // MessageBeep returns before the sound has ended, so without a pause the three beeps would run
    // together. The wait also follows the last one: 3 x 200 = 600 ms per alert.
    WaitMilliseconds(200);
  }
  return 1;
}

int16_t CAlertBoxAction::Execute(CAlertItem* alert, CNotifyObject* rule) {
  // The box needs both objects for a two-object layout. The alert itself does not tell a queue
  // from a connection, so the class of the rule decides.
  WORD kind = CAlertDlg::kOneObject;
  if (alert->m_object1 && alert->m_object2)
    kind = rule->IsKindOf(RUNTIME_CLASS(CNotifyMsgQueue)) ? CAlertDlg::kQueue : CAlertDlg::kConnection;
  try {
    CAlertDlg::Open(*alert, kind);
  } catch (const CException&) {
    LogStatusString(560, TRUE);
    return 0;
  }
  return 1;
}

int16_t CAddObjtoViewAction::Execute(CAlertItem* alert, CNotifyObject*) {
  if (!GetNotifyHost()->AddObjectsToMap(m_mapName, alert->m_object1, alert->m_object2))
    LogStatusPrefixed("Notification: no open map is named ", m_mapName, FALSE);
  return 1;
}

namespace {

// The subject: the program's tag, ": " and the name of the alert's status (none for an
// alert without a status).
CString AlertSubject(const CAlertItem& alert) { return CString(kProgramTag) + ": " + LoadStatusName(alert.m_status); }

// Object names come from statistics messages: a control character in one must not reach
// the mail headers, so each becomes a blank.
void SetSubject(CNotifyMessage& msg, CString subject) {
  // The cast matters where char is signed: the byte 0xE9 would be -23 there, count as below 0x20,
  // and accented letters would turn into blanks.
  for (int i = 0; i < subject.GetLength(); ++i)
    if (static_cast<BYTE>(subject[i]) < 0x20 || subject[i] == 0x7F) subject.SetAt(i, ' ');
  msg.SetSubject(subject);
}

CString LoadText(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

// The first line of the body: what the alert is about.
CString AlertHeadline(const CAlertItem& alert, const CNotifyObject& rule) {
  CNotifyHost* host = GetNotifyHost();
  const CObjectItem* one = host->FindObject(alert.m_object1);
  // Without the first object there is no headline, and the body then starts with its blank lines.
  if (!one) return CString();
  const CObjectItem* two = alert.m_object2 ? host->FindObject(alert.m_object2) : nullptr;
  const BOOL queue = rule.IsKindOf(RUNTIME_CLASS(CNotifyMsgQueue));
  CString line;
  if (alert.m_object2)
    line = LoadText(queue ? 541 : 542);
  else
    line = LoadText(ObjectTypeLabelId(one->m_type));
  line += " ";
  // For a queue the second object is named first. With objects A and B a queue gives "(541) B
  // (544) A", and a router connection "(542) A (543) B", the numbers standing for the string
  // loaded. If B is not found, the line ends after A.
  line += queue && two ? two->m_name : one->m_name;
  if (alert.m_object2) {
    line += " ";
    if (two) {
      line += LoadText(rule.IsKindOf(RUNTIME_CLASS(CNotifyRouterConn)) ? 543 : 544);
      line += " ";
      line += queue ? one->m_name : two->m_name;
    }
  }
  return line;
}

// Adds each recipient quietly; a refused one is logged and skipped. TRUE when one counted.
BOOL AddNotificationRecipients(CNotifyMessage& msg, const CStringList* recipients) {
  BOOL any = FALSE;
  if (!recipients) return FALSE;
  for (POSITION pos = recipients->GetHeadPosition(); pos;) {
    const CString& name = recipients->GetNext(pos);
    if (msg.AddRecipient(name, TRUE))
      any = TRUE;
    else
      LogStatusPrefixed("Notification: invalid mail recipient: ", name, TRUE);
  }
  return any;
}

// Runs compose on a new message and sends it to recipients; failures, also of making the
// message at all (no session, not logged in), are logged with failureText and give 0.
template <class Compose>
int16_t SendAlertMessage(const CStringList* recipients, LPCSTR failureText, Compose compose) {
  std::unique_ptr<CNotifyMessage> msg;
  int16_t result = 1;
  try {
    msg = GetNotifyHost()->CreateMessage();
    compose(*msg);
    // Send is tried only when at least one recipient was accepted. With none the result stays 1,
    // so an empty list does not count as a failure.
    if (AddNotificationRecipients(*msg, recipients) && !msg->Send()) {
      LogStatus(failureText, kMailLogAlert);
      result = 0;
    }
  } catch (const CException&) {
    LogStatus(failureText, kMailLogAlert);
    result = 0;
  } catch (const std::bad_alloc&) {
    // bad_alloc is not a CException and needs a handler of its own to end as a logged failure too.
    LogStatus(failureText, kMailLogAlert);
    result = 0;
  }
  // Runs after success and failure alike, so a message that was created is closed even when
  // composing or sending it threw. msg is null only when CreateMessage itself failed.
  if (msg) msg->Close();
  return result;
}

}  // namespace

int16_t SendNotificationMail(CAlertItem* alert, CNotifyObject* rule, const CStringList* recipients) {
  return SendAlertMessage(recipients, "Notification: unable to send mail message", [&](CNotifyMessage& msg) {
    SetSubject(msg, AlertSubject(*alert));
    CString body = AlertHeadline(*alert, *rule);
    body += "\n\n";
    // A time of 14:07 on the fifth of March appears as "March 05", the year and "02:07PM".
    body += CTime(static_cast<time_t>(alert->m_time)).Format("%B %d, %Y %I:%M%p");
    body += "\n\n";
    body += alert->m_description;
    msg.AddTextItem(body);
  });
}

int16_t CSendMailAction::Execute(CAlertItem* alert, CNotifyObject* rule) {
  return SendNotificationMail(alert, rule, m_pRecipients);
}

int16_t CPageAction::Execute(CAlertItem* alert, CNotifyObject* rule) {
  if (!m_bShortMsg) return SendNotificationMail(alert, rule, m_pRecipients);
  return SendAlertMessage(m_pRecipients, "Notification: unable to send pager message", [&](CNotifyMessage& msg) {
    CString subject = AlertSubject(*alert);
    // The name is joined with a hyphen, as in "TALWIEW: status-name"; an object no longer found
    // leaves the subject without it. It is added before SetSubject, so control characters in the
    // name are blanked as well.
    if (const CObjectItem* object = GetNotifyHost()->FindObject(alert->m_object1)) subject += "-" + object->m_name;
    SetSubject(msg, subject);
  });
}
