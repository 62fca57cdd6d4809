// The rule set and its file.
//
// TALWIEWN.CFG (database directory) is an archive of the class library (byte format in
// platform/afx/src/archive.cpp), little-endian, nothing before or after the data:
//
//   WORD count, then count rule objects
//
//   rule        BYTE enabled (0/1); the action list (object "CObList"); the threshold:
//               DWORD for CNotifyPOSize, none for CNotifyPOReclaim, CNotifyKYVPOError and
//               CNotifyRouterConnFail, WORD for every other leaf
//   "CObList"   WORD count, then the actions (objects)
//   CAddObjtoViewAction  BYTE enabled; the map name (string)
//   CHiLiteAction        BYTE enabled; WORD level (0 warning, 1 error)
//   CAlertBoxAction, CBeepAction  BYTE enabled
//   CSendMailAction      BYTE enabled; the recipients (object "CStringList")
//   CPageAction          BYTE enabled; the recipients (object "CStringList"); BYTE short
//   "CStringList"        WORD count, then the strings
//
// Schemas: leaves 1, "CObList" and "CStringList" 0. Only leaf rules and actions and the two
// lists are ever in the file; every object appears once (a reference back to an object
// read before would give it two owners, so reading refuses one), and the elements of an
// action list must be actions. The file is written to TALWIEWN.TMP and renamed over the
// old one once complete; a file that cannot be read is moved to TALWIEWN.BAD.
#include "notify/notifyset.h"

#include <cstdio>

#include "monitor/statuslog.h"
#include "notify/actions.h"
#include "stats/statsvc.h"
#include "win/paths.h"

namespace {

constexpr char kRuleFile[] = "TALWIEWN.CFG";
constexpr char kTempFile[] = "TALWIEWN.TMP";
constexpr char kDamagedFile[] = "TALWIEWN.BAD";
constexpr int kArchiveBuffer = 512;

// Renames one database file over another (replacing it); FALSE when either path is not
// available or the rename failed.
BOOL ReplaceDatabaseFile(LPCSTR from, LPCSTR to) {
  char src[kDatabasePathSize], dst[kDatabasePathSize];
  if (!GetDatabaseFilePath(src, from) || !GetDatabaseFilePath(dst, to)) return FALSE;
  return std::rename(WinHostPath(src).c_str(), WinHostPath(dst).c_str()) == 0;
}

void DeleteRules(CObList& rules) {
  while (!rules.IsEmpty()) delete static_cast<CNotifyObject*>(rules.RemoveHead());
}

}  // namespace

uint16_t CNotifySet::CreateDefaults() {
  CObList& l = *m_pRules;
  l.AddTail(new CNotifyPOSize(TRUE, 1000));
  l.AddTail(new CNotifyPOMsgStore(TRUE, 100));
  l.AddTail(new CNotifyPOReclaim(TRUE));
  l.AddTail(new CNotifyPOLicense(FALSE, 10));
  l.AddTail(new CNotifyPOStatusInfo(TRUE, 60));
  l.AddTail(new CNotifyKYVPOError(TRUE));
  l.AddTail(new CNotifyKYVPOErrRate(TRUE, 0));
  l.AddTail(new CNotifyKYVPOOpLast(TRUE, 5));
  l.AddTail(new CNotifyKYVPODirUpdate(TRUE, 5));
  l.AddTail(new CNotifyRouterConnTransErr(TRUE, 10));
  l.AddTail(new CNotifyRouterConnFail(TRUE));
  l.AddTail(new CNotifyRouterConnLANCall(TRUE, 20));
  l.AddTail(new CNotifyRouterConnTelecom(TRUE, 40));
  l.AddTail(new CNotifyRouterConnSendFail(TRUE, 5));
  l.AddTail(new CNotifyMsgQueueSize(TRUE, 15));
  return 1;
}

uint16_t CNotifySet::Load() {
  char path[kDatabasePathSize];
  CFile file;
  if (!GetDatabaseFilePath(path, kRuleFile) || !file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
    return CreateDefaults();

  CObList loaded(10);
  try {
    CActionLoadScope scope;
    CArchive ar(&file, CArchive::load, kArchiveBuffer);
    ar.m_bNoObjectRefs = TRUE;
    ar.m_pElementClass = RUNTIME_CLASS(CAction);
    WORD count;
    ar >> count;
    for (; count > 0; --count) {
      CObject* rule = ar.ReadObject(RUNTIME_CLASS(CNotifyObject));
      if (!rule) AfxThrowArchiveException(CArchiveException::generic);
      loaded.AddTail(rule);
    }
    ar.Close();
    file.Close();
  } catch (const CException& e) {
    DeleteRules(loaded);
    file.Abort();
    ReportException(e);
    m_bDamagedFile = TRUE;
    LogStatus(KeepDamagedFileAside()
                  ? "Notification: TALWIEWN.CFG cannot be read; it is kept as TALWIEWN.BAD and the default rules are used"
                  : "Notification: TALWIEWN.CFG cannot be read; the default rules are used",
              TRUE);
    CreateDefaults();
    return 0;
  }
  while (!loaded.IsEmpty()) m_pRules->AddTail(loaded.RemoveHead());
  return 1;
}

BOOL CNotifySet::KeepDamagedFileAside() {
  if (m_bDamagedFile && ReplaceDatabaseFile(kRuleFile, kDamagedFile)) m_bDamagedFile = FALSE;
  return !m_bDamagedFile;
}

uint16_t CNotifySet::Save() {
  char temp[kDatabasePathSize];
  CFile file;
  if (!KeepDamagedFileAside() || !GetDatabaseFilePath(temp, kTempFile) ||
      !file.Open(temp, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive)) {
    AfxMessageBox("Unable to open file TALWIEWN.CFG", MB_OK, 0);
    return 0;
  }
  try {
    CArchive ar(&file, CArchive::store, kArchiveBuffer);
    m_pRules->Serialize(ar);
    ar.Close();
    file.Flush();
    file.Close();
  } catch (const CException& e) {
    file.Abort();
    std::remove(WinHostPath(temp).c_str());
    ReportException(e);
    return 0;
  }
  if (!ReplaceDatabaseFile(kTempFile, kRuleFile)) {
    std::remove(WinHostPath(temp).c_str());
    AfxMessageBox("Unable to open file TALWIEWN.CFG", MB_OK, 0);
    return 0;
  }
  return 1;
}

void CNotifySet::DeleteAll() {
  DeleteObjectList(m_pRules);
  m_pRules = nullptr;
}

void CNotifySet::ReplaceRule(CNotifyObject* rule) {
  for (POSITION pos = m_pRules->GetHeadPosition(); pos;) {
    POSITION at = pos;
    CObject* old = m_pRules->GetNext(pos);
    if (old->GetRuntimeClass() == rule->GetRuntimeClass()) {
      m_pRules->RemoveAt(at);
      delete old;
      break;
    }
  }
  m_pRules->AddTail(rule);
}

uint16_t CNotifySet::GetStatusLateRule(BOOL* enabled) {
  *enabled = FALSE;
  if (!m_pRules) return 0;
  for (POSITION pos = m_pRules->GetHeadPosition(); pos;) {
    CObject* o = m_pRules->GetNext(pos);
    if (o->IsKindOf(RUNTIME_CLASS(CNotifyPOStatusInfo))) {
      auto* rule = static_cast<CNotifyPOStatusInfo*>(o);
      *enabled = rule->IsEnabled();
      return rule->GetThreshold();
    }
  }
  return 0;
}
