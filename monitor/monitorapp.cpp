/*
 * Starts and ends the monitor program, answers its menu commands and decides when idle time goes
 * to the intake. InitInstance builds in order of need: dialogs library, OLE, settings, map
 * template, main frame, saved maps, then the database and the rules. The timer callbacks for due
 * processing and for the quiet period just change flags; OnIdle reads these and calls ProcessStep,
 * so the intake runs between messages, one step at a time. Timers carry a number made by TimerArg,
 * which FromTimerArg turns back into the application. Changes of the statistics caches come in
 * through ObjectChanged and go on to each open map.
 */
#include "monitor/monitorapp.h"

#include <algorithm>
#include <vector>

#include "afxole.h"
#include "dblayer.h"
#include "monitor/dialogslib.h"
#include "monitor/mainframe.h"
#include "monitor/maps/mapdlgs.h"
#include "monitor/maps/mapfile.h"
#include "monitor/maps/vframe.h"
#include "monitor/maps/vview.h"
#include "monitor/resource.h"
#include "monitor/runreports.h"
#include "monitor/shelldlgs.h"
#include "monitor/statuslog.h"
#include "monitor/timermgr.h"
#include "notify/ruledlg.h"

namespace {

constexpr LONG kFirstStepCount = 50;  // idle calls after a message before the first step
constexpr LONG kSteadyCount = 100;    // from here on, a step at every idle call

// Timer callbacks take a 32-bit argument; the application is found through a small
// registry of the objects handed out, so that no pointer is cut to 32 bits.
std::vector<CMonitorApp*>& Apps() {
  // A local static exists from the first call on, so an application object built before WinMain
  // can register itself whatever the order of static initialization.
  static std::vector<CMonitorApp*> apps;
  return apps;
}

bool IsUserInput(UINT msg) {
  // Mouse buttons, non-client mouse buttons, keys and commands; mouse moves (0x0200,
  // 0x00A0) are not input that holds back the idle work.
  return (msg >= 0x0201 && msg <= 0x0209) || (msg >= 0x00A1 && msg <= 0x00A9) || (msg >= 0x0100 && msg <= 0x0108) ||
         msg == WM_COMMAND;
}

}  // namespace

// Both processing ids lead to one handler that flips the setting, so neither command stands for a
// fixed state.
BEGIN_MESSAGE_MAP(CMonitorApp, CWinApp)
ON_COMMAND(ID_PROCESS_MESSAGES, OnProcessMessages)
ON_COMMAND(ID_UNPROCESS_MESSAGES, OnProcessMessages)
ON_COMMAND(ID_ENABLE_NOTIFICATION, OnEnableNotification)
ON_UPDATE_COMMAND_UI(ID_PROCESS_MESSAGES, OnUpdateProcessMessages)
ON_UPDATE_COMMAND_UI(ID_ENABLE_NOTIFICATION, OnUpdateEnableNotification)
ON_COMMAND(ID_SYSTEM_OPTIONS, OnSystemOptions)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_COMMAND(ID_NOTIFY_PO, OnNotifyPO)
ON_COMMAND(ID_NOTIFY_KYVPO, OnNotifyKYVPO)
ON_COMMAND(ID_NOTIFY_ROUTERCONN, OnNotifyRouterConn)
ON_COMMAND(ID_NOTIFY_MSGQUEUE, OnNotifyMsgQueue)
ON_COMMAND(ID_HELP_USING, OnHelpUsingContext)
ON_COMMAND(ID_FILE_PRINT_SETUP, OnFilePrintSetup)
ON_COMMAND(ID_HELP_INDEX, OnHelpIndex)
ON_COMMAND(ID_HELP, OnHelp)
ON_COMMAND(ID_CONTEXT_HELP, OnContextHelp)
ON_COMMAND(ID_DEFAULT_HELP, OnHelpIndex)
ON_COMMAND(ID_RUN_REPORTS, OnRunReportsCommand)
ON_COMMAND(ID_FILE_LOGIN, OnFileLogin)
ON_COMMAND(ID_NEW_MAP, OnNewMessageMap)
ON_COMMAND(ID_NEW_KYV_MAP, OnNewKYVMap)
ON_COMMAND(ID_TEST_DELETE_OLD, OnNothing)
ON_COMMAND(ID_TEST_PODOWN, OnNothing)
END_MESSAGE_MAP()

CMonitorApp::CMonitorApp() {
  m_pszProfileName = kTalwiewIni;
  m_rules.m_pRules = new CObList(10);
  // Days are counted from the last local midnight, not from the start: a program started at 15:00
  // has its first daily run due nine hours later.
  m_midnight = MidnightOf(WinTime(nullptr));
  Apps().push_back(this);
}

CMonitorApp::~CMonitorApp() {
  auto& apps = Apps();
  for (auto& a : apps) {
    // The entry is emptied, not erased. Timer arguments are places in this list, and erasing would
    // shift those of later objects; a timer that still holds this number now gets nullptr.
    if (a == this) a = nullptr;
  }
  m_rules.DeleteAll();
  delete m_pSettings;
}

CMonitorApp* MonitorApp() { return static_cast<CMonitorApp*>(AfxGetApp()); }

// The argument is the place in the registry plus one, so the first object gets 1 and 0 is left to
// mean that the object is not registered.
DWORD CMonitorApp::TimerArg() const {
  const auto& apps = Apps();
  for (size_t i = 0; i < apps.size(); ++i) {
    if (apps[i] == this) return static_cast<DWORD>(i + 1);
  }
  return 0;
}

CMonitorApp* CMonitorApp::FromTimerArg(DWORD arg) {
  const auto& apps = Apps();
  // With two entries, 1 and 2 give the first and second, while 0 and 3 give nullptr. A destroyed
  // application gives nullptr as well, so callers test the result.
  return arg >= 1 && arg <= apps.size() ? apps[arg - 1] : nullptr;
}

time_t CMonitorApp::MidnightOf(time_t t) {
  struct tm tm {};
  WinLocalTime(&t, &tm);
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  // With -1, mktime works out whether daylight saving holds at midnight itself. On a changeover
  // day that can differ from the hour of t, and the old flag would put the result an hour off.
  tm.tm_isdst = -1;
  return mktime(&tm);
}

namespace {
// The mailbox session asks for its credentials with the login dialog over the main window.
BOOL AskMailboxLogin(CVIMSession* session) {
  CLoginDlg dlg(AfxGetMainWnd(), session);
  return dlg.DoModal() == IDOK;
}

// The statistics side announces its cache changes to the maps through this.
void ObjectChanged(int16_t kind, const void* entry, int16_t flags) {
  if (CMonitorApp* app = MonitorApp()) app->UpdateAllMaps(kind, entry, flags);
}
}  // namespace

BOOL CMonitorApp::InitInstance() {
  // Taken before anything is loaded, so that the time start-up needs counts towards the splash
  // time.
  const time_t start = WinTime(nullptr);
  SetHandleCount(50);
  try {
    m_pDialogsLib = new CDialogsLibrary;
    if (!LoadDialogsLibrary(m_hInstance, m_pDialogsLib)) return FALSE;
    DialogsLibraryRegisterClass("IcnDlgKVR05", m_pDialogsLib);
  } catch (CException& e) {
    ReportException(e);
    return FALSE;
  }
  if (!AfxOleInit()) {
    AfxMessageBox("OLE initialization failed", MB_OK, static_cast<UINT>(-1));
    return FALSE;
  }
  SetDialogBkColor(RGB(192, 192, 192), RGB(0, 0, 0));
  DbUsePasswordDialog();  // a protected table asks for its password in the program's dialog
  try {
    m_pSettings = new CSettingsRecord;
    ReadSettings(m_pSettings, m_pszProfileName);
    ProtectCachedPassword(m_pszProfileName);
  } catch (CException& e) {
    ReportException(e);
    return FALSE;
  }
  m_pMapTemplate = new CMapDocTemplate(IDR_MAPTYPE, RUNTIME_CLASS(CVoskDoc), RUNTIME_CLASS(CMDIHelpWnd),
                                       RUNTIME_CLASS(CVoskView));
  AddDocTemplate(m_pMapTemplate);
  // From here on cache changes can reach the maps; UpdateAllMaps walks the documents of the
  // template made just above.
  SetObjectChangedHandler(ObjectChanged);
  // A frame that cannot be made deletes itself.
  auto* frame = new CMainFrame;
  if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VSCROLL | FWS_ADDTOTITLE)) return FALSE;
  CSplashDlg splash(frame);
  splash.Create();
  // The main window's placement is in TALWIEWM.CFG; the file stays open for the maps.
  ConfigFile* config = LoadConfig(this, frame);
  RemoveTestMenu(::GetMenu(frame->m_hWnd));
  frame->ShowWindow(m_nCmdShow);
  frame->UpdateWindow();
  m_pMainWnd = frame;
  DbSetFrameWindow(frame->m_hWnd);  // owns the layer's dialogs when no window is active
  splash.UpdateWindow();
  // The start-up picture stays for more than two seconds.
  while (WinTime(nullptr) <= start + 2) WinWait(1);
  DialogsLibraryCall103(0, 0, 35, m_pDialogsLib);
  DialogsLibraryCall102(frame->m_hWnd, WM_COMMAND, static_cast<int16_t>(57669), 0, 0, m_pDialogsLib);
  const BOOL mapsRead = config && LoadMapList(config, this);
  splash.DestroyWindow();
  frame->UpdateWindow();

  const CString path = GetProfileString("Database", "Path", "");
  if (path.IsEmpty()) {
    AfxMessageBox(IDS_NO_DATABASE_PATH, MB_OK, static_cast<UINT>(-1));
    // The database layer lets go of the window before it is destroyed. A frame window deletes
    // itself on destruction, so m_pMainWnd must be cleared too, or the framework would use it
    // again after FALSE.
    DbSetFrameWindow(nullptr);
    frame->DestroyWindow();
    m_pMainWnd = nullptr;
    return FALSE;
  }
  SetVIMLoginDialog(AskMailboxLogin);
  BeginWaitCursor();
  // A missing entry reads as 0, so a first run needs a non-zero FirstTimeRunning in the profile.
  const BOOL firstRun = GetProfileInt("Monitor", "FirstTimeRunning", 0) != 0;
  const BOOL opened = m_pState->OpenDatabase(m_pRules, path, firstRun);
  EndWaitCursor();
  // A failed open does not end the program: the rules are still loaded, and OnFileLogin can open
  // the database later. The New Map dialogs come up just when the database is open and no saved
  // maps were read.
  if (opened && !mapsRead) OnNewMap(FALSE);
  m_pRules->Load();
  return TRUE;
}

int CMonitorApp::ExitInstance() {
  // The handler goes first, so that changes announced while the state shuts down are no longer
  // passed to the maps.
  SetObjectChangedHandler(nullptr);
  m_pState->Shutdown();
  delete m_pSettings;
  // Cleared because the destructor deletes this pointer too.
  m_pSettings = nullptr;
  if (m_pDialogsLib) {
    UnloadDialogsLibrary(m_pDialogsLib);
    delete m_pDialogsLib;
    m_pDialogsLib = nullptr;
  }
  // The rules go with their list; an empty list takes its place, so that the rule set is
  // as construction left it and a later InitInstance can fill it again.
  m_pRules->DeleteAll();
  m_rules.m_pRules = new CObList(10);
  AfxOleTerm();
  return CWinApp::ExitInstance();
}

BOOL CMonitorApp::PreTranslateMessage(MSG* pMsg) {
  // Just queued messages pass here. A WM_COMMAND that a control sends straight to its parent does
  // not, but the click or key behind it does.
  if (IsUserInput(pMsg->message)) m_userActive = 1;
  return CWinApp::PreTranslateMessage(pMsg);
}

BOOL CMonitorApp::OnIdle(LONG lCount) {
  const BOOL base = CWinApp::OnIdle(lCount);
  // TRUE makes the message loop call again with the next count; without it the count could stop
  // before 50. Counts 0 to 49 and 51 to 99 end here, while 50 and everything from 100 go on.
  if (lCount < kFirstStepCount || (lCount > kFirstStepCount && lCount < kSteadyCount)) return TRUE;
  // A flag counts while its setting is on. Switching the setting off leaves the flag raised, and
  // the work waits.
  const bool due = (GetProcessMessages() && m_processingDue) || (GetDeleteOldStatisticsData() && m_deletionPending);
  if (lCount == kFirstStepCount && due && m_userActive) {
    if (m_pTimers) {
      // An older quiet timer is replaced, so the latest input gets a full period and one timer at
      // most is running.
      if (m_quietTimerSlot) m_pTimers->RemoveTimer(m_quietTimerSlot);
      m_quietTimerSlot = static_cast<uint16_t>(m_pTimers->AddTimer(GetQuietPeriod(), OnQuietPeriodOver, TimerArg()));
    }
    // The input is now accounted for. Without a timer list it costs just this one step, since
    // count 100 then finds no quiet timer and goes on.
    m_userActive = 0;
    return TRUE;
  }
  if (m_quietTimerSlot || !due) return base;
  BOOL more = FALSE;
  m_pState->ProcessStep(&more);
  // More work is waiting: TRUE brings the next step at the next idle call, unless a message comes
  // in first.
  if (more) return TRUE;
  if (m_processingDue) {
    m_processingDue = 0;
    if (m_pTimers) {
      // OnProcessMessages can make processing due while an interval timer is still running;
      // removing that one first keeps a single timer. The new interval is counted from the end of
      // this run.
      m_pTimers->RemoveCallback(OnProcessingDue);
      // The interval is capped to fit 16 bits: 70000 seconds become 65535, where a plain cast
      // would leave 4464.
      m_pTimers->AddTimer(static_cast<uint16_t>(std::min<int64_t>(GetProcessMessagesInterval(), 0xFFFF)),
                          OnProcessingDue, TimerArg());
    }
  }
  return base;
}

int16_t CMonitorApp::OnDailyCheck(DWORD arg) {
  CMonitorApp* app = FromTimerArg(arg);
  if (!app) return 1;
  const time_t now = WinTime(nullptr);
  // Whole days since the remembered midnight: 23:59 gives 86340 / 86400 = 0 and nothing happens,
  // 00:00 gives 1.
  if ((now - app->m_midnight) / 86400 < 1) return 1;
  // Set from the present time, not moved on by one day, so several missed days lead to a single
  // run.
  app->m_midnight = MidnightOf(now);
  if (app->GetDeleteOldStatisticsData()) {
    app->m_deletionPending = 1;
    // Earlier input is forgotten, so it does not put a quiet period before the deletion.
    app->m_userActive = 0;
    app->m_pState->BeginOldDataDeletion(static_cast<int64_t>(now) - app->GetKeepPeriod());
  }
  app->m_pState->ResetKYVCounts();
  return 1;
}

int16_t CMonitorApp::OnProcessingDue(DWORD arg) {
  if (CMonitorApp* app = FromTimerArg(arg)) {
    app->m_processingDue = 1;
    app->m_userActive = 0;
  }
  return 0;
}

int16_t CMonitorApp::OnNotificationTimer(DWORD arg) {
  CMonitorApp* app = FromTimerArg(arg);
  if (!app || !app->GetEnableNotification()) return 1;
  BOOL enabled = FALSE;
  const uint16_t minutes = app->m_pRules->GetStatusLateRule(&enabled);
  if (enabled) app->m_pState->CheckObjects(minutes);
  return 1;
}

int16_t CMonitorApp::OnPODownTimer(DWORD arg) {
  if (CMonitorApp* app = FromTimerArg(arg)) app->m_pState->CheckPODown();
  return 1;
}

int16_t CMonitorApp::OnQuietPeriodOver(DWORD arg) {
  if (CMonitorApp* app = FromTimerArg(arg)) {
    app->m_quietTimerSlot = 0;
    // Input during the period is forgotten with the slot; otherwise the next idle count of 50
    // would start another period instead of a step.
    app->m_userActive = 0;
  }
  return 0;
}

void CMonitorApp::OnProcessMessages() {
  m_pSettings->ProcessMessages = m_pSettings->ProcessMessages ? 0 : 1;
  WriteProcessMessages(m_pSettings, m_pszProfileName);
  if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd)) frame->UpdateProcessingButton();
  if (m_pSettings->ProcessMessages) {
    // Switching on asks for a run at once: the first step comes at the next idle count of 50,
    // without waiting for the interval or a running quiet period.
    m_processingDue = 1;
    m_userActive = 0;
    if (m_quietTimerSlot && m_pTimers) m_pTimers->RemoveTimer(m_quietTimerSlot);
    m_quietTimerSlot = 0;
  }
  LogStatusString(m_pSettings->ProcessMessages ? 896 : 897, FALSE);
}

void CMonitorApp::OnEnableNotification() {
  m_pSettings->EnableNotification = m_pSettings->EnableNotification ? 0 : 1;
  WriteEnableNotification(m_pSettings, m_pszProfileName);
  LogStatusString(m_pSettings->EnableNotification ? 898 : 899, FALSE);
}

void CMonitorApp::OnSystemOptions() {
  CSystemOptionsDlg dlg(m_pMainWnd, m_pSettings, &m_pState->m_session, m_pszProfileName);
  dlg.DoModal();
}

void CMonitorApp::OnRunReportsCommand() { OnRunReports(m_pMainWnd); }

void CMonitorApp::OnFileLogin() {
  if (m_pState->m_database.EnsureOpen(TRUE)) {
    const CString path = GetProfileString("Database", "Path", "");
    m_pState->OpenDatabase(m_pRules, path, FALSE);
  } else {
    AfxMessageBox(IDS_DATABASE_CLOSED, MB_OK, 0);
  }
}

void CMonitorApp::OnAppAbout() {
  CAboutDlg about;
  about.DoModal();
}

// The settings are null before start-up has read them and after ExitInstance; the command then
// shows no check mark.
void CMonitorApp::OnUpdateProcessMessages(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_pSettings && GetProcessMessages()); }

void CMonitorApp::OnUpdateEnableNotification(CCmdUI* pCmdUI) {
  pCmdUI->SetCheck(m_pSettings && GetEnableNotification());
}

BOOL CMonitorApp::SaveAllModified() {
  SaveConfig();
  // The result of SaveConfig is not passed on, so a failed save does not keep the program from
  // closing.
  return TRUE;
}

void CMonitorApp::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kMapFileVersion;
    return;
  }
  BYTE version;
  ar >> version;
  if (version != kMapFileVersion) AfxThrowArchiveException(CArchiveException::badSchema);
}

BOOL CMonitorApp::SaveConfig() { return ::SaveConfig(this); }

void CMonitorApp::UpdateAllMaps(int16_t kind, const void* entry, int16_t flags) {
  if (!m_pMapTemplate) return;
  for (POSITION pos = m_pMapTemplate->GetFirstDocPosition(); pos;)
    static_cast<CVoskDoc*>(m_pMapTemplate->GetNextDoc(pos))->UpdateObject(kind, entry, flags);
}

void CMonitorApp::OnNewMap(BOOL kyvMap) {
  CViewProperties properties;
  properties.m_routingType = kyvMap ? CViewProperties::kKYVRouting : CViewProperties::kMessageRouting;
  CViewPropertiesDlg dlg(m_pMainWnd, &properties, TRUE);
  if (dlg.DoModal() != IDOK) return;
  CVoskDoc* doc = CreateMapFrame(m_pMapTemplate, &properties);
  if (!doc) return;
  CManageMapDlg manage(doc->GetFirstView(), doc);
  // Cancelling Manage Map keeps the new map open and just skips this save.
  if (manage.DoModal() == IDOK) SaveConfig();
}

LRESULT CMonitorApp::ProcessWndProcException(CException* e, const MSG* pMsg) {
  // In answer to WM_CREATE, -1 makes the creation of the window fail.
  if (pMsg->message == WM_CREATE) return -1;
  // An area left invalid would bring WM_PAINT again at once, and with it the same exception,
  // without end.
  if (pMsg->message == WM_PAINT) {
    ::ValidateRect(pMsg->hwnd, nullptr);
    return 0;
  }
  if (!e->IsKindOf(RUNTIME_CLASS(CUserException))) ReportException(*e);
  return pMsg->message == WM_COMMAND ? 1 : 0;
}

void CMonitorApp::OnNotifyPO() { CPONotifyDlg(m_pMainWnd, m_pRules).DoModal(); }
void CMonitorApp::OnNotifyKYVPO() { CKYVPONotifyDlg(m_pMainWnd, m_pRules).DoModal(); }
void CMonitorApp::OnNotifyRouterConn() { CRouterConnNotifyDlg(m_pMainWnd, m_pRules).DoModal(); }
void CMonitorApp::OnNotifyMsgQueue() { CMsgQueueNotifyDlg(m_pMainWnd, m_pRules).DoModal(); }
void CMonitorApp::OnHelpUsingContext() { WinHelp(1000, HELP_CONTEXT); }
