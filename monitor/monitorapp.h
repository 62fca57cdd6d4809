// The application object: owns the intake state, the settings, the rules and the dialogs
// library binding, watches user input and runs the idle work of the intake.
//
// Idle work: while processing is due (and ProcessMessages is on) or an old-data deletion
// is due (and DeleteOldStatisticsData is on), one unit of intake runs at idle count 50 and
// one at every idle call from 100 on. When the user clicked, typed or chose a command since
// the last check, a quiet-period timer runs first and no work is done until it is over.
#pragma once

#include <cstdint>
#include <ctime>

#include "afxwin.h"
#include "monitor/settings.h"
#include "notify/notifyset.h"
#include "stats/statsvc.h"

class CTimerManager;
class CDialogsLibrary;
class CMapDocTemplate;

class CMonitorApp : public CWinApp {
 public:
  CMonitorApp();
  ~CMonitorApp() override;

  CMonitorState m_state;
  uint16_t m_quietTimerSlot = 0;   // slot of the quiet-period timer, 0 when none runs
  uint16_t m_userActive = 0;       // input since the last check
  uint16_t m_processingDue = 0;    // message processing is due
  uint16_t m_deletionPending = 0;  // old-data deletion is due or running
  time_t m_midnight = 0;           // start of the current day (local)
  CSettingsRecord* m_pSettings = nullptr;
  CNotifySet m_rules;
  CDialogsLibrary* m_pDialogsLib = nullptr;
  uint16_t m_mapsRead = 0;          // maps read whole from TALWIEWM.CFG at start
  CMapDocTemplate* m_pMapTemplate = nullptr;  // the maps' template (owned by the class library)
  BOOL m_configUnreadable = FALSE;  // TALWIEWM.CFG could not be read: it is kept before it is written over

  // What the code works on: the embedded members, or doubles in the tests.
  CMonitorState* m_pState = &m_state;
  CNotifySet* m_pRules = &m_rules;
  // The main frame's timer list (set by the frame when it is created).
  CTimerManager* m_pTimers = nullptr;

  // Start-up: the dialogs library, OLE, the settings, the main frame, the two-second
  // splash time, the database and the rules. FALSE ends the program.
  BOOL InitInstance() override;
  // Frees the settings, the dialogs library and the rules, ends OLE.
  int ExitInstance() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  // Saves the maps (TALWIEWM.CFG); never asks whether to save a map.
  BOOL SaveAllModified() override;
  // The version byte of TALWIEWM.CFG: writes 3; reading another value is a bad schema.
  void Serialize(CArchive& ar) override;
  // Writes TALWIEWM.CFG; TRUE when it is in place (failures are reported).
  BOOL SaveConfig();
  // Hands a change of the statistics caches to every open map, in the template's order.
  void UpdateAllMaps(int16_t kind, const void* entry, int16_t flags);
  // New Map: the properties dialog, the map, then Manage Map; the maps are saved on OK.
  void OnNewMap(BOOL kyvMap);
  // WM_CREATE fails, WM_PAINT is validated, anything else is reported (a CUserException
  // quietly); 1 for WM_COMMAND, else 0.
  LRESULT ProcessWndProcException(CException* e, const MSG* pMsg) override;
  void OnUpdateProcessMessages(CCmdUI* pCmdUI);
  void OnUpdateEnableNotification(CCmdUI* pCmdUI);
  BOOL OnIdle(LONG lCount) override;

  // Settings in seconds.
  int16_t GetCachePassword() const { return m_pSettings->CachePassword; }
  int16_t GetProcessMessages() const { return m_pSettings->ProcessMessages; }
  int64_t GetProcessMessagesInterval() const { return m_pSettings->GetProcessMessagesInterval(); }
  int16_t GetDeleteOldStatisticsData() const { return m_pSettings->DeleteOldStatisticsData; }
  int64_t GetKeepPeriod() const { return m_pSettings->GetKeepPeriod(); }
  int16_t GetEnableNotification() const { return m_pSettings->EnableNotification; }
  uint16_t GetDailyCheckInterval() const { return static_cast<uint16_t>(m_pSettings->DailyCheckInterval); }
  uint16_t GetFirstProcessingDelay() const { return static_cast<uint16_t>(m_pSettings->FirstProcessingDelay); }
  uint16_t GetQuietPeriod() const { return static_cast<uint16_t>(m_pSettings->QuietPeriod); }
  int64_t GetPORecordGranularity() const { return m_pSettings->GetPORecordGranularity(); }
  uint16_t GetNotificationTimerInterval() const { return m_pSettings->GetNotificationTimerInterval(); }
  uint16_t GetMapSaveTimerInterval() const { return m_pSettings->GetMapSaveTimerInterval(); }
  int16_t GetConnRecordGranularity() const { return m_pSettings->ConnRecordGranularity; }
  int16_t GetConnRecordDistinguishRouters() const { return m_pSettings->ConnRecordDistinguishRouters; }
  int64_t GetPOShutdownTimerInterval() const { return m_pSettings->GetPOShutdownTimerInterval(); }

  // Timer callbacks; arg is the application.
  static int16_t OnDailyCheck(DWORD arg);
  static int16_t OnProcessingDue(DWORD arg);
  static int16_t OnNotificationTimer(DWORD arg);
  static int16_t OnPODownTimer(DWORD arg);
  static int16_t OnQuietPeriodOver(DWORD arg);
  // The timer argument that stands for this application.
  DWORD TimerArg() const;
  static CMonitorApp* FromTimerArg(DWORD arg);

  // Commands: Process Statistics Messages and Enable Notification.
  void OnProcessMessages();
  void OnEnableNotification();
  void OnSystemOptions();
  void OnAppAbout();
  void OnNotifyPO();
  void OnNotifyKYVPO();
  void OnNotifyRouterConn();
  void OnNotifyMsgQueue();
  void OnHelpUsingContext();
  void OnRunReportsCommand();
  void OnFileLogin();
  void OnNewMessageMap() { OnNewMap(FALSE); }
  void OnNewKYVMap() { OnNewMap(TRUE); }
  void OnNothing() {}

  // Local midnight of the day of t.
  static time_t MidnightOf(time_t t);

 protected:
  DECLARE_MESSAGE_MAP()
};

// The application object.
CMonitorApp* MonitorApp();

// Command ids handled by the application.
enum : UINT {
  ID_PROCESS_MESSAGES = 32897,
  ID_UNPROCESS_MESSAGES = 32947,
  ID_SYSTEM_OPTIONS = 32842,
  ID_RUN_REPORTS = 32846,
  ID_FILE_LOGIN = 32920,
  ID_NOTIFY_PO = 32922,
  ID_NOTIFY_KYVPO = 32929,
  ID_NOTIFY_ROUTERCONN = 32928,
  ID_NOTIFY_MSGQUEUE = 32924,
  ID_ENABLE_NOTIFICATION = 32930,
  ID_NEW_MAP = 32940,
  ID_NEW_KYV_MAP = 32941,
  ID_TEST_DELETE_OLD = 32948,
  ID_TEST_PODOWN = 32949,
};
