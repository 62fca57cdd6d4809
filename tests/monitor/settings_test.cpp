#include <sys/stat.h>

#include "monitor/settings.h"
#include "testenv.h"

namespace {

class SettingsTest : public MonitorTest {};

TEST_F(SettingsTest, MissingFileKeepsDefaults) {
  CSettingsRecord r;
  ASSERT_TRUE(ReadSettings(&r));
  EXPECT_EQ(r.ProcessMessages, 1);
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
  EXPECT_EQ(r.ProcessMessagesInterval, kMaxProcessInterval);
  EXPECT_EQ(r.DaysOfDataToKeep, kMaxDaysToKeep);
  EXPECT_GT(r.GetKeepPeriod(), 0);  // a cutoff in the past, never in the future
  EXPECT_EQ(r.PORecordGranularity, 0);
  EXPECT_EQ(r.CachePassword, 1);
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
  EXPECT_EQ(back.NotificationTimerInterval, 15);
  EXPECT_EQ(GetPrivateProfileInt("DataCollection", "CachePassword", 9, kTalwiewIni), 0u);
}

}  // namespace
