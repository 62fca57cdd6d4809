/*
 * Turns program events, exceptions and counters into status lines and passes them to whichever
 * handlers are registered. LogStatus is the centre: the other logging functions build their text
 * and end there, and it adds the time and writes the log file only while the switch is on. Without
 * a handler the output is dropped, so these functions can be called before the main window exists.
 * The rest gives access to settings and state of the application object, plus small helpers for
 * numbers, waiting and bit masks.
 */
#include "monitor/statuslog.h"

#include <string>

#include "monitor/intl.h"
#include "monitor/mainframe.h"
#include "monitor/monitorapp.h"
#include "monitor/resource.h"
#include "monitor/statusbar.h"
#include "stats/statsvc.h"

namespace {

StatusTextHandler g_statusText = nullptr;
ObjectChangedHandler g_objectChanged = nullptr;
DiskActivityHandler g_diskActivity = nullptr;

// Null while there is no application object; the getters below then return 0.
const CSettingsRecord* Settings() {
  CMonitorApp* app = MonitorApp();
  return app ? app->m_pSettings : nullptr;
}

void ShowText(int object, const std::string& text, UINT flags) {
  if (!g_statusText) return;
  // Only the displayed text is cut to kStatusLineMax; the log file has already received the full
  // line.
  if (text.size() > static_cast<size_t>(kStatusLineMax)) {
    g_statusText(object, text.substr(0, kStatusLineMax).c_str(), flags);
  } else {
    g_statusText(object, text.c_str(), flags);
  }
}

// Appends line and CR LF to STATUS.LOG; a file that cannot be opened or made is skipped.
void AppendToLog(const std::string& line) {
  char path[kDatabasePathSize];
  if (!GetDatabaseFilePath(path, "STATUS.LOG")) return;
  try {
    CFile file;
    // The existing file is tried first, because modeCreate would empty it. Each line opens and
    // closes the file, so nothing stays locked between calls.
    if (!file.Open(path, CFile::modeWrite | CFile::shareExclusive) &&
        !file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive)) {
      return;
    }
    file.SeekToEnd();
    file.Write(line.data(), static_cast<UINT>(line.size()));
    file.Write("\r\n", 2);
    file.Close();
  } catch (CException&) {
  }
}

CString LoadText(UINT id) {
  CString s;
  try {
    s.LoadString(id);
  } catch (CException&) {
    s.Empty();
  }
  return s;
}

}  // namespace

void SetStatusTextHandler(StatusTextHandler handler) { g_statusText = handler; }
void SetObjectChangedHandler(ObjectChangedHandler handler) { g_objectChanged = handler; }
// The log switch is the status bar client's history mode.
void EnableStatusLogFile(BOOL on) { SetStatusHistoryMode(on); }
BOOL IsStatusLogFileEnabled() { return GetStatusHistoryMode(); }

void LogStatus(LPCSTR text, BOOL alert) {
  if (!text) text = "";
  std::string line;
  if (IsStatusLogFileEnabled()) {
    // The main frame keeps the date and time format (read again on a WIN.INI change);
    // before it exists the format is read here.
    CIntlSettings own;
    const CIntlSettings* intl = &own;
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
      intl = &frame->m_intl;
    else
      own.Read();
    line = FormatDateTime(WinTime(nullptr), TRUE, *intl);
    line += ' ';
    line += text;
    AppendToLog(line);
  } else {
    line = text;
  }
  // While the log is on, the displayed line carries the same date and time as the one in the file.
  ShowText(kStatusMessageArea, line, alert ? kStatusTextAlert : kStatusTextPlain);
}

void LogStatusPrefixed(LPCSTR prefix, LPCSTR text, BOOL alert) {
  std::string s = prefix ? prefix : "";
  s += text ? text : "";
  LogStatus(s.c_str(), alert);
}

void LogStatusString(UINT id, BOOL alert) {
  try {
    LogStatus(LoadText(id), alert);
  } catch (...) {
  }
}

void LogException(const CException& e, BOOL alert) {
  CString text;
  FormatException(e, text, nullptr);
  LogStatus(text, alert);
}

// state must not be null. The longest count has 11 characters with its sign, so the 64-byte buffer
// is ample.
void ShowCounters(const CMonitorState* state) {
  try {
    char buf[64];
    wsprintf(buf, "Messages: %ld", static_cast<long>(state->m_messageCount));
    ShowText(kStatusMessages, buf, kStatusTextPlain);
    wsprintf(buf, "Records: %ld", static_cast<long>(state->m_recordCount));
    ShowText(kStatusRecords, buf, kStatusTextPlain);
  } catch (...) {
  }
}

// flags may be null when only the text is wanted. An exception raised while the text is being
// built leaves it empty instead of replacing the error being reported.
void FormatException(const CException& e, CString& text, UINT* flags) {
  if (flags) *flags = MB_ICONHAND;
  try {
    if (e.IsKindOf(RUNTIME_CLASS(DBXException))) {
      text = CString("Database Error: ") + static_cast<const DBXException&>(e).m_text;
    } else if (e.IsKindOf(RUNTIME_CLASS(CVIMException))) {
      text = CString("Mail Error: ") + static_cast<const CVIMException&>(e).m_text;
    } else if (e.IsKindOf(RUNTIME_CLASS(CMemoryException))) {
      text = LoadText(IDS_MEMORY_EXCEPTION);
      if (flags) *flags = MB_SYSTEMMODAL | MB_ICONHAND;
    } else if (e.IsKindOf(RUNTIME_CLASS(CNotSupportedException))) {
      text = LoadText(IDS_NOT_SUPPORTED);
    } else if (e.IsKindOf(RUNTIME_CLASS(CArchiveException))) {
      text = LoadText(IDS_ARCHIVE_EXCEPTION);
    } else if (e.IsKindOf(RUNTIME_CLASS(CFileException))) {
      const int cause = static_cast<const CFileException&>(e).m_cause;
      // The cause is added to the base id, so the cause strings must be numbered consecutively in
      // the order of the CFileException causes.
      text = CString("File Error: ") + LoadText(IDS_FILE_CAUSE_BASE + static_cast<UINT>(cause));
    } else if (e.IsKindOf(RUNTIME_CLASS(CResourceException))) {
      text = LoadText(IDS_RESOURCE_EXCEPTION);
    } else {
      text = LoadText(IDS_INTERNAL_ERROR);
    }
  } catch (...) {
    text.Empty();
  }
}

void ReportException(const CException& e) {
  CString text;
  UINT flags = 0;
  FormatException(e, text, &flags);
  AfxMessageBox(text, flags, static_cast<UINT>(-1));
}

// An exception in the handler is swallowed, so the code that changed the object carries on.
void NotifyObjectChanged(int16_t kind, const void* entry, int16_t flags) {
  try {
    if (g_objectChanged) g_objectChanged(kind, entry, flags);
  } catch (...) {
  }
}

// Converted to seconds: the default of 60 minutes gives 3600. The connection granularity below is
// returned as stored.
int32_t GetPORecordGranularity() {
  const CSettingsRecord* s = Settings();
  return s ? static_cast<int32_t>(s->GetPORecordGranularity()) : 0;
}
int16_t GetConnRecordGranularity() {
  const CSettingsRecord* s = Settings();
  return s ? s->ConnRecordGranularity : 0;
}
int16_t GetConnRecordDistinguishRouters() {
  const CSettingsRecord* s = Settings();
  return s ? s->ConnRecordDistinguishRouters : 0;
}
int16_t GetCachePassword() {
  const CSettingsRecord* s = Settings();
  return s ? s->CachePassword : 0;
}
void SetOldDataDeletionPending(int16_t pending) {
  if (CMonitorApp* app = MonitorApp()) app->m_deletionPending = pending ? 1 : 0;
}
BOOL IsOldDataDeletionPending() {
  CMonitorApp* app = MonitorApp();
  return app && app->m_deletionPending;
}
void SetDiskActivityHandler(DiskActivityHandler handler) { g_diskActivity = handler; }
void SetDiskActivity(BOOL active) {
  try {
    if (g_diskActivity) g_diskActivity(active);
  } catch (...) {
  }
}

CString FormatThousands(int32_t number) {
  char sep[5];
  GetProfileString("intl", "sThousand", ",", sep, sizeof sep);
  // A key that is present but empty gives an empty string rather than the default, so the comma is
  // put in here.
  if (!sep[0]) sep[0] = ',', sep[1] = '\0';
  // The magnitude in 64 bits, so that the most negative number has one too.
  const int64_t magnitude = number < 0 ? -int64_t{number} : int64_t{number};
  const std::string digits = std::to_string(magnitude);
  CString out;
  if (number < 0) out += '-';
  for (size_t i = 0; i < digits.size(); ++i) {
    // A separator goes in wherever the number of digits left is a multiple of 3. For 1234567 that
    // is at i = 1 (6 left) and i = 4 (3 left), giving 1,234,567 with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += sep;
    out += digits[i];
  }
  return out;
}

DWORD WaitMilliseconds(uint16_t ms) {
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ms. The result is the time really waited, which can exceed ms.
  const DWORD start = GetTickCount();
  DWORD elapsed = 0;
  while ((elapsed = GetTickCount() - start) < ms) WinWait(1);
  return elapsed;
}

uint16_t CountSetBits(uint32_t mask) {
  uint16_t n = 0;
  // Each step clears the lowest set bit, so the loop runs once per set bit: 1100 becomes 1000,
  // then 0, and the result is 2.
  for (; mask; mask &= mask - 1) ++n;
  return n;
}

// n counts from 0: for mask 1010, n = 1 gives 3. With too few set bits the result is the position
// after the highest one, here 4 for n = 2. An empty mask gives 0, the same as a hit on bit 0, so
// callers must keep n below CountSetBits(mask).
uint16_t IndexOfNthSetBit(uint32_t mask, uint16_t n) {
  uint16_t pos = 0;
  int seen = 0;
  for (; mask; mask >>= 1, ++pos) {
    if ((mask & 1) && seen++ == n) return pos;
  }
  return pos;
}
