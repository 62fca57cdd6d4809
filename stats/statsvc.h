// What the shell uses of the statistics intake: the processing state held by the
// application, the statistics database with its caches, the mailbox session, the
// exceptions of the database connection and of the mail session, and the path helper.
//
// The intake itself is not built yet: these classes carry the members the shell calls,
// with the behaviour of an intake that has nothing to do. OpenDatabase reports that the
// database is not available and ProcessStep reports no work. The members the shell calls
// are virtual so that its tests can put doubles in their place.
#pragma once

#include <cstdint>

#include "afxwin.h"
#include "stats/db/dbxexception.h"

// The exception of the mailbox session: a status of the messaging library and its text.
class CVIMException : public CException {
  DECLARE_DYNAMIC(CVIMException)
 public:
  explicit CVIMException(DWORD status = 0, LPCSTR text = "") : m_status(status), m_text(text) {}
  DWORD m_status;
  CString m_text;
};

// The mailbox session: credentials and login state.
class CVIMSession {
 public:
  CVIMSession() = default;
  virtual ~CVIMSession() = default;
  CVIMSession(const CVIMSession&) = delete;
  CVIMSession& operator=(const CVIMSession&) = delete;

  CString m_userName;
  CString m_password;      // the session's password; never logged or shown
  CString m_postOffice;    // post office path
  BOOL m_loggedIn = FALSE;
  BOOL m_noLoginYet = TRUE;  // cleared by the first login attempt

  BOOL IsLoggedIn() const { return m_loggedIn; }
  // Writes the session's (scrambled) password to [VIM] "Password" of TALWIEW.INI, and makes
  // the file readable by its owner only.
  virtual void SavePassword();
  // Stores the three strings and closes the current session.
  virtual void SetCredentials(LPCSTR user, LPCSTR password, LPCSTR postOffice);
  // Closes the inbox and the session; clears the logged-in flag.
  virtual void Close();
};

// The statistics database. Not built yet: it is never open.
class CStatDatabase {
 public:
  virtual ~CStatDatabase() = default;
  // TRUE when the database is open or could be opened; otherwise shows string 734
  // (logging the failure when bShowMsg is set) and answers FALSE.
  virtual BOOL EnsureOpen(BOOL bShowMsg);
  virtual BOOL IsOpen() const { return FALSE; }
};

class CNotifySet;

// The statistics intake state embedded in the application object.
class CMonitorState {
 public:
  CMonitorState() = default;
  virtual ~CMonitorState() = default;
  CMonitorState(const CMonitorState&) = delete;
  CMonitorState& operator=(const CMonitorState&) = delete;

  CVIMSession m_session;
  CStatDatabase m_database;
  uint32_t m_messageCount = 0;  // shown by ShowCounters
  uint32_t m_recordCount = 0;

  // Opens the statistics database in path and logs into the mailbox; nonzero exactly when
  // both succeeded. Not built yet: says the database is not available and answers FALSE.
  virtual BOOL OpenDatabase(CNotifySet* rules, LPCSTR path, BOOL firstRun);
  // One unit of intake; *more is set nonzero when work remains. Not built yet: no work.
  virtual void ProcessStep(BOOL* more);
  // Starts an old-data deletion with the cutoff (seconds since 1970).
  virtual void BeginOldDataDeletion(int64_t cutoff);
  virtual void ResetKYVCounts() {}
  virtual void CheckObjects(uint16_t minutes) { (void)minutes; }
  virtual void CheckPODown() {}
};

// The size of the path buffer of GetDatabaseFilePath.
inline constexpr int kDatabasePathSize = 250;

// [Database] "Path" of TALWIEW.INI, a backslash added when the path is not empty and does
// not end with one, then fileName, into out (kDatabasePathSize characters with the NUL).
// Answers FALSE, with out empty, when the path does not fit: a cut path is never used.
BOOL GetDatabaseFilePath(LPSTR out, LPCSTR fileName);
