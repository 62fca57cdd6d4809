/*
 * Checks the settings record against TALWIEW.INI in both directions, and the options dialog that
 * edits it. Reading starts from defaults and holds values to usable ranges; writing covers only
 * some of the keys; the dialog validates, updates the record and writes it to the file. The cached
 * password ties these together: the dialog's switch deletes or saves it, and a file that contains
 * one gets tighter permissions.
 */
#include <sys/stat.h>

#include "monitor/settings.h"
#include "stats/statsvc.h"
#include "testenv.h"
#include "win/user_host.h"

namespace {

class SettingsTest : public MonitorTest {};

TEST_F(SettingsTest, MissingFileKeepsDefaults) {
  CSettingsRecord r;
  ASSERT_TRUE(ReadSettings(&r));
  EXPECT_EQ(r.ProcessMessages, 1);
  // The getters return seconds where the fields hold minutes, hours or days: 5 minutes become 300
  // and 10 days become 10 * 86400.
  EXPECT_EQ(r.GetProcessMessagesInterval(), 300);
  EXPECT_EQ(r.DeleteOldStatisticsData, 1);
  EXPECT_EQ(r.GetKeepPeriod(), 10 * 86400);
  EXPECT_EQ(r.EnableNotification, 0);
  EXPECT_EQ(r.GetNotificationTimerInterval(), 900);
  EXPECT_EQ(r.GetMapSaveTimerInterval(), 900);
  EXPECT_EQ(r.GetPOShutdownTimerInterval(), 60);
  EXPECT_EQ(r.GetPORecordGranularity(), 3600);
  EXPECT_EQ(r.DailyCheckInterval, 600);
  EXPECT_EQ(r.FirstProcessingDelay, 30);
  EXPECT_EQ(r.QuietPeriod, 30);
  EXPECT_EQ(r.ConnRecordGranularity, 240);
}

TEST_F(SettingsTest, ValuesAreReadAndHeldToUsableRanges) {
  WriteWinFile("TALWIEW.INI",
               "[DataCollection]\r\nProcessMessages=0\r\nProcessMessagesInterval=61\r\n"
               "DaysOfDataToKeep=30000\r\nPORecordGranularity=-5\r\nCachePassword=1\r\n"
               "[Monitor]\r\nNotificationTimerInterval=0\r\nMapSaveTimerInterval=5000\r\n"
               "[notification]\r\nenablenotification=1\r\n[VIM]\r\nPOShutdownTimerInterval=-1\r\n");
  CSettingsRecord r;
  ReadSettings(&r);
  EXPECT_EQ(r.ProcessMessages, 0);
  // 61 is just over the limit and is cut down to it rather than replaced by the default; negative
  // values become 0.
  EXPECT_EQ(r.ProcessMessagesInterval, kMaxProcessInterval);
  EXPECT_EQ(r.DaysOfDataToKeep, kMaxDaysToKeep);
  // Without the cap, 30000 days would be 2592000000 seconds, more than a signed 32-bit number
  // holds; wrapped to a negative period, it would move the cutoff into the future.
  EXPECT_GT(r.GetKeepPeriod(), 0);  // a cutoff in the past, never in the future
  EXPECT_EQ(r.PORecordGranularity, 0);
  EXPECT_EQ(r.CachePassword, 1);
  // The section was written in lower case, so names are matched without regard to case.
  EXPECT_EQ(r.EnableNotification, 1);
  EXPECT_EQ(r.GetNotificationTimerInterval(), 0);  // the timer list makes that 1 s
  EXPECT_EQ(r.GetMapSaveTimerInterval(), kMaxTimerMinutes * 60);
  EXPECT_EQ(r.POShutdownTimerInterval, 0);

  WriteWinFile("TALWIEW.INI", "[DataCollection]\r\nDaysOfDataToKeep=-3\r\n");
  ReadSettings(&r);
  EXPECT_EQ(r.DaysOfDataToKeep, 0);
}

TEST_F(SettingsTest, WriteSettingsWritesTheSixKeysOnly) {
  CSettingsRecord r;
  r.ProcessMessagesInterval = 7;
  r.DaysOfDataToKeep = 20;
  r.EnableNotification = 1;
  r.NotificationTimerInterval = 3;  // not written back
  WriteSettings(&r);
  CSettingsRecord back;
  ReadSettings(&back);
  EXPECT_EQ(back.ProcessMessagesInterval, 7);
  EXPECT_EQ(back.DaysOfDataToKeep, 20);
  EXPECT_EQ(back.EnableNotification, 1);
  // The default of 15 and not the 3 set above, because this key is left out of the file.
  EXPECT_EQ(back.NotificationTimerInterval, 15);
  // Reading 0 instead of the default 9 shows that the key was written even though its value is
  // off.
  EXPECT_EQ(GetPrivateProfileInt("DataCollection", "CachePassword", 9, kTalwiewIni), 0u);
}

class SessionDouble : public CVIMSession {
 public:
  int saved = 0;
  void SavePassword() override { ++saved; }
};

TEST_F(SettingsTest, SystemOptionsDialogValidatesAndWritesBack) {
  CSettingsRecord r;
  SessionDouble session;
  // 61 minutes is refused; the dialog stays open until a valid value is given.
  WinSetAnswers({"dialog 116 142=\"61\" OK"});
  CSystemOptionsDlg refused(nullptr, &r, &session);
  // With the answers used up after the refusal, the dialog is cancelled, and the record keeps its
  // 5 minutes.
  EXPECT_EQ(refused.DoModal(), IDCANCEL);
  EXPECT_EQ(r.ProcessMessagesInterval, 5);

  // In these answers a quoted value fills a field, a minus clears a check box and a plus sets one.
  WinSetAnswers({"dialog 116 118=\"30\" 142=\"9\" -139 +141 OK"});
  CSystemOptionsDlg dlg(nullptr, &r, &session);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(r.DaysOfDataToKeep, 30);
  EXPECT_EQ(r.ProcessMessagesInterval, 9);
  EXPECT_EQ(r.DeleteOldStatisticsData, 0);
  EXPECT_EQ(r.CachePassword, 1);
  EXPECT_EQ(session.saved, 0);  // not logged in: nothing to save
  CSettingsRecord back;
  ReadSettings(&back);
  EXPECT_EQ(back.DaysOfDataToKeep, 30);
  EXPECT_EQ(back.CachePassword, 1);

  // Switching the cache off deletes the stored password.
  WritePrivateProfileString("VIM", "Password", "x", kTalwiewIni);
  WinSetAnswers({"dialog 116 -141 OK"});
  CSystemOptionsDlg off(nullptr, &r, &session);
  EXPECT_EQ(off.DoModal(), IDOK);
  char pw[8];
  // 4 is the length of the default "none", so the key itself is gone and not merely empty.
  EXPECT_EQ(GetPrivateProfileString("VIM", "Password", "none", pw, sizeof pw, kTalwiewIni), 4);
  EXPECT_STREQ(pw, "none");
  // On again while logged in: the session saves its password.
  session.m_loggedIn = TRUE;
  WinSetAnswers({"dialog 116 +141 OK"});
  CSystemOptionsDlg on(nullptr, &r, &session);
  EXPECT_EQ(on.DoModal(), IDOK);
  EXPECT_EQ(session.saved, 1);
  WinSetAnswers({});
}

}  // namespace

namespace {

TEST_F(SettingsTest, AFileWithACachedPasswordIsMadeOwnerOnly) {
  const std::string path = m_dir + "/TALWIEW.INI";
  WriteWinFile("TALWIEW.INI", "[VIM]\r\nPOShutdownTimerInterval=2\r\n");
  // Sets a known starting mode, so that the result does not depend on the umask of the test run.
  chmod(path.c_str(), 0644);
  ProtectCachedPassword();
  struct stat st {};
  stat(path.c_str(), &st);
  // The mask drops the file type bits, which st_mode holds along with the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // no password: left as it is
  WriteWinFile("TALWIEW.INI", "[VIM]\r\nPassword=x1y2\r\n");
  ProtectCachedPassword();
  stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
