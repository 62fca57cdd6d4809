/*
 * Moves the monitor's settings between a CSettingsRecord and an INI profile, and lets the user
 * edit some of them in a dialog. ReadSettings holds each value to its range as it loads, while
 * Clamp applies the same ranges to a record already in memory. The dialog edits its own copy of
 * the record; OnOK validates it, brings the cached password in line with the new choice, writes
 * the profile and only then updates the caller's record.
 */
#include "monitor/settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "stats/statsvc.h"

namespace {

// One key of the INI read over the current value: the value as a signed number, held to
// [lo, hi]; a key that is missing keeps the current value.
int16_t ReadKey(LPCSTR section, LPCSTR key, int16_t current, int lo, int hi, LPCSTR profile) {
  // GetPrivateProfileInt returns an unsigned number; the cast brings negative values back.
  const int value = static_cast<int>(GetPrivateProfileInt(section, key, current, profile));
  // Clamping has to come before narrowing: 70000 in a flag key becomes 32767 here, whereas a bare
  // cast to 16 bits would give 4464. The current value passes through the same range when the key
  // is missing.
  return static_cast<int16_t>(std::clamp(value, lo, hi));
}

void WriteKey(LPCSTR section, LPCSTR key, int value, LPCSTR profile) {
  char text[16];
  wsprintf(text, "%d", value);
  WritePrivateProfileString(section, key, text, profile);
}

constexpr int kFlagMin = -32768;  // flags keep any 16-bit value: nonzero is on
constexpr int kFlagMax = 32767;

}  // namespace

// Negative minutes give 0. The product fits the 16-bit result only while kMaxTimerMinutes is at
// most 1092: 1092 * 60 is 65520, but 1093 * 60 is 65580, above 65535.
uint16_t CSettingsRecord::MinutesToTimerSeconds(int minutes) {
  return static_cast<uint16_t>(std::clamp(minutes, 0, kMaxTimerMinutes) * 60);
}

// Keep these ranges equal to those in ReadSettings. The on/off fields are left alone because any
// 16-bit value is valid for them, and the two granularities need only a lower bound, as their type
// sets the upper one.
void CSettingsRecord::Clamp() {
  ProcessMessagesInterval = static_cast<int16_t>(
      std::clamp<int>(ProcessMessagesInterval, kMinProcessInterval, kMaxProcessInterval));
  DaysOfDataToKeep = static_cast<int16_t>(std::clamp<int>(DaysOfDataToKeep, kMinDaysToKeep, kMaxDaysToKeep));
  PORecordGranularity = std::max<int16_t>(PORecordGranularity, 0);
  NotificationTimerInterval = static_cast<int16_t>(std::clamp<int>(NotificationTimerInterval, 0, kMaxTimerMinutes));
  MapSaveTimerInterval = static_cast<int16_t>(std::clamp<int>(MapSaveTimerInterval, 0, kMaxTimerMinutes));
  POShutdownTimerInterval = static_cast<int16_t>(std::clamp<int>(POShutdownTimerInterval, 0, kMaxTimerMinutes));
  ConnRecordGranularity = std::max<int16_t>(ConnRecordGranularity, 0);
}

// The record must be filled before the call, since its present values serve as the defaults for
// missing keys.
BOOL ReadSettings(CSettingsRecord* r, LPCSTR profile) {
  const char* dc = "DataCollection";
  r->ProcessMessages = ReadKey(dc, "ProcessMessages", r->ProcessMessages, kFlagMin, kFlagMax, profile);
  r->ProcessMessagesInterval = ReadKey(dc, "ProcessMessagesInterval", r->ProcessMessagesInterval,
                                       kMinProcessInterval, kMaxProcessInterval, profile);
  r->DeleteOldStatisticsData =
      ReadKey(dc, "DeleteOldStatisticsData", r->DeleteOldStatisticsData, kFlagMin, kFlagMax, profile);
  r->DaysOfDataToKeep =
      ReadKey(dc, "DaysOfDataToKeep", r->DaysOfDataToKeep, kMinDaysToKeep, kMaxDaysToKeep, profile);
  r->CachePassword = ReadKey(dc, "CachePassword", r->CachePassword, kFlagMin, kFlagMax, profile);
  r->PORecordGranularity = ReadKey(dc, "PORecordGranularity", r->PORecordGranularity, 0, kFlagMax, profile);
  r->NotificationTimerInterval = ReadKey("Monitor", "NotificationTimerInterval", r->NotificationTimerInterval,
                                         0, kMaxTimerMinutes, profile);
  r->MapSaveTimerInterval =
      ReadKey("Monitor", "MapSaveTimerInterval", r->MapSaveTimerInterval, 0, kMaxTimerMinutes, profile);
  r->EnableNotification =
      ReadKey("Notification", "EnableNotification", r->EnableNotification, kFlagMin, kFlagMax, profile);
  r->ConnRecordGranularity = ReadKey(dc, "ConnRecordGranularity", r->ConnRecordGranularity, 0, kFlagMax, profile);
  r->ConnRecordDistinguishRouters =
      ReadKey(dc, "ConnRecordDistinguishRouters", r->ConnRecordDistinguishRouters, kFlagMin, kFlagMax, profile);
  r->POShutdownTimerInterval =
      ReadKey("VIM", "POShutdownTimerInterval", r->POShutdownTimerInterval, 0, kMaxTimerMinutes, profile);
  return TRUE;
}

// Separate from WriteSettings so that one flag can be stored without touching the other keys; the
// next two functions work the same way.
void WriteProcessMessages(const CSettingsRecord* r, LPCSTR profile) {
  WriteKey("DataCollection", "ProcessMessages", r->ProcessMessages, profile);
}

void WriteDeleteOldStatisticsData(const CSettingsRecord* r, LPCSTR profile) {
  WriteKey("DataCollection", "DeleteOldStatisticsData", r->DeleteOldStatisticsData, profile);
}

void WriteEnableNotification(const CSettingsRecord* r, LPCSTR profile) {
  WriteKey("Notification", "EnableNotification", r->EnableNotification, profile);
}

// Stores fewer keys than ReadSettings loads: the timer intervals, both granularities and
// ConnRecordDistinguishRouters are not written, so a change to them in the record does not reach
// the profile here.
BOOL WriteSettings(const CSettingsRecord* r, LPCSTR profile) {
  WriteProcessMessages(r, profile);
  WriteKey("DataCollection", "ProcessMessagesInterval", r->ProcessMessagesInterval, profile);
  WriteDeleteOldStatisticsData(r, profile);
  WriteKey("DataCollection", "DaysOfDataToKeep", r->DaysOfDataToKeep, profile);
  WriteKey("DataCollection", "CachePassword", r->CachePassword, profile);
  WriteEnableNotification(r, profile);
  return TRUE;
}

void ProtectCachedPassword(LPCSTR profile) {
  // Only the presence of a password matters, so a small buffer that cuts it short is enough.
  char value[4];
  if (GetPrivateProfileString("VIM", "Password", "", value, sizeof value, profile) == 0) return;
  const std::string path = WinProfilePath(profile);
  // Leaves read and write to the file's owner and removes all access for group and others. This
  // covers the whole profile, not just the password.
  chmod(path.c_str(), S_IRUSR | S_IWUSR);
}

// ---- System Options dialog ----

BEGIN_MESSAGE_MAP(CSystemOptionsDlg, CDialog)
ON_BN_CLICKED(IDC_DELETE_OLD, OnDeleteOldClicked)
END_MESSAGE_MAP()

CSystemOptionsDlg::CSystemOptionsDlg(CWnd* pParent, CSettingsRecord* pSettings, CVIMSession* pSession,
                                     LPCSTR profile)
    : CDialog(IDD, pParent), m_settings(*pSettings), m_pSettings(pSettings), m_pSession(pSession),
      m_profile(profile) {}

void CSystemOptionsDlg::DoDataExchange(CDataExchange* pDX) {
  // The exchange functions work on int references while the record has 16-bit fields, hence the
  // locals.
  int deleteOld = m_settings.DeleteOldStatisticsData;
  int days = m_settings.DaysOfDataToKeep;
  int interval = m_settings.ProcessMessagesInterval;
  int cache = m_settings.CachePassword;
  DDX_Check(pDX, IDC_DELETE_OLD, deleteOld);
  DDX_Text(pDX, IDC_DAYS, days);
  // Each range check directly follows the exchange of its own field, because a failure puts the
  // focus on the control exchanged last.
  DDV_MinMaxInt(pDX, days, kMinDaysToKeep, kMaxDaysToKeep);
  DDX_Text(pDX, IDC_INTERVAL, interval);
  DDV_MinMaxInt(pDX, interval, kMinProcessInterval, kMaxProcessInterval);
  DDX_Check(pDX, IDC_CACHE_PASSWORD, cache);
  // A failed check leaves by an exception before this point, so m_settings is changed either
  // completely or not at all, and the narrowing casts see checked numbers.
  if (pDX->m_bSaveAndValidate) {
    m_settings.DeleteOldStatisticsData = static_cast<int16_t>(deleteOld);
    m_settings.DaysOfDataToKeep = static_cast<int16_t>(days);
    m_settings.ProcessMessagesInterval = static_cast<int16_t>(interval);
    m_settings.CachePassword = static_cast<int16_t>(cache);
  }
}

BOOL CSystemOptionsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Must follow the base call, which loads the check box that EnableDaysField reads.
  EnableDaysField();
  return TRUE;
}

void CSystemOptionsDlg::EnableDaysField() {
  // Asks the control rather than m_settings, which does not follow clicks until OnOK collects the
  // fields.
  const BOOL on = IsDlgButtonChecked(IDC_DELETE_OLD) != 0;
  for (int id : {IDC_RETAIN_LABEL, IDC_DAYS, IDC_DAYS_LABEL}) {
    if (HWND h = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(h, on);
  }
}

void CSystemOptionsDlg::OnDeleteOldClicked() { EnableDaysField(); }

void CSystemOptionsDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // Read before WriteSettings replaces the key. Comparing old and new makes the password step run
  // only on a change; a missing key counts as off.
  const int before = static_cast<int>(GetPrivateProfileInt("DataCollection", "CachePassword", 0, m_profile));
  if (m_settings.CachePassword == 0 && before != 0) {
    // A null value deletes the key, so turning caching off also removes the stored password.
    WritePrivateProfileString("VIM", "Password", nullptr, m_profile);
  } else if (m_settings.CachePassword != 0 && before == 0 && m_pSession && m_pSession->IsLoggedIn()) {
    m_pSession->SavePassword();
    // Comes after SavePassword, because the function does nothing while the profile holds no
    // password.
    ProtectCachedPassword(m_profile);
  }
  WriteSettings(&m_settings, m_profile);
  *m_pSettings = m_settings;
  // Closes directly, as CDialog::OnOK would collect and validate the fields a second time.
  EndDialog(IDOK);
}
