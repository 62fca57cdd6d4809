// The settings record of data collection, timers and notification, and its TALWIEW.INI
// keys.
//
// TALWIEW.INI (the program's profile in the Windows directory) holds the settings as
// decimal text:
//
//   [DataCollection]  ProcessMessages, ProcessMessagesInterval (minutes),
//                     DeleteOldStatisticsData, DaysOfDataToKeep, CachePassword,
//                     PORecordGranularity (minutes), ConnRecordGranularity,
//                     ConnRecordDistinguishRouters
//   [Monitor]         NotificationTimerInterval, MapSaveTimerInterval (minutes)
//   [Notification]    EnableNotification
//   [VIM]             POShutdownTimerInterval (minutes), Password (scrambled; only while
//                     CachePassword is on)
//
// The file is outside input: every value read is clamped into the range the program can
// use (the System Options dialog's ranges where it has them), so that no setting can
// wrap when it is turned into seconds. Conversions to seconds are done in 64 bits.
#pragma once

#include <cstdint>

#include "afxwin.h"

// The profile file of the program.
inline constexpr const char kTalwiewIni[] = "TALWIEW.INI";

// Ranges of the two edit fields of the System Options dialog; the INI values are held to
// them as well.
inline constexpr int kMinDaysToKeep = 0;
inline constexpr int kMaxDaysToKeep = 2000;
inline constexpr int kMinProcessInterval = 0;
inline constexpr int kMaxProcessInterval = 60;
// The largest minute count whose seconds fit the 16-bit interval of the timer list.
inline constexpr int kMaxTimerMinutes = 0xFFFF / 60;

struct CSettingsRecord {
  int16_t CachePassword = 0;                 // remember the mailbox password in the INI
  int16_t ProcessMessages = 1;               // statistics messages are processed
  int16_t ProcessMessagesInterval = 5;       // minutes between processing cycles
  int16_t DeleteOldStatisticsData = 1;       // old statistics are deleted daily
  int16_t DaysOfDataToKeep = 10;             // days of statistics kept
  int16_t EnableNotification = 0;            // rules are evaluated on the timer
  int16_t DailyCheckInterval = 600;          // seconds between daily checks (no key)
  int16_t FirstProcessingDelay = 30;         // seconds to the first processing mark (no key)
  int16_t QuietPeriod = 30;                  // seconds without input before idle work (no key)
  int16_t PORecordGranularity = 60;          // minutes, post office records
  int16_t NotificationTimerInterval = 15;    // minutes between late-status checks
  int16_t MapSaveTimerInterval = 15;         // minutes between checks for changed maps
  int16_t ConnRecordGranularity = 240;       // used by the intake for connection records
  int16_t ConnRecordDistinguishRouters = 0;  // used by the intake for connection records
  int16_t POShutdownTimerInterval = 1;       // minutes between post-office-down checks

  // Conversions into seconds (64-bit arithmetic; the values are clamped on reading).
  int64_t GetProcessMessagesInterval() const { return int64_t{ProcessMessagesInterval} * 60; }
  int64_t GetKeepPeriod() const { return int64_t{DaysOfDataToKeep} * 86400; }
  int64_t GetPORecordGranularity() const { return int64_t{PORecordGranularity} * 60; }
  int64_t GetPOShutdownTimerInterval() const { return int64_t{POShutdownTimerInterval} * 60; }
  // 16-bit seconds for the timer list.
  uint16_t GetNotificationTimerInterval() const { return MinutesToTimerSeconds(NotificationTimerInterval); }
  uint16_t GetMapSaveTimerInterval() const { return MinutesToTimerSeconds(MapSaveTimerInterval); }

  static uint16_t MinutesToTimerSeconds(int minutes);
  // Holds every field to the range the program can use.
  void Clamp();
};

// Reads the twelve keys of TALWIEW.INI (profile: the file, kTalwiewIni by default) over
// the record's current values, then clamps. Returns TRUE.
BOOL ReadSettings(CSettingsRecord* rec, LPCSTR profile = kTalwiewIni);
// Writes ProcessMessages, ProcessMessagesInterval, DeleteOldStatisticsData,
// DaysOfDataToKeep, CachePassword and EnableNotification, in this order. Returns TRUE;
// write failures are not reported.
BOOL WriteSettings(const CSettingsRecord* rec, LPCSTR profile = kTalwiewIni);
// Write the one key.
void WriteProcessMessages(const CSettingsRecord* rec, LPCSTR profile = kTalwiewIni);
void WriteDeleteOldStatisticsData(const CSettingsRecord* rec, LPCSTR profile = kTalwiewIni);
void WriteEnableNotification(const CSettingsRecord* rec, LPCSTR profile = kTalwiewIni);

// A TALWIEW.INI that holds a cached mailbox password ([VIM] "Password") is made readable
// by its owner only.
void ProtectCachedPassword(LPCSTR profile = kTalwiewIni);

class CVIMSession;

// The System Options dialog (template 116): edits a copy of the record and, on OK,
// writes it back to the INI and to the record. session: the mailbox session whose
// password is saved when CachePassword is switched on while logged in (may be null).
class CSystemOptionsDlg : public CDialog {
 public:
  enum { IDD = 116 };
  CSystemOptionsDlg(CWnd* pParent, CSettingsRecord* pSettings, CVIMSession* pSession = nullptr,
                    LPCSTR profile = kTalwiewIni);

  CSettingsRecord m_settings;  // the copy being edited

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnDeleteOldClicked();
  void EnableDaysField();

  CSettingsRecord* m_pSettings;
  CVIMSession* m_pSession;
  LPCSTR m_profile;
  DECLARE_MESSAGE_MAP()
};

// Control ids of dialog 116.
enum : UINT {
  IDC_DELETE_OLD = 139,
  IDC_RETAIN_LABEL = 248,
  IDC_DAYS = 118,
  IDC_DAYS_LABEL = 249,
  IDC_CHECK_LABEL = 246,
  IDC_INTERVAL = 142,
  IDC_MINUTES_LABEL = 247,
  IDC_CACHE_PASSWORD = 141,
};
