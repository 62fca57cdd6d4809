// Index tags through the public table interface: INDEX on a field and on an expression,
// searches and reads in tag order, key maintenance of inserts, modifies and deletes, the
// tag directory across a reopen, dropping, stale tags rebuilt, and the tree-change mark.
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <random>
#include <set>

#include "adxcheck.h"
#include "core/dos.h"
#include "engine/table.h"
#include "fixture.h"
#include "index/tags.h"
#include "talwexpr.h"
#include "win/profile.h"

namespace {

// Drives index tags through the table calls and compares the answers with record numbers worked
// out by hand or kept in a model. The fixture makes table T with two text fields and a number; Key
// compiles formulas into a key set, DbIndex turns that into a tag, and Search and ReadAll give
// back the record numbers in tag order. Records are numbered from 1 in the order of insertion,
// which the expected lists rely on. Several tests close and reopen h_ or read the companion file
// directly, to see what was really stored.
class TagTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    h_ = Create("T", 1, {Field("NAME", DB_FT_TEXT, 10), Field("AMOUNT", DB_FT_NUMBER, 8, 2), Field("NOTE", DB_FT_TEXT, 6)});
    ASSERT_NE(h_, nullptr);
  }
  void TearDown() override {
    // The key sets belong to the fixture and are freed here, so tests can pass Key's result
    // straight to DbIndex. The table is closed before LayerTest's own teardown runs.
    for (ExprSet* s : sets_) EXPRDELS(s);
    if (h_) DbCloseTable(h_);
    LayerTest::TearDown();
  }
  // A key expression set of the formulas, ascending.
  ExprSet* Key(std::vector<const char*> formulas) {
    ExprSet* set = nullptr;
    EXPECT_EQ(EXPRCREATES(&set), 0);
    for (const char* f : formulas) {
      uint8_t code[256];
      // length goes in as the size of the buffer and comes back as the length of the code, so it
      // has to start afresh for each formula.
      uint16_t length = sizeof code, parsed = 0;
      EXPECT_EQ(EXPRPARSE(f, &length, code, ResolveField, nullptr, &parsed, reinterpret_cast<ExprContext>(h_)), 0) << f;
      int16_t type = 0, size = 0;
      EXPECT_EQ(EXPRTYPE(code, &type, &size), 0);
      EXPECT_EQ(EXPRADDS(code, length, type, static_cast<uint16_t>(size), 1, &set), 0);
    }
    sets_.push_back(set);
    return set;
  }
  // The insert puts the new record's number into the value record, from where it is read back.
  // NOTE gets the same "n" in each record, so a tag on NOTE holds nothing but duplicates.
  uint32_t Insert(const char* name, double amount) {
    std::vector<uint8_t> rec(h_->valueRecordSize);
    DbSetValueText(rec.data(), h_->fields[0], name);
    DbSetValueNumber(rec.data(), h_->fields[1], amount);
    DbSetValueText(rec.data(), h_->fields[2], "n");
    EXPECT_EQ(DbInsertRecord(h_, rec.data()), 0);
    return DbValueRecno(rec.data());
  }
  // The number stored in the value record selects the record to change. The other fields are
  // written too, so NOTE is set again. A failure here is fatal only to this helper; a caller that
  // must stop wraps it in ASSERT_NO_FATAL_FAILURE.
  void Modify(uint32_t recno, const char* name, double amount) {
    std::vector<uint8_t> rec(h_->valueRecordSize);
    DbSetValueRecno(rec.data(), recno);
    DbSetValueText(rec.data(), h_->fields[0], name);
    DbSetValueNumber(rec.data(), h_->fields[1], amount);
    DbSetValueText(rec.data(), h_->fields[2], "n");
    ASSERT_EQ(DbModifyRecord(h_, rec.data()), 0);
  }
  // A text key in the tag's form: status byte, text, NUL.
  static std::string TextKey(const char* text) { return std::string(1, '\0') + text + std::string(1, '\0'); }
  // The record numbers a search answers.
  std::vector<uint32_t> Search(uint16_t tag, const std::string& key, int16_t kind, uint16_t count = 100) {
    // kind selects the comparison with the key: 0 equal, 1 greater, 2 greater or equal, 3 less, 4
    // less or equal. count goes in as the room in the buffer and comes back as the number of
    // records found.
    std::vector<uint8_t> out(static_cast<size_t>(count) * h_->valueRecordSize);
    int16_t rc = DbSearch(h_, tag, key.data(), kind, &count, out.data());
    EXPECT_EQ(rc, 0) << DbResultText(rc);
    return Recnos(out, count);
  }
  std::vector<uint32_t> Recnos(const std::vector<uint8_t>& out, uint16_t count) {
    std::vector<uint32_t> r;
    // Value records lie back to back, valueRecordSize bytes apart.
    for (uint16_t i = 0; i < count; ++i) r.push_back(DbValueRecno(out.data() + i * h_->valueRecordSize));
    return r;
  }
  // Reads seven records at a time, so that longer tables also exercise DbReadNext. Each call
  // continues from the key and number of the last record received; the number is what tells
  // records with equal keys apart. A count of zero ends the loop.
  std::vector<uint32_t> ReadAll(uint16_t tag) {
    std::vector<uint32_t> all;
    std::vector<uint8_t> out(7u * h_->valueRecordSize);
    uint16_t count = 7;
    EXPECT_EQ(DbReadFirst(h_, tag, &count, out.data()), 0);
    while (count > 0) {
      std::vector<uint32_t> got = Recnos(out, count);
      all.insert(all.end(), got.begin(), got.end());
      const uint8_t* last = out.data() + (count - 1u) * h_->valueRecordSize;
      // The key is copied out before the next read overwrites the buffer that last points into.
      std::string key = KeyOf(tag, last);
      count = 7;
      EXPECT_EQ(DbReadNext(h_, tag, key.data(), DbValueRecno(last), &count, out.data()), 0);
    }
    return all;
  }
  // The tag key of a value record, for the one-field tag on NAME (tag 1).
  std::string KeyOf(uint16_t, const uint8_t* rec) {
    const FieldDesc& f = h_->fields[0];
    // The value record already holds the field as a status byte and NUL-terminated text, so the
    // key is a copy of it: "fig" becomes 0, f, i, g, 0, the same bytes TextKey makes.
    return std::string(1, static_cast<char>(rec[f.valueOffset])) +
           reinterpret_cast<const char*>(rec + f.valueOffset + 1) + std::string(1, '\0');
  }

  TableHandle* h_ = nullptr;
  std::vector<ExprSet*> sets_;
};

TEST_F(TagTest, FieldTagIsBuiltFoundAgainAndKeptByWrites) {
  const char* names[] = {"pear", "apple", "fig", "apple", "kiwi", "apple", "date"};
  for (const char* n : names) Insert(n, 1);
  uint16_t tag = 0, again = 0;
  ASSERT_EQ(DbIndex(h_, 0, Key({"NAME"}), 1, 0, &tag), 0);
  EXPECT_EQ(tag, 1);
  ASSERT_EQ(DbIndex(h_, 0, Key({"NAME"}), 1, 0, &again), 0);
  EXPECT_EQ(again, tag) << "the same key finds the same tag";

  // Records with equal keys come in order of their numbers.
  EXPECT_EQ(Search(tag, TextKey("apple"), 0), (std::vector<uint32_t>{2, 4, 6}));
  EXPECT_EQ(Search(tag, TextKey("APPLE"), 0), (std::vector<uint32_t>{2, 4, 6})) << "text keys ignore case";
  EXPECT_EQ(Search(tag, TextKey("b"), 0), std::vector<uint32_t>{});
  // Sorted, the table reads apple 2, 4, 6, date 7, fig 3, kiwi 5, pear 1. The four searches around
  // "fig" cut this list just before or just after record 3.
  EXPECT_EQ(Search(tag, TextKey("fig"), 3), (std::vector<uint32_t>{2, 4, 6, 7}));
  EXPECT_EQ(Search(tag, TextKey("fig"), 4), (std::vector<uint32_t>{2, 4, 6, 7, 3}));
  EXPECT_EQ(Search(tag, TextKey("fig"), 1), (std::vector<uint32_t>{5, 1}));
  EXPECT_EQ(Search(tag, TextKey("fig"), 2), (std::vector<uint32_t>{3, 5, 1}));
  EXPECT_EQ(ReadAll(tag), (std::vector<uint32_t>{2, 4, 6, 7, 3, 5, 1}));

  // Appends, a modify that moves a key and a delete.
  Insert("banana", 1);  // 8
  Modify(1, "aaa", 2);
  ASSERT_EQ(DbDeleteRecord(h_, 1, std::vector<uint32_t>{4}.data()), 0);
  // Record 1 moved from the end to the front as "aaa", 4 is gone and the new 8 stands between
  // apple and date.
  EXPECT_EQ(ReadAll(tag), (std::vector<uint32_t>{1, 2, 6, 8, 7, 3, 5}));

  // The directory keeps the tag for the next open.
  DbCloseTable(h_);
  h_ = Open("T");
  ASSERT_NE(h_, nullptr);
  EXPECT_EQ(ReadAll(1), (std::vector<uint32_t>{1, 2, 6, 8, 7, 3, 5}));
  // Filled with 9 so that the zeros expected below must have been written by the call.
  std::vector<uint8_t> kinds(3, 9);
  ASSERT_EQ(DbGetIndexes(h_, kinds.data()), 0);
  EXPECT_EQ(kinds, (std::vector<uint8_t>{1, 0, 0}));
}

TEST_F(TagTest, SearchNextContinuesAfterTheLastRecordReturned) {
  // Even i gives an odd record number, so "even" is held by the 125 records 1, 3, ... 249.
  for (int i = 0; i < 250; ++i) Insert(i % 2 ? "odd" : "even", i);
  uint16_t tag = 0;
  ASSERT_EQ(DbIndex(h_, 0, Key({"NAME"}), 1, 0, &tag), 0);
  const std::string key = TextKey("even");
  uint16_t count = 500;
  std::vector<uint8_t> out(500u * h_->valueRecordSize);
  ASSERT_EQ(DbSearch(h_, tag, key.data(), 0, &count, out.data()), 0);
  EXPECT_EQ(count, 100) << "at most 100 records a call";
  std::vector<uint32_t> all = Recnos(out, count);
  // The first call ends at record 199. The next one returns the other 25 and the new record 251,
  // and each later one just the record inserted before it. As every round adds a match, count does
  // not reach zero; the limit of five calls ends the loop.
  for (int calls = 0; count > 0 && calls < 5; ++calls) {
    const uint32_t last = DbValueRecno(out.data() + (count - 1u) * h_->valueRecordSize);
    // A write between two calls moves entries; the continuation stays exact.
    Insert("even", 1);
    count = 100;
    // The key is passed twice: once as the value searched for, once as the key of the last record
    // returned. In a search for equality the two are the same.
    ASSERT_EQ(DbSearchNext(h_, tag, key.data(), key.data(), last, 0, &count, out.data()), 0);
    std::vector<uint32_t> got = Recnos(out, count);
    all.insert(all.end(), got.begin(), got.end());
  }
  std::vector<uint32_t> want;
  for (uint32_t r = 1; r <= 250; r += 2) want.push_back(r);
  for (uint32_t r = 251; r <= 255; ++r) want.push_back(r);
  EXPECT_EQ(all, want);
}

TEST_F(TagTest, ExpressionTagOrdersByItsEntries) {
  Insert("b", 2);
  Insert("a", 5);
  Insert("b", 1);
  Insert("a", 3);
  uint16_t tag = 0;
  ASSERT_EQ(DbIndex(h_, 0, Key({"NAME", "AMOUNT"}), 1, 0, &tag), 0);
  std::vector<uint32_t> all;
  std::vector<uint8_t> out(10u * h_->valueRecordSize);
  uint16_t count = 10;
  ASSERT_EQ(DbReadFirst(h_, tag, &count, out.data()), 0);
  // NAME decides first and AMOUNT among equal names: a 3, a 5, b 1, b 2.
  EXPECT_EQ(Recnos(out, count), (std::vector<uint32_t>{4, 2, 3, 1}));
  count = 10;
  ASSERT_EQ(DbReadLast(h_, tag, &count, out.data()), 0);
  // DbReadLast starts at the end of the tag and returns the records in descending order.
  EXPECT_EQ(Recnos(out, count), (std::vector<uint32_t>{1, 3, 2, 4}));
  // A stored key: per entry a status byte and the entry's slot (text 11, number 8).
  std::string key(1 + 11 + 1 + 8, '\0');
  // The key has 21 bytes: status at 0, text at 1 to 11, the second status at 12 and the double at
  // 13 to 20. Zeros fill the rest of the text slot.
  key[1] = 'a';
  const double three = 3;
  std::memcpy(&key[13], &three, 8);
  EXPECT_EQ(Search(tag, key, 0), std::vector<uint32_t>{4});
  // The expression is stored in the companion and read back (and checked) at the next open.
  DbCloseTable(h_);
  h_ = Open("T");
  ASSERT_NE(h_, nullptr);
  EXPECT_EQ(Search(1, key, 0), std::vector<uint32_t>{4});
  uint16_t same = 0;
  // Building the same key again finds tag 1, so the expression read back from the companion
  // matches a freshly parsed one.
  ASSERT_EQ(DbIndex(h_, 0, Key({"NAME", "AMOUNT"}), 1, 0, &same), 0);
  EXPECT_EQ(same, 1);
}

TEST_F(TagTest, DroppedAndResetTagsAreRebuiltOnUse) {
  for (const char* n : {"c", "a", "b"}) Insert(n, 1);
  uint16_t byName = 0, byNote = 0;
  ASSERT_EQ(DbIndex(h_, 0, Key({"NAME"}), 1, 0, &byName), 0);
  // Kind 3 makes a temporary tag, where the other tags here use 1 for a permanent one. The
  // difference shows on deletion: the temporary tag disappears, the permanent one is only reset.
  ASSERT_EQ(DbIndex(h_, 0, Key({"NOTE"}), 3, 0, &byNote), 0);
  EXPECT_EQ(byNote, 2);
  ASSERT_EQ(DbDeleteIndex(h_, byNote), 0);
  std::vector<uint8_t> kinds(3, 9);
  ASSERT_EQ(DbGetIndexes(h_, kinds.data()), 0);
  EXPECT_EQ(kinds, (std::vector<uint8_t>{1, 0, 0}));
  uint16_t count = 5;
  std::vector<uint8_t> out(5u * h_->valueRecordSize);
  EXPECT_EQ(DbReadFirst(h_, byNote, &count, out.data()), DB_NO_TAG) << "a dropped temporary tag is gone";

  // Resetting every index leaves the permanent tag to be rebuilt at its next read.
  ASSERT_EQ(DbDeleteIndex(h_, 0), 0);
  Insert("aa", 1);
  // Record 4, "aa", was inserted while the tag was reset, so finding it between a and b shows that
  // the rebuild read the records.
  EXPECT_EQ(ReadAll(byName), (std::vector<uint32_t>{2, 4, 3, 1}));

  // A tree change cut off half-way leaves the mark: the next open resets and rebuilds.
  DbfTable* t = AsDbf(h_);
  ASSERT_EQ(AdxMarkTreeChange(t, true), 0);
  DbCloseTable(h_);
  h_ = Open("T");
  ASSERT_NE(h_, nullptr);
  // The file is read before any tag is used, so it is the open itself that cleared the mark.
  const std::vector<uint8_t> adx = Bytes(Path("T.ADX"));
  EXPECT_EQ(adx.at(kAdxOffTreeMark), 0);
  EXPECT_EQ(ReadAll(1), (std::vector<uint32_t>{2, 4, 3, 1}));
}

TEST_F(TagTest, CompactionAndAPasswordChangeRenumberTheTagsKeys) {
  for (const char* n : {"pear", "apple", "fig", "kiwi"}) Insert(n, 1);
  uint16_t tag = 0;
  ASSERT_EQ(DbIndex(h_, 0, Key({"NAME"}), 1, 0, &tag), 0);
  ASSERT_EQ(DbDeleteRecord(h_, 1, std::vector<uint32_t>{2}.data()), 0);
  ASSERT_EQ(DbCompactTable(h_), 0);
  // pear 1, fig 2, kiwi 3: the tag follows the new numbers.
  EXPECT_EQ(ReadAll(tag), (std::vector<uint32_t>{2, 3, 1}));
  // Compaction closed the gap left by record 2, which moved kiwi from 4 to 3. A tag still holding
  // the old numbers would answer 4.
  EXPECT_EQ(Search(tag, TextKey("kiwi"), 0), (std::vector<uint32_t>{3}));
  Insert("banana", 1);
  ASSERT_EQ(DbDeleteRecord(h_, 1, std::vector<uint32_t>{1}.data()), 0);
  uint8_t pw[17] = {4, 0x11, 0x1F, 0x03, 0x09};  // a stored password
  // Setting the password also removes deleted records: with pear gone, the three left are numbered
  // from 1 again and the tag has to follow.
  ASSERT_EQ(DbSetPassword(h_, 2, reinterpret_cast<const char*>(pw), 0, 0), 0);
  // fig 1, kiwi 2, banana 3.
  EXPECT_EQ(ReadAll(tag), (std::vector<uint32_t>{3, 1, 2}));
}

TEST_F(TagTest, RandomWritesKeepEveryTreeSoundAndEqualToTheRecords) {
  uint16_t byName = 0, byBoth = 0;
  ASSERT_EQ(DbIndex(h_, 0, Key({"NAME"}), 1, 0, &byName), 0);
  ASSERT_EQ(DbIndex(h_, 0, Key({"NAME", "AMOUNT"}), 1, 0, &byBoth), 0);
  std::map<uint32_t, std::string> live;  // the model: record -> name
  // The fixed seed makes each run perform the same writes. Only 20 different names are drawn, so
  // duplicates keep arising among the random ones too.
  std::mt19937 rng(11);
  auto name = [&] { return std::string(1, static_cast<char>('a' + rng() % 20)) + "x"; };
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    // Checks the companion as it stands in the file, while the table is still open: the tree
    // structure first, then its entries against the model.
    const AdxCheckReport r = AdxCheckFile(Path("T.ADX"));
    ASSERT_TRUE(r.ok()) << r.Text();
    ASSERT_EQ(r.tags.size(), 2u);
    std::set<std::pair<std::string, uint32_t>> want, got;
    for (auto& [recno, n] : live) want.insert({n, recno});
    // The name sits between the status byte and the first NUL after it: for "same" the NUL is at
    // 5, so four characters are taken from position 1. The second tag is compared by its number of
    // entries only.
    for (const AdxCheckPair& p : r.Tag(r.tags[0].slot)->pairs) got.insert({p.key.substr(1, p.key.find('\0', 1) - 1), p.recno});
    EXPECT_EQ(got, want);
    EXPECT_EQ(r.tags[1].pairs.size(), live.size());
  };
  // A key held by thousands of records continues over leaves.
  for (int i = 0; i < 2500; ++i) live[Insert("same", i)] = "same";
  ASSERT_NO_FATAL_FAILURE(check("after the duplicates"));
  for (int op = 0; op < 3000; ++op) {
    const uint32_t pick = rng() % 100;
    // Picks a live record by drawing a number up to the highest one and taking the first live
    // record from there on. With 5 and 9 live, a draw of 6 selects 9. rbegin needs a non-empty
    // map, which the branch below ensures by inserting whenever fewer than ten records are left.
    auto it = live.lower_bound(static_cast<uint32_t>(rng() % (live.rbegin()->first + 1)));
    if (it == live.end()) it = live.begin();
    // About half of the operations insert, 30 in 100 modify and 20 in 100 delete.
    if (pick < 50 || live.size() < 10) {
      const std::string n = name();
      live[Insert(n.c_str(), rng() % 50)] = n;
    } else if (pick < 80) {
      const std::string n = name();
      ASSERT_NO_FATAL_FAILURE(Modify(it->first, n.c_str(), rng() % 50));
      it->second = n;
    } else {
      // The delete reads the number through a pointer into the map node, so the node is erased
      // only afterwards.
      ASSERT_EQ(DbDeleteRecord(h_, 1, &it->first), 0);
      live.erase(it);
    }
    if (op % 1000 == 999) {
      ASSERT_NO_FATAL_FAILURE(check("after random writes"));
    }
  }
  // A search walks the same records as the model, and a reopen finds both tags again.
  std::vector<uint32_t> same;
  // The map runs in order of record number, which is also the order of equal keys in the tag, so
  // the two lists can be compared directly. The comparison needs at least 100 records still named
  // "same".
  for (auto& [recno, n] : live)
    if (n == "same") same.push_back(recno);
  uint16_t count = 100;
  std::vector<uint8_t> out(100u * h_->valueRecordSize);
  const std::string key = TextKey("same");
  ASSERT_EQ(DbSearch(h_, byName, key.data(), 0, &count, out.data()), 0);
  EXPECT_EQ(Recnos(out, count), std::vector<uint32_t>(same.begin(), same.begin() + 100));
  DbCloseTable(h_);
  h_ = Open("T");
  ASSERT_NE(h_, nullptr);
  ASSERT_NO_FATAL_FAILURE(check("after a reopen"));
  EXPECT_EQ(ReadAll(byName).size(), live.size());
}

TEST_F(TagTest, RecordsChangedBehindTheEngineDropTheOtherTagsAtTheNextBuild) {
  for (const char* n : {"b", "c", "a"}) Insert(n, 1);
  uint16_t byName = 0, byAmount = 0;
  ASSERT_EQ(DbIndex(h_, 0, Key({"NAME"}), 1, 0, &byName), 0);
  Modify(3, "d", 1);  // our own writes keep the table checksum
  ASSERT_EQ(DbIndex(h_, 0, Key({"AMOUNT"}), 1, 0, &byAmount), 0);
  EXPECT_EQ(ReadAll(byName), (std::vector<uint32_t>{1, 2, 3}));
  // Another program writes "a" into record 1's name: the next build's checksum differs.
  const uint32_t header = 32u * 3 + 33;
  {
    // The stream lives in a block of its own, so the byte is flushed and the file closed before
    // the next build.
    std::fstream f(Path("T.dbf"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(header + 1);
    f.put('a');
  }
  uint16_t byNote = 0;
  ASSERT_EQ(DbIndex(h_, 0, Key({"NOTE"}), 1, 0, &byNote), 0);
  // This order is the same with "b" or "a" in record 1, so it proves nothing about a rebuild; the
  // two searches below do.
  EXPECT_EQ(ReadAll(byName), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(Search(byName, TextKey("a"), 0), std::vector<uint32_t>{1}) << "the tag was rebuilt from the records";
  EXPECT_EQ(Search(byName, TextKey("b"), 0), std::vector<uint32_t>{});
  EXPECT_TRUE(AdxCheckFile(Path("T.ADX")).ok());
}

TEST_F(TagTest, ASharedReaderWaitsWhileAnotherHandleHoldsTheTableForAWrite) {
  // The fixture's handle was opened before the login, so the table is closed and opened again
  // under the shared mode.
  DbCloseTable(h_);
  const int force = 1;
  uint32_t login = 0;
  ASSERT_EQ(DbLogin(1, "4", nullptr, &force, 0, &login), 0);
  h_ = Open("T");
  ASSERT_NE(h_, nullptr);
  for (const char* n : {"b", "a"}) Insert(n, 1);
  uint16_t tag = 0;
  ASSERT_EQ(DbIndex(h_, 0, Key({"NAME"}), 1, 0, &tag), 0);
  EXPECT_EQ(Search(tag, TextKey("a"), 0), std::vector<uint32_t>{2});
  // Another program writing to the table holds the table region, which covers the tags'
  // lock bytes: the reader is refused until it is released.
  int16_t other = -1;
  ASSERT_EQ(DosOpenFile(Path("T.dbf").c_str(), DOS_READWRITE | DOS_DENY_NONE, &other), 0);
  ASSERT_EQ(DosLockRegion(other, kTagLockBase, 8192), 0);
  // A short timeout makes the refused search give up with DB_CANCELLED instead of waiting for a
  // lock that this same thread holds.
  DbLockTimeout = 5;
  uint16_t count = 5;
  std::vector<uint8_t> out(5u * h_->valueRecordSize);
  const std::string key = TextKey("a");
  EXPECT_EQ(DbSearch(h_, tag, key.data(), 0, &count, out.data()), DB_CANCELLED);
  ASSERT_EQ(DosUnlockRegion(other, kTagLockBase, 8192), 0);
  DosCloseFile(other);
  EXPECT_EQ(Search(tag, TextKey("a"), 0), std::vector<uint32_t>{2});
  // A writer killed half-way left the tree-change mark: the next reader has the indexes
  // reset and the tag rebuilt.
  ASSERT_EQ(AdxMarkTreeChange(AsDbf(h_), true), 0);
  EXPECT_EQ(Search(tag, TextKey("a"), 0), std::vector<uint32_t>{2});
  EXPECT_EQ(Bytes(Path("T.ADX")).at(kAdxOffTreeMark), 0);
}

TEST_F(TagTest, RelativeReadsMoveThroughTheTagAndStopAtItsEnds) {
  // Records 1..6 hold f, b, d, a, e, c: in tag order a(4) b(2) c(6) d(3) e(5) f(1).
  for (const char* n : {"f", "b", "d", "a", "e", "c"}) Insert(n, 1);
  uint16_t tag = 0;
  ASSERT_EQ(DbIndex(h_, 0, Key({"NAME"}), 1, 0, &tag), 0);
  // offset goes in as the wanted move and comes back as the move made, cut off at the ends of the
  // tag: from c, -10 becomes -2 and 100 becomes 3. Up to three rows are then read from the entry
  // reached. "bb" is not in the tag; one step from its place between b and c lands on c.
  struct Case {
    const char* from;  // null: from the first entry
    uint32_t recno;
    int32_t offset, moved;
    std::vector<uint32_t> rows;
  } cases[] = {
      {"c", 6, 2, 2, {5, 1}},        {"c", 6, -10, -2, {4, 2, 6}},  {"c", 6, 100, 3, {1}},
      {nullptr, 0, 1, 1, {2, 6, 3}}, {"bb", 7, 1, 1, {6, 3, 5}},    {"d", 3, 0, 0, {3, 5, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from ? c.from : "first") + " " + std::to_string(c.offset));
    const std::string key = c.from ? TextKey(c.from) : "";
    int32_t offset = c.offset;
    uint16_t count = 3;
    std::vector<uint8_t> out(3u * h_->valueRecordSize);
    // Key and record number are both null when the read starts from the first entry.
    ASSERT_EQ(DbRelativeRead(h_, tag, c.from ? key.data() : nullptr, c.from ? &c.recno : nullptr, &offset, &count,
                             out.data()),
              0);
    EXPECT_EQ(offset, c.moved);
    EXPECT_EQ(Recnos(out, count), c.rows);
  }
}

TEST_F(TagTest, TheCharacterSetOptionAndTheExternalListLiveInTheCompanion) {
  for (const char* n : {"b", "a"}) Insert(n, 1);
  uint16_t tag = 0;
  ASSERT_EQ(DbIndex(h_, 0, Key({"NAME"}), 1, 0, &tag), 0);
  uint16_t value = 9;
  ASSERT_EQ(DbGetTableOptions(h_, 1, &value), 0);
  EXPECT_EQ(value, 0) << "a new table keeps its text in the Windows character set";
  // Option 2 is refused as an argument.
  EXPECT_EQ(DbSetTableOptions(h_, 2, 1, 0), DB_BAD_ARG);
  // Converting from now on: text keys compare differently, so the tags are rebuilt.
  ASSERT_EQ(DbSetTableOptions(h_, 1, 1, 0), 0);
  ASSERT_EQ(DbGetTableOptions(h_, 1, &value), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(ReadAll(tag), (std::vector<uint32_t>{2, 1}));
  DbCloseTable(h_);
  h_ = Open("T");
  ASSERT_NE(h_, nullptr);
  ASSERT_EQ(DbGetTableOptions(h_, 1, &value), 0);
  EXPECT_EQ(value, 1) << "the option is kept by the companion";

  // The external .MDX list: a name that cannot be opened, or leads out of the table's
  // directory, is not kept.
  uint16_t size = 0, needed = 0;
  // With no buffer and size 0 the call only tells the room needed. An empty list needs one byte,
  // its closing NUL.
  ASSERT_EQ(DbGetExtIdx(h_, &size, &needed, nullptr), 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(needed, 1);
  // Each name ends in a NUL and an empty name ends the list; the literal's own NUL supplies that
  // one.
  const char list[] = "../../etc/OTHER.MDX\0MISSING.MDX\0";
  ASSERT_EQ(DbSetExtIdx(h_, list), 0);
  char buffer[64];
  size = sizeof buffer;
  ASSERT_EQ(DbGetExtIdx(h_, &size, &needed, buffer), 0);
  // Setting the list succeeded, yet neither name was kept: the needed size is again that of an
  // empty list.
  EXPECT_EQ(needed, 1);
  EXPECT_EQ(buffer[0], 0);
}

TEST_F(TagTest, AnotherLanguageSettingHasTheTagsRebuiltAtTheNextOpen) {
  for (const char* n : {"b", "a"}) Insert(n, 1);
  uint16_t tag = 0;
  ASSERT_EQ(DbIndex(h_, 0, Key({"NAME"}), 1, 0, &tag), 0);
  DbCloseTable(h_);
  const AdxCheckReport before = AdxCheckFile(Path("T.ADX"));
  ASSERT_EQ(before.tags.size(), 1u);
  // The setting changes while the table is closed, so the next open meets tags built under another
  // language.
  ASSERT_TRUE(WriteProfileString("intl", "sLanguage", "deu"));
  h_ = Open("T");
  ASSERT_NE(h_, nullptr);
  // Read before the tag is used, as the first read would build it again.
  EXPECT_TRUE(AdxCheckFile(Path("T.ADX")).tags.empty()) << "the indexes were reset";
  EXPECT_EQ(ReadAll(tag), (std::vector<uint32_t>{2, 1})) << "and the tag is rebuilt on use";
  const AdxCheckReport after = AdxCheckFile(Path("T.ADX"));
  ASSERT_EQ(after.tags.size(), 1u);
  // The tag keeps its number, so the higher serial is what tells the new tree from the old one.
  EXPECT_GT(after.tags[0].serial, before.tags[0].serial);
}

TEST_F(TagTest, KeyListsGiveTheDistinctKeysOrTheLastPartsUnderAPrefix) {
  for (auto [n, a] : std::vector<std::pair<const char*, double>>{{"a", 2}, {"b", 5}, {"a", 1}, {"a", 2}, {"c", 1}})
    Insert(n, a);
  uint16_t byName = 0, byBoth = 0;
  ASSERT_EQ(DbIndex(h_, 0, Key({"NAME"}), 1, 0, &byName), 0);
  ASSERT_EQ(DbIndex(h_, 0, Key({"NAME", "AMOUNT"}), 1, 0, &byBoth), 0);
  const uint16_t nameKey = 12;  // status byte and 11 bytes of text
  // Room for ten entries of the longest key used here: 12 bytes for the name, 9 for the amount.
  std::vector<uint8_t> out(10u * 21);
  uint16_t count = 2;
  ASSERT_EQ(DbList(h_, byName, nullptr, &count, out.data()), 0);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(out.data() + 1), "a");
  EXPECT_STREQ(reinterpret_cast<const char*>(out.data() + nameKey + 1), "b");
  // The last key returned is copied, because the next call writes into the same buffer and still
  // needs it to continue from.
  const std::vector<uint8_t> b(out.begin() + nameKey, out.begin() + 2 * nameKey);
  count = 10;
  ASSERT_EQ(DbListNext(h_, byName, nullptr, b.data(), &count, out.data()), 0);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(out.data() + 1), "c");

  // Under the prefix "a" the amounts 1 and 2, each once: flag byte and double.
  std::string prefix(21, '\0');
  // Only the text part is filled in, yet the prefix has the full length of 21 bytes. The records
  // hold "a" with 2, 1 and 2, and the list gives 1 and 2.
  prefix[1] = 'a';
  count = 10;
  ASSERT_EQ(DbList(h_, byBoth, prefix.data(), &count, out.data()), 0);
  ASSERT_EQ(count, 2);
  double amount = 0;
  std::memcpy(&amount, out.data() + 1, 8);
  EXPECT_EQ(amount, 1);
  std::memcpy(&amount, out.data() + 9 + 1, 8);
  EXPECT_EQ(amount, 2);
  count = 10;
  // Continues after the first entry, amount 1. The output goes to offset 90, behind ten slots of 9
  // bytes, so it does not overwrite the entry passed in.
  ASSERT_EQ(DbListNext(h_, byBoth, prefix.data(), out.data(), &count, out.data() + 90), 0);
  ASSERT_EQ(count, 1);
  std::memcpy(&amount, out.data() + 90 + 1, 8);
  EXPECT_EQ(amount, 2);
}

TEST_F(TagTest, AMemoFieldCannotBeAKey) {
  TableHandle* m = Create("M", 1, {Field("NAME", DB_FT_TEXT, 10), Field("TEXT", DB_FT_MEMO)});
  ASSERT_NE(m, nullptr);
  ExprSet* set = nullptr;
  ASSERT_EQ(EXPRCREATES(&set), 0);
  // Handed to the fixture before the checks that follow, so the set is freed even if one of them
  // ends the test.
  sets_.push_back(set);
  const FieldDesc& f = m->fields[1];
  const uint16_t size = DbFieldStorageSize(&f);
  uint8_t code[10] = {25, 21, static_cast<uint8_t>(f.type), 1, 0, 0, 0, 0, 0, 0};
  std::memcpy(code + 7, &size, 2);
  // The expression is declared as text of 11 bytes although the field is a memo. DbIndex still
  // answers DB_BAD_TYPE, so the declared type alone does not get a key accepted.
  ASSERT_EQ(EXPRADDS(code, sizeof code, DB_FT_TEXT, 11, 1, &sets_.back()), 0);
  uint16_t tag = 0;
  EXPECT_EQ(DbIndex(m, 0, sets_.back(), 1, 0, &tag), DB_BAD_TYPE);
  EXPECT_TRUE(AdxCheckFile(Path("M.ADX")).tags.empty()) << "a refused key leaves no entry";
  // The fixture closes only h_, so this second table is closed here.
  DbCloseTable(m);
}

TEST_F(TagTest, PairSearchesByTextPrefix) {
  for (const char* n : {"Abc", "ac", "abd", "b", "AB"}) Insert(n, 1);
  uint16_t byName = 0, byAmount = 0;
  ASSERT_EQ(DbIndex(h_, 0, Key({"NAME"}), 1, 0, &byName), 0);
  ASSERT_EQ(DbIndex(h_, 0, Key({"AMOUNT"}), 1, 0, &byAmount), 0);
  const std::string ab = TextKey("ab");
  // A pair is the 4-byte record number followed by the 12-byte key, status byte and 11 bytes of
  // text.
  const uint16_t entry = 4 + 12;
  std::vector<uint8_t> pairs(10u * entry);
  uint16_t count = 2;
  // Kind 7 matches by prefix. Ignoring case, the tag order is AB 5, Abc 1, abd 3, ac 2, b 4, so a
  // count of 2 returns records 5 and 1.
  ASSERT_EQ(DbSearchIdx(h_, byName, ab.data(), 7, &count, pairs.data()), 0);
  ASSERT_EQ(count, 2);
  uint32_t recno = 0;
  std::memcpy(&recno, pairs.data() + entry, 4);
  // The rest after the second pair: "abd" follows; "ac" does not begin with "ab".
  const std::vector<uint8_t> last(pairs.begin() + entry + 4, pairs.begin() + 2 * entry);
  count = 10;
  ASSERT_EQ(DbSearchNextIdx(h_, byName, ab.data(), last.data(), &recno, 7, &count, pairs.data()), 0);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(pairs.data() + 5), "abd");
  // recno went in as 1, the record to continue after, and comes back as the last record returned.
  EXPECT_EQ(recno, 3u);
  count = 10;
  EXPECT_EQ(DbSearchIdx(h_, byAmount, ab.data(), 7, &count, pairs.data()), DB_BAD_ARG) << "a number tag";
  count = 10;
  std::vector<uint8_t> out(10u * h_->valueRecordSize);
  EXPECT_EQ(DbSearch(h_, byName, ab.data(), 7, &count, out.data()), DB_BAD_ARG) << "records by prefix: no";
}

}  // namespace
