// The rule set and TALWIEWN.CFG: the defaults, the file's bytes both ways, damaged files,
// replacing rules and copying action lists.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "notify/actions.h"
#include "notifytest.h"
#include "rulebytes.h"

namespace {

// Moves the rule set to and from the database directory and compares both the objects and the raw
// bytes with files composed by hand. Tests that write use m_set.Save and read the result back with
// ReadDb; tests that load first place a file with WriteDb. DefaultFile is the common reference for
// both directions. Sets and lists made inside a test are emptied by that test, while m_set belongs
// to the fixture.
class RuleFileTest : public NotifyTest {
 protected:
  std::string ReadDb(const char* name) { return ReadFile(DbPath(name)); }
  void WriteDb(const char* name, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // Load opens the file. Binary mode keeps them unaltered.
    std::ofstream(DbPath(name), std::ios::binary) << bytes;
  }
  BOOL Exists(const char* name) { return std::filesystem::exists(DbPath(name)); }
};

// A missing file is a normal start and not damage: Load returns 1, with no log entry and no
// message.
TEST_F(RuleFileTest, FirstStartGivesTheFifteenDefaultsAndWritesNothing) {
  EXPECT_EQ(m_set.Load(), 1);
  EXPECT_EQ(Numbers(m_set.m_pRules), (std::vector<int>{1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  for (POSITION pos = m_set.m_pRules->GetHeadPosition(); pos;) {
    auto* rule = static_cast<CNotifyObject*>(m_set.m_pRules->GetNext(pos));
    // Rule 4 alone is off. Comparing with the result of != also requires the state to be exactly 0
    // or 1.
    EXPECT_EQ(rule->IsEnabled(), rule->GetRuleNumber() != 4) << rule->GetRuleNumber();
  }
  EXPECT_FALSE(Exists("TALWIEWN.CFG"));
  EXPECT_TRUE(Logged().empty());
  EXPECT_TRUE(WinHeadlessLines().empty());
}

TEST_F(RuleFileTest, DefaultsAreWrittenByteForByte) {
  m_set.CreateDefaults();
  ASSERT_EQ(m_set.Save(), 1);
  const std::string file = ReadDb("TALWIEWN.CFG");
  EXPECT_EQ(file, DefaultFile());
  // The worked example's first rule, whole.
  Bytes example;
  // New classes and new objects share one running index. The first rule's class is 1 and the rule
  // 2, CObList is 3 and the list 4, the first action's class is 5 and the action 6. Going on like
  // this CStringList gets 15, so the page action refers to it as 0x800F, and the second rule
  // writes 0x8003 for its list and 0x8005 for its first action.
  example.W(15).Class(1, "CNotifyPOSize").B(1).Class(0, "CObList").W(6);
  example.Class(1, "CAddObjtoViewAction").B(0).B(0).Class(1, "CHiLiteAction").B(1).W(0);
  example.Class(1, "CAlertBoxAction").B(0).Class(1, "CBeepAction").B(1);
  example.Class(1, "CSendMailAction").B(0).Class(0, "CStringList").W(0);
  example.Class(1, "CPageAction").B(0).W(0x800F).W(0).B(1).D(1000);
  example.Class(1, "CNotifyPOMsgStore").B(1).W(0x8003).W(6).W(0x8005).B(0).B(0);
  EXPECT_EQ(file.substr(0, example.str().size()), example.str());
  // Saving goes through a temporary file, which must not be left behind.
  EXPECT_FALSE(Exists("TALWIEWN.TMP"));
  // A reader of the format written in Python, that knows nothing of our classes.
  const std::string command = "/usr/bin/python3 " NOTIFY_SOURCE "/decode_rules.py " + DbPath("TALWIEWN.CFG") +
                              " --expect " NOTIFY_SOURCE "/fixtures/default-rules.json >/dev/null";
  // The result is 0 only if the script ran and ended with status 0; a missing interpreter fails
  // here too.
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(RuleFileTest, TheDefaultFileLoadsBackIntoTheSameRules) {
  WriteDb("TALWIEWN.CFG", DefaultFile());
  ASSERT_EQ(m_set.Load(), 1);
  EXPECT_EQ(Numbers(m_set.m_pRules), (std::vector<int>{1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  auto* size = static_cast<CNotifyPOSize*>(m_set.m_pRules->GetHead());
  EXPECT_EQ(size->GetThreshold(), 1000u);
  CObList* actions = size->GetActionList();
  ASSERT_EQ(actions->GetCount(), 6);
  auto* page = static_cast<CPageAction*>(actions->GetTail());
  // The cast before this line checks nothing, so the class is confirmed before members of the page
  // action are used.
  ASSERT_TRUE(page->IsKindOf(RUNTIME_CLASS(CPageAction)));
  EXPECT_TRUE(page->IsShortMessage());
  EXPECT_EQ(page->GetRecipients()->GetCount(), 0);
  BOOL enabled;
  // The late-status rule is rule 5, whose default threshold is 60; its enabled state comes back
  // through the pointer.
  EXPECT_EQ(m_set.GetStatusLateRule(&enabled), 60);
  EXPECT_TRUE(enabled);
  // And it writes the same bytes again.
  ASSERT_EQ(m_set.Save(), 1);
  EXPECT_EQ(ReadDb("TALWIEWN.CFG"), DefaultFile());
}

TEST_F(RuleFileTest, RecipientsAndMapNamesRoundTripWithLongStrings) {
  const std::string longName(300, 'r');
  auto* mail = new CStringList(10);
  mail->AddTail("ann");
  // Strings of 255 characters or more take the long length form, which this name of 300 forces.
  mail->AddTail(longName.c_str());
  auto* actions = new CObList(10);
  actions->AddTail(new CAddObjtoViewAction(TRUE, "North"));
  actions->AddTail(new CSendMailAction(TRUE, mail));
  // The mail action already owns the first list. The page action needs its own copy, or both would
  // delete the same one.
  actions->AddTail(new CPageAction(TRUE, FALSE, CopyStringList(mail)));
  m_set.m_pRules->AddTail(new CNotifyPODiskUsage(TRUE, actions, 77));
  ASSERT_EQ(m_set.Save(), 1);
  const std::string file = ReadDb("TALWIEWN.CFG");
  // The length is written as the byte FF and then 300 as a word, low byte first: 300 is 0x012C, so
  // 2C 01. The explicit size 3 keeps the constructor from relying on a terminator.
  EXPECT_NE(file.find(std::string("\xFF\x2C\x01", 3) + longName), std::string::npos);

  CNotifySet again;
  again.m_pRules = new CObList(10);
  ASSERT_EQ(again.Load(), 1);
  // A file with a single rule gives a single rule; Load does not fill up the set with defaults.
  ASSERT_EQ(again.m_pRules->GetCount(), 1);
  auto* rule = static_cast<CNotifyPODiskUsage*>(again.m_pRules->GetHead());
  ASSERT_TRUE(rule->IsKindOf(RUNTIME_CLASS(CNotifyPODiskUsage)));
  EXPECT_EQ(rule->GetThreshold(), 77);
  auto* map = static_cast<CAddObjtoViewAction*>(rule->GetActionList()->GetHead());
  EXPECT_STREQ(map->GetMapName(), "North");
  ASSERT_EQ(again.Save(), 1);
  EXPECT_EQ(ReadDb("TALWIEWN.CFG"), file);
  again.DeleteAll();
}

// Files that must not be taken as rules: each gives the defaults, one message, and is kept
// aside unchanged; the next save writes a new file beside it.
TEST_F(RuleFileTest, DamagedFilesGiveTheDefaultsAndAreKeptAside) {
  const std::string good = DefaultFile();
  // The second rule's list given as a reference to the first rule's list: two owners.
  std::string sharedList = Bytes().W(2).str() + good.substr(2, good.find("CNotifyPOMsgStore") - 8);
  // Object 4 is the first rule's list, so the word 4 where a list is expected points back to it.
  // The part copied above stops before the second rule's class record: six bytes of tag, schema
  // and length precede the name, and two more are taken off because the copy starts after the
  // count.
  sharedList += Bytes().Class(1, "CNotifyPOMsgStore").B(1).W(4).W(100).str();
  // In the first case, the nine bytes removed are the threshold (2), the page action's fields (1 +
  // 2 + 2 + 1) and half of its class reference, so reading ends in the middle of a tag. The second
  // case loses just the threshold.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut inside the last rule's actions", good.substr(0, good.size() - 9)},
      {"cut before the last threshold", good.substr(0, good.size() - 2)},
      {"count larger than the rules", Bytes().W(16).str() + good.substr(2)},
      {"unknown class", Bytes().W(1).Class(1, "CNotifyPOSizeX").B(1).str()},
      {"class name of 64 characters", Bytes().W(1).Class(1, std::string(64, 'C')).B(1).str()},
      {"other schema", Bytes().W(1).Class(2, "CNotifyPOSize").B(1).str()},
      {"a group, which is never stored", Bytes().W(1).Class(3, "CNotifyPO").B(1).str()},
      {"not a rule", Bytes().W(1).Class(0, "CStringList").W(0).str()},
      {"an action list holding a string list",
       Bytes().W(1).Class(1, "CNotifyPOReclaim").B(1).Class(0, "CObList").W(1).Class(0, "CStringList").W(0).str()},
      {"an action list holding no object",
       Bytes().W(1).Class(1, "CNotifyPOReclaim").B(1).Class(0, "CObList").W(1).W(0).str()},
      {"a rule without an action list", Bytes().W(1).Class(1, "CNotifyPOReclaim").B(1).W(0).str()},
      {"a list shared by two rules", sharedList},
      {"a null rule", Bytes().W(1).W(0).str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both the kept file and the message lines are cleared for each case, so what is found below
    // comes from this load.
    std::filesystem::remove(DbPath("TALWIEWN.BAD"));
    WriteDb("TALWIEWN.CFG", c.bytes);
    WinClearHeadlessLines();
    CNotifySet set;
    set.m_pRules = new CObList(10);
    // The result 0 reports the damage, but the set is usable: it holds the full defaults.
    EXPECT_EQ(set.Load(), 0);
    EXPECT_EQ(Numbers(set.m_pRules), (std::vector<int>{1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(WinHeadlessLines().size(), 1u);
    EXPECT_FALSE(Exists("TALWIEWN.CFG"));
    EXPECT_EQ(ReadDb("TALWIEWN.BAD"), c.bytes);
    ASSERT_EQ(set.Save(), 1);
    EXPECT_EQ(ReadDb("TALWIEWN.CFG"), good);
    // Saving after the failure must not overwrite the copy kept for inspection.
    EXPECT_EQ(ReadDb("TALWIEWN.BAD"), c.bytes);
    set.DeleteAll();
  }
  ASSERT_FALSE(Logged().empty());
  // rfind with start position 0 can match only at the beginning, so this tests a prefix. It looks
  // at the last log entry, from the last case.
  EXPECT_EQ(Logged().back().rfind("Notification: TALWIEWN.CFG cannot be read", 0), 0u);
}

TEST_F(RuleFileTest, AFailedSaveLeavesTheOldFileAndSaysSo) {
  WriteDb("TALWIEWN.CFG", DefaultFile());
  ASSERT_EQ(m_set.Load(), 1);
  m_set.ReplaceRule(new CNotifyPOSize(TRUE, 5));
  // A directory with the temporary file's name blocks its creation, so the save fails before the
  // old file is touched.
  std::filesystem::create_directory(DbPath("TALWIEWN.TMP"));  // the new file cannot be made
  EXPECT_EQ(m_set.Save(), 0);
  ASSERT_EQ(WinHeadlessLines().size(), 1u);
  EXPECT_NE(WinHeadlessLines()[0].find("Unable to open file TALWIEWN.CFG"), std::string::npos);
  EXPECT_EQ(ReadDb("TALWIEWN.CFG"), DefaultFile());
  // The change is kept in memory although it could not be saved. The replaced rule is found at the
  // tail, where ReplaceRule puts it.
  EXPECT_EQ(static_cast<CNotifyPOSize*>(m_set.m_pRules->GetTail())->GetThreshold(), 5u);
}

TEST_F(RuleFileTest, ReplacedRulesMoveToTheEnd) {
  m_set.CreateDefaults();
  // The second round shows that a rule is exchanged for one of its class and not added again: the
  // set still has fifteen.
  for (int i = 0; i < 2; ++i) {  // the post-office dialog confirmed twice
    m_set.ReplaceRule(new CNotifyPOSize(TRUE, 1000));
    m_set.ReplaceRule(new CNotifyPOMsgStore(TRUE, 100));
    m_set.ReplaceRule(new CNotifyPOReclaim(TRUE));
    m_set.ReplaceRule(new CNotifyPOLicense(FALSE, 10));
    m_set.ReplaceRule(new CNotifyPOStatusInfo(FALSE, 30));
  }
  EXPECT_EQ(Numbers(m_set.m_pRules), (std::vector<int>{7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5}));
  // Starting from TRUE shows that the call really stores FALSE.
  BOOL enabled = TRUE;
  EXPECT_EQ(m_set.GetStatusLateRule(&enabled), 30);
  EXPECT_FALSE(enabled);
  m_set.ReplaceRule(new CNotifyPODiskUsage(TRUE, 1));  // no rule of its class: appended
  // Fifteen rules plus the new kind make sixteen.
  EXPECT_EQ(m_set.m_pRules->GetCount(), 16);
}

TEST_F(RuleFileTest, CopiesHoldOneActionOfEachKindInCanonicalOrder) {
  auto* recipients = new CStringList(10);
  recipients->AddTail("bob");
  // A CObList does not delete the objects it points to, so the loops at the end free both lists'
  // actions.
  CObList src(10);
  src.AddTail(new CPageAction(TRUE, FALSE, recipients));
  src.AddTail(new CHiLiteAction(TRUE, CHiLiteAction::kWarning));
  // The later action replaces the earlier one as a whole, both its level and its enabled state.
  src.AddTail(new CHiLiteAction(FALSE, CHiLiteAction::kError));  // the last of a kind wins
  src.AddTail(new CAddObjtoViewAction(TRUE, "Map 1"));
  CObList copy(10);
  CopyActionList(&copy, &src);
  ASSERT_EQ(copy.GetCount(), 3);  // the kinds src lacks are left out
  POSITION pos = copy.GetHeadPosition();
  // The source starts with the page action, but the copy is ordered map, highlight, page; the
  // casts depend on that order.
  auto* map = static_cast<CAddObjtoViewAction*>(copy.GetNext(pos));
  auto* hilite = static_cast<CHiLiteAction*>(copy.GetNext(pos));
  auto* page = static_cast<CPageAction*>(copy.GetNext(pos));
  EXPECT_STREQ(map->GetMapName(), "Map 1");
  EXPECT_TRUE(map->IsEnabled());
  EXPECT_EQ(hilite->GetLevel(), CHiLiteAction::kError);
  EXPECT_FALSE(hilite->IsEnabled());
  EXPECT_FALSE(page->IsShortMessage());
  // The recipients are copied, not shared, so source and copy can each be deleted on their own.
  ASSERT_NE(page->GetRecipients(), recipients);
  EXPECT_EQ(page->GetRecipients()->GetHead(), "bob");
  while (!copy.IsEmpty()) delete copy.RemoveHead();
  while (!src.IsEmpty()) delete src.RemoveHead();
}

}  // namespace
