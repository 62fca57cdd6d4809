// A process killed at any file change of an append, a modify, a compaction or a password
// change leaves its table there, old or new and never missing, with every record it had
// acknowledged; memo values stay with their records; a companion left behind is sound.
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "adxcheck.h"
#include "core/dos.h"
#include "crashchild.h"
#include "engine/password.h"
#include "fixture.h"
#include "talwexpr.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kName = 0, kNote = 1;
const char* const kFiles[] = {"C.dbf", "C.dbt", "C.ADX"};

std::string g_typed;
int Prompt(const char*, char* text) {
  std::snprintf(text, 17, "%s", g_typed.c_str());
  return 1;
}

// The live records of a table: name -> memo text.
using Rows = std::map<std::string, std::string>;

struct Scenario {
  const char* name;
  // Runs in the child on the open table; calls ack() after each step that succeeded.
  std::function<void(TableHandle* h, const std::function<void()>& ack)> action;
  // The rows that the table must hold after `acks` acknowledged steps (done: the child
  // finished), given the rows before; and the record count allowed.
  std::function<bool(const Rows& before, const Rows& after, int acks)> sound;
};

class CrashTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    SetTablePasswordPrompt(Prompt);
    g_typed = "";
    TableHandle* h = Create("C", 1, {Field("NAME", DB_FT_TEXT, 10), Field("NOTE", DB_FT_MEMO)});
    ASSERT_NE(h, nullptr);
    for (int i = 1; i <= 6; ++i) Append(h, "r" + std::to_string(i), std::string(300 * i, 'a' + i));
    const uint32_t gone[] = {2, 5};
    ASSERT_EQ(DbDeleteRecord(h, 2, gone), 0);
    ExprSet* key = IndexKey(h, {"NAME"});
    uint16_t tag = 0;
    ASSERT_EQ(DbIndex(h, 0, key, 1, 0, &tag), 0);
    EXPRDELS(key);
    ASSERT_EQ(tag, 1);
    DbCloseTable(h);
    pristine_ = dir_ + "/pristine";
    fs::create_directory(pristine_);
    for (const char* f : kFiles) fs::copy_file(Path(f), pristine_ + "/" + f);
  }
  void TearDown() override {
    SetTablePasswordPrompt(nullptr);
    LayerTest::TearDown();
  }
  static void Append(TableHandle* h, const std::string& name, const std::string& note) {
    std::vector<uint8_t> rec(h->valueRecordSize);
    DbSetValueText(rec.data(), h->fields[kName], name.c_str());
    DbSetValueNull(rec.data(), h->fields[kNote]);
    ASSERT_EQ(DbInsertRecord(h, rec.data()), 0);
    uint8_t ref[5];
    ASSERT_EQ(DbWriteMemo(h, DbValueRecno(rec.data()), kNote, ref,
                          static_cast<uint32_t>(note.size() + 1), note.c_str()), 0);
  }
  void Restore() {
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.is_regular_file()) fs::remove(e.path());
    for (const char* f : kFiles)
      fs::copy_file(pristine_ + "/" + f, Path(f), fs::copy_options::overwrite_existing);
  }
  // Every live record with its memo text; false when the table does not open or a record
  // or value cannot be read. The tag on NAME is used once (rebuilt when stale) and must
  // then hold exactly the live records, in a sound companion file.
  bool Read(Rows* rows) {
    rows->clear();
    TableHandle* h = nullptr;
    OpenTableInfo info{};
    if (DbOpenTable(1, 0, Path("C").c_str(), &h, &info) != 0) return false;
    std::vector<uint8_t> rec(h->valueRecordSize);
    uint16_t count = 1;
    int16_t rc = DbReadFirst(h, 0, &count, rec.data());
    bool ok = true;
    std::set<std::pair<std::string, uint32_t>> live;
    while (rc == 0 && count == 1) {
      std::vector<char> buf(8192);
      uint32_t size = static_cast<uint32_t>(buf.size()), got = 0;
      ok = ok && DbReadMemo(h, DbValueRecno(rec.data()), kNote,
                            rec.data() + h->fields[kNote].valueOffset, &size, buf.data(), &got,
                            0, 0) == 0;
      (*rows)[DbValueText(rec.data(), h->fields[kName])] = got ? std::string(buf.data(), got - 1) : "";
      live.insert({DbValueText(rec.data(), h->fields[kName]), DbValueRecno(rec.data())});
      rc = DbReadNext(h, 0, nullptr, DbValueRecno(rec.data()), &count, rec.data());
    }
    count = 1;
    const int16_t inTagOrder = DbReadFirst(h, 1, &count, rec.data());
    DbCloseTable(h);
    const AdxCheckReport report = AdxCheckFile(Path("C.ADX"));
    EXPECT_TRUE(report.ok()) << report.Text();
    std::set<std::pair<std::string, uint32_t>> tagged;
    if (!report.tags.empty())
      for (const AdxCheckPair& p : report.tags[0].pairs)
        tagged.insert({p.key.substr(1, p.key.find('\0', 1) - 1), p.recno});
    // Emptied indexes (a compaction or password change) have no tag until it is made
    // again; a tag that is there holds the live records.
    if (inTagOrder != DB_NO_TAG) {
      EXPECT_EQ(tagged, live);
    }
    return ok && rc == 0 && (inTagOrder == 0 || inTagOrder == DB_NO_TAG);
  }
  // Runs the scenario once without a crash to count its file changes, then once killed at
  // every one of them.
  void Run(const Scenario& s) {
    Restore();
    Rows before;
    ASSERT_TRUE(Read(&before));
    const uint32_t changes = RunCrashChild(Path("C"), 0, nullptr, s.action).changes;
    ASSERT_GT(changes, 0u) << s.name;
    for (uint32_t n = 1; n <= changes + 1; ++n) {
      Restore();
      const CrashOutcome child = RunCrashChild(Path("C"), n, nullptr, s.action);
      ASSERT_TRUE(child.status == kDosCrashExit || child.status == 0) << s.name << " at " << n;
      Rows after;
      ASSERT_TRUE(Read(&after)) << s.name << ": table unreadable after a kill at change " << n;
      EXPECT_TRUE(s.sound(before, after, child.status == 0 ? -1 : child.acks))
          << s.name << ": killed at change " << n << " of " << changes << " after " << child.acks
          << " acknowledged steps";
      EXPECT_FALSE(fs::exists(Path("C.RPL"))) << s.name << " at " << n;
      EXPECT_FALSE(fs::exists(Path("C.OYZ"))) << s.name << " at " << n;
    }
  }

  std::string pristine_;
};

TEST_F(CrashTest, AppendKeepsEveryAcknowledgedRecord) {
  Run({"append",
       [](TableHandle* h, const std::function<void()>& ack) {
         for (int i = 1; i <= 3; ++i) {
           Append(h, "new" + std::to_string(i), std::string(100 * i, 'n'));
           ack();
         }
       },
       [](const Rows& before, const Rows& after, int acks) {
         // The old rows, then the new ones in order: all acknowledged ones, perhaps the
         // one under way (its memo value may still be missing).
         const int done = acks < 0 ? 3 : acks;
         for (const auto& [name, note] : before)
           if (after.count(name) == 0 || after.at(name) != note) return false;
         const size_t extra = after.size() - before.size();
         if (extra < static_cast<size_t>(done) || extra > static_cast<size_t>(done) + 1 || extra > 3)
           return false;
         for (size_t i = 1; i <= extra; ++i) {
           const auto it = after.find("new" + std::to_string(i));
           if (it == after.end()) return false;
           const bool complete = it->second == std::string(100 * i, 'n');
           if (!complete && (i <= static_cast<size_t>(done) || !it->second.empty())) return false;
         }
         return true;
       }});
}

TEST_F(CrashTest, ModifyLeavesTheOldOrTheNewRecord) {
  Run({"modify",
       [](TableHandle* h, const std::function<void()>& ack) {
         std::vector<uint8_t> rec(h->valueRecordSize);
         uint32_t three = 3;
         uint16_t count = 1;
         if (DbReadRecord(h, &count, &three, rec.data(), 0) != 0) return;
         DbSetValueText(rec.data(), h->fields[kName], "changed");
         if (DbModifyRecord(h, rec.data()) == 0) ack();
       },
       [](const Rows& before, const Rows& after, int acks) {
         Rows changed = before;
         changed["changed"] = changed["r3"];
         changed.erase("r3");
         return acks == 0 ? (after == before || after == changed) : after == changed;
       }});
}

TEST_F(CrashTest, CompactionLeavesTheOldOrTheNewTableWithTheSameRows) {
  Run({"compact",
       [](TableHandle* h, const std::function<void()>& ack) {
         if (DbCompactTable(h) == 0) ack();
       },
       [this](const Rows& before, const Rows& after, int) {
         if (after != before) return false;
         // Old (6 records, 2 of them deleted) or new (4 records).
         const std::vector<uint8_t> dbf = Bytes(Path("C.dbf"));
         const uint32_t count = dbf[4] | dbf[5] << 8;
         return count == 6 || count == 4;
       }});
}

TEST_F(CrashTest, APasswordChangeLeavesTheTableUnderTheOldOrTheNewKey) {
  g_typed = "key";  // asked only once the table is protected
  Run({"protect",
       [](TableHandle* h, const std::function<void()>& ack) {
         uint8_t pw[17];
         EncodePassword("KEY", pw);
         if (DbSetPassword(h, 2, reinterpret_cast<const char*>(pw), 0, 0) == 0) ack();
       },
       [this](const Rows& before, const Rows& after, int acks) {
         const bool keyed = Bytes(Path("C.dbf"))[15] == 'L';
         return (acks == 0 || keyed) && after == before;
       }});
}

TEST_F(CrashTest, ARestructureLeavesTheOldOrTheNewTable) {
  Run({"restructure",
       [](TableHandle* h, const std::function<void()>& ack) {
         FieldDesc narrower = Field("NAME", DB_FT_TEXT, 4);
         narrower.fieldNo = kName;
         if (DbAlterTable(&h, 1, &narrower) == 0) ack();
       },
       [this](const Rows& before, const Rows& after, int acks) {
         // Every name fits the narrower field: the rows are the same either way.
         const std::vector<uint8_t> dbf = Bytes(Path("C.dbf"));
         const uint16_t recordLength = static_cast<uint16_t>(dbf[10] | dbf[11] << 8);
         // Finished, the tag on NAME was carried over (Read has checked its keys); killed,
         // it is there and valid, or gone with the reset indexes.
         const AdxCheckReport report = AdxCheckFile(Path("C.ADX"));
         const bool carried = report.ok() && report.tags.size() == 1 &&
                              report.tags[0].field == kName && report.tags[0].pairs.size() == 4;
         return after == before && (acks == 0 || recordLength == 1 + 4 + 10) &&
                (acks != -1 || carried);
       }});
}

}  // namespace
