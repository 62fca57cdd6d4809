#include "stats/statsvc.h"

#include <sys/stat.h>

#include <cstring>

#include "monitor/statuslog.h"

IMPLEMENT_DYNAMIC(DBXException, CException)
IMPLEMENT_DYNAMIC(CVIMException, CException)

namespace {
constexpr const char kIni[] = "TALWIEW.INI";
}

void CVIMSession::SavePassword() {
  // The scrambling of the stored password belongs to the session's login code, which is
  // not built yet; until then nothing is cached.
}

void CVIMSession::SetCredentials(LPCSTR user, LPCSTR password, LPCSTR postOffice) {
  m_userName = user;
  m_password = password;
  m_postOffice = postOffice;
  Close();
}

void CVIMSession::Close() { m_loggedIn = FALSE; }

BOOL CStatDatabase::EnsureOpen(BOOL bShowMsg) {
  (void)bShowMsg;
  return FALSE;
}

BOOL CMonitorState::OpenDatabase(CNotifySet* rules, LPCSTR path, BOOL firstRun) {
  (void)rules;
  (void)path;
  (void)firstRun;
  LogStatus("Statistics database not available", TRUE);
  return FALSE;
}

void CMonitorState::ProcessStep(BOOL* more) { *more = FALSE; }

void CMonitorState::BeginOldDataDeletion(int64_t cutoff) {
  (void)cutoff;
  LogStatus("Beginning deletion of old data...", FALSE);
}

BOOL GetDatabaseFilePath(LPSTR out, LPCSTR fileName) {
  char dir[kDatabasePathSize];
  GetPrivateProfileString("Database", "Path", "", dir, sizeof dir, kIni);
  size_t n = strlen(dir);
  const bool slash = n > 0 && dir[n - 1] != '\\';
  const size_t need = n + (slash ? 1 : 0) + strlen(fileName);
  if (need >= static_cast<size_t>(kDatabasePathSize) || n + 1 >= sizeof dir) {
    out[0] = '\0';
    return FALSE;
  }
  memcpy(out, dir, n);
  if (slash) out[n++] = '\\';
  strcpy(out + n, fileName);
  return TRUE;
}
