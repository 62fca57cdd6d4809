// Memo files in the three layouts: headers, round trips of texts and pictures, reuse and
// relocation of blocks, the dBASE IV free chain (also when damaged), soft line breaks,
// stamps, short buffers, deletes and the victim close of the memo file's slot.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/dos.h"
#include "engine/memo.h"
#include "engine/password.h"
#include "engine/table.h"
#include "fixture.h"

namespace {

constexpr uint16_t kNote = 1, kPic = 2;

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

class MemoTest : public LayerTest, public ::testing::WithParamInterface<uint16_t> {
 protected:
  uint16_t level() const { return GetParam(); }
  std::string memoName() const { return level() == 2 ? "t.fpt" : "t.dbt"; }
  uint32_t blockSize() const { return level() == 2 ? 64 : 512; }

  TableHandle* Make() {
    return Create("t", level(), {Field("Name", DB_FT_TEXT, 10), Field("Note", DB_FT_MEMO),
                                 Field("Pic", DB_FT_PICTURE)});
  }
  uint32_t Insert(TableHandle* h) {
    std::vector<uint8_t> rec(h->valueRecordSize);
    for (uint16_t i = 0; i < h->fieldCount; ++i) DbSetValueNull(rec.data(), h->fields[i]);
    DbSetValueText(rec.data(), h->fields[0], "row");
    EXPECT_EQ(DbInsertRecord(h, rec.data()), 0);
    return DbValueRecno(rec.data());
  }
  // Writes the text (or picture bytes) and returns the block the value starts at.
  uint32_t Write(TableHandle* h, uint32_t recno, uint16_t field, const std::string& value) {
    uint8_t ref[5] = {};
    const uint32_t size = static_cast<uint32_t>(value.size()) + (field == kPic ? 0 : 1);
    int16_t rc = DbWriteMemo(h, recno, field, ref, size, value.c_str());
    EXPECT_EQ(rc, 0) << DbResultText(rc);
    uint32_t block;
    std::memcpy(&block, ref + 1, 4);
    EXPECT_EQ(ref[0], block == 0 ? 0x80 : 0);
    return block;
  }
  std::string Read(TableHandle* h, uint32_t recno, uint16_t field, uint32_t block) {
    uint8_t ref[5] = {0};
    std::memcpy(ref + 1, &block, 4);
    std::vector<char> buf(200000);
    uint32_t size = static_cast<uint32_t>(buf.size()), got = 0;
    int16_t rc = DbReadMemo(h, recno, field, ref, &size, buf.data(), &got, 0, 0);
    EXPECT_EQ(rc, 0) << DbResultText(rc);
    if (field == kPic) return std::string(buf.data(), got);
    return got ? std::string(buf.data(), got - 1) : std::string();
  }
  std::vector<uint8_t> Memo() const { return Bytes(Path(memoName())); }
  // The stored block number of a memo field in the .DBF (record recno).
  uint32_t StoredBlock(uint32_t recno, uint16_t field) {
    auto dbf = Bytes(Path("t.dbf"));
    const uint32_t header = dbf[8] | (dbf[9] << 8), record = dbf[10] | (dbf[11] << 8);
    const size_t at = header + (recno - 1) * record + 1 + 10 + (field - 1) * 10;
    return static_cast<uint32_t>(std::strtoul(std::string(dbf.begin() + at, dbf.begin() + at + 10).c_str(), nullptr, 10));
  }
  void PatchMemo(size_t at, std::vector<uint8_t> bytes) {
    std::fstream f(Path(memoName()), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

TEST_P(MemoTest, CreatedFilesHaveTheirHeaders) {
  TableHandle* h = Make();
  ASSERT_NE(h, nullptr);
  auto dbf = Bytes(Path("t.dbf"));
  EXPECT_EQ(dbf[0], (std::vector<uint8_t>{0x83, 0x8B, 0xF5}[level()]));
  EXPECT_EQ(dbf[32 + 32 + 11], 'M');
  EXPECT_EQ(dbf[32 + 32 + 16], 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&dbf[32 + 64])), "PICPC9");
  auto memo = Memo();
  if (level() == 2) {
    std::vector<uint8_t> golden(512, 0);
    golden[3] = 8;
    golden[7] = 64;
    EXPECT_EQ(memo, golden);
  } else {
    const std::vector<uint8_t> golden = {1, 0, 0, 0, 0, 0, 0, 0, 't', 0, 0, 0,
                                         0, 0, 0, 0, 0, 0, 2, 1, 0, 2, 0, 0};
    EXPECT_EQ(memo, golden);
  }
  EXPECT_EQ(DbCloseTable(h), 0);
  // A second table of the name finds the memo file in the way.
  std::remove(Path("t.dbf").c_str());
  TableHandle* again = nullptr;
  OpenTableInfo info{};
  FieldDesc memo2 = Field("Note", DB_FT_MEMO);
  EXPECT_EQ(DbCreateTable(level(), 0, Path("t").c_str(), 1, &memo2, &again, &info), DB_MEMO_EXISTS);
  EXPECT_TRUE(Bytes(Path("t.dbf")).empty());
}

TEST_P(MemoTest, TextsAndPicturesComeBackAsWritten) {
  TableHandle* h = Make();
  ASSERT_NE(h, nullptr);
  std::string words;
  for (int i = 0; i < 400; ++i) words += "word" + std::to_string(i) + (i % 17 ? " " : "\r\n");
  std::string binary;
  for (int i = 0; i < 3000; ++i) binary += static_cast<char>((i * 37) & 0xFF);
  binary += "\x8D\n\x1A";
  const std::vector<std::string> texts = {
      "x", "short", std::string(65, 'a'), std::string(66, 'b'), std::string(64, 'c') + " tail",
      "line one\r\nline two\n\n", words, std::string(40000, 'z')};
  for (const std::string& text : texts) {
    const uint32_t r = Insert(h);
    const uint32_t block = Write(h, r, kNote, text);
    EXPECT_EQ(Read(h, r, kNote, block), text) << text.substr(0, 20);
  }
  for (const std::string& data : {std::string("\x01"), binary, std::string(100000, '\xFF')}) {
    const uint32_t r = Insert(h);
    const uint32_t block = Write(h, r, kPic, data);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(StoredBlock(r, kPic), block);
    EXPECT_EQ(Read(h, r, kPic, block), data);
  }
  EXPECT_EQ(DbCloseTable(h), 0);
  // And again from the files, through a new open.
  h = Open("t");
  ASSERT_NE(h, nullptr);
  uint32_t r = 1;
  for (const std::string& text : texts) {
    EXPECT_EQ(Read(h, r, kNote, StoredBlock(r, kNote)), text);
    ++r;
  }
  EXPECT_EQ(Read(h, r + 1, kPic, StoredBlock(r + 1, kPic)), binary);
  EXPECT_EQ(DbCloseTable(h), 0);
}

TEST_P(MemoTest, ShortBufferGivesTheSizeAndTheWholeStamp) {
  TableHandle* h = Make();
  ASSERT_NE(h, nullptr);
  const std::string text = std::string(200, 'q') + " end";
  const uint32_t r = Insert(h);
  const uint32_t block = Write(h, r, kNote, text);
  DbfSetCurrent(AsDbf(h));
  std::vector<char> big(1000), small(10, '#');
  uint8_t stampBig[16], stampSmall[16];
  uint32_t length = 1000, size = 0;
  ASSERT_EQ(MemoRead(block, &length, big.data(), &size, false, stampBig), 0);
  EXPECT_EQ(length, text.size() + 1);
  EXPECT_GE(size, length);
  length = 10;
  ASSERT_EQ(MemoRead(block, &length, small.data(), &size, false, stampSmall), 0);
  EXPECT_EQ(length, 0u);
  EXPECT_GE(size, text.size() + 1);
  EXPECT_EQ(std::memcmp(stampBig, stampSmall, 16), 0);
  // The digest of the stored bytes: FoxPro stores the text as given.
  if (level() == 2) {
    uint8_t d[16] = {};
    for (unsigned char c : text) {
      uint8_t f = d[0];
      std::memmove(d, d + 1, 15);
      d[15] = static_cast<uint8_t>(f + c);
    }
    EXPECT_EQ(std::memcmp(d, stampBig, 16), 0);
  }
  // A cut text read for conversion.
  uint16_t cut = 6;
  char out[6];
  ASSERT_EQ(MemoReadText(block, &cut, out), 0);
  EXPECT_EQ(cut, 6);
  EXPECT_STREQ(out, "qqqqq");
  // A picture: the size of its data and the stamp of its head.
  const uint32_t pr = Insert(h);
  const uint32_t pb = Write(h, pr, kPic, std::string(300, 'p'));
  DbfSetCurrent(AsDbf(h));
  length = 10;
  ASSERT_EQ(MemoRead(pb, &length, small.data(), &size, true, stampSmall), 0);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(size, 300u);
  const auto memo = Memo();
  const size_t head = pb * blockSize() + (level() == 0 ? 0 : 8);
  EXPECT_EQ(std::string(memo.begin() + head, memo.begin() + head + 17), "Mardello Picture\x1A");
  EXPECT_EQ(std::memcmp(stampSmall, &memo[head + 64], 16), 0);
  EXPECT_EQ(DbCloseTable(h), 0);
}

TEST_P(MemoTest, PictureHeadOfAnotherBlockReadsAsNoPicture) {
  TableHandle* h = Make();
  ASSERT_NE(h, nullptr);
  const uint32_t r = Insert(h);
  const uint32_t block = Write(h, r, kPic, "pixels");
  const size_t head = block * blockSize() + (level() == 0 ? 0 : 8);
  PatchMemo(head + 52, {0x77, 0, 0, 0});
  uint8_t ref[5] = {0};
  std::memcpy(ref + 1, &block, 4);
  char buf[64];
  uint32_t size = sizeof buf, got = 99;
  EXPECT_EQ(DbReadMemo(h, r, kPic, ref, &size, buf, &got, 0, 0), 0);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(DbCloseTable(h), 0);
}

TEST_P(MemoTest, DeletedRecordGivesItsValuesBack) {
  TableHandle* h = Make();
  ASSERT_NE(h, nullptr);
  const uint32_t r1 = Insert(h);
  const uint32_t block = Write(h, r1, kNote, std::string(1500, 'd'));
  const uint32_t r2 = Insert(h);
  ASSERT_EQ(DbDeleteRecord(h, 1, &r1), 0);
  EXPECT_EQ(StoredBlock(r1, kNote), 0u);
  const uint32_t again = Write(h, r2, kNote, std::string(1500, 'e'));
  // Only the dBASE IV layout reuses blocks.
  if (level() == 1)
    EXPECT_EQ(again, block);
  else
    EXPECT_GT(again, block);
  EXPECT_EQ(DbCloseTable(h), 0);
}

// A protected table stores its texts scrambled (the dBASE III terminator too) and reads
// them plain; picture data stays as it is.
TEST_P(MemoTest, ProtectedTextsAreStoredScrambled) {
  TableHandle* h = Make();
  ASSERT_NE(h, nullptr);
  ScrambleKey key;
  key.mask = 0x5A;
  key.shift = 3;
  SetTableScrambleKey(AsDbf(h), &key);
  const uint32_t r = Insert(h);
  const std::string text = "secret " + std::string(100, 's');
  const uint32_t block = Write(h, r, kNote, text);
  const uint32_t pic = Write(h, r, kPic, "plain picture");
  auto memo = Memo();
  const size_t body = block * blockSize() + (level() == 0 ? 0 : 8);
  std::vector<uint8_t> stored(memo.begin() + body, memo.begin() + body + 7);
  UnscrambleBytes(key, stored.data(), 7);
  EXPECT_EQ(std::string(stored.begin(), stored.end()), "secret ");
  EXPECT_EQ(std::string(memo.begin() + body, memo.begin() + body + 6).find("secret"), std::string::npos);
  if (level() == 0) {
    uint8_t end = memo[body + text.size() + 4];  // two soft breaks before it
    UnscrambleBytes(key, &end, 1);
    EXPECT_EQ(end, 0x1A);
  }
  EXPECT_EQ(Read(h, r, kNote, block), text);
  const size_t data = pic * blockSize() + (level() == 0 ? 80 : 88);
  EXPECT_EQ(std::string(memo.begin() + data, memo.begin() + data + 13), "plain picture");
  EXPECT_EQ(Read(h, r, kPic, pic), "plain picture");
  SetTableScrambleKey(AsDbf(h), nullptr);
  EXPECT_EQ(DbCloseTable(h), 0);
}

// Values read whole from a table's memo file are written into a new memo file as they
// were: how compaction copies them.
TEST_P(MemoTest, ValuesCopyIntoANewMemoFile) {
  TableHandle* h = Make();
  ASSERT_NE(h, nullptr);
  const uint32_t r = Insert(h);
  const std::string text = std::string(300, 't') + "\r\nend";
  const uint32_t block = Write(h, r, kNote, text);
  const uint32_t pic = Write(h, r, kPic, std::string(200, '\x1A'));
  DbfSetCurrent(AsDbf(h));
  ASSERT_EQ(MemoOpenFile(), 0);
  MemoFile from = TableMemoFile(AsDbf(h));
  ASSERT_EQ(MemoCreateFile(level(), Path("copy").c_str()), 0);
  MemoFile to;
  ASSERT_EQ(MemoFileOpen(static_cast<int16_t>(level()), Path("copy").c_str(), &to), 0);
  uint32_t copied[2] = {0, 0};
  ASSERT_EQ(MemoFileCopyValue(from, to, block, false, &copied[0]), 0);
  ASSERT_EQ(MemoFileCopyValue(from, to, pic, true, &copied[1]), 0);
  EXPECT_EQ(copied[0], level() == 2 ? 8u : 1u);  // the first value of a new file
  std::vector<uint8_t> value;
  ASSERT_EQ(MemoFileReadValue(to, copied[0], false, &value), 0);
  EXPECT_EQ(std::string(value.begin(), value.end()), text + '\0');
  ASSERT_EQ(MemoFileReadValue(to, copied[1], true, &value), 0);
  EXPECT_EQ(std::string(value.begin(), value.end()), std::string(200, '\x1A'));
  DosCloseFile(to.file);
  EXPECT_EQ(DbCloseTable(h), 0);
}

std::string LayoutName(const ::testing::TestParamInfo<uint16_t>& info) {
  static const char* const kNames[] = {"Dbt3", "Dbt4", "Fpt"};
  return kNames[info.param];
}
INSTANTIATE_TEST_SUITE_P(Layouts, MemoTest, ::testing::Values(0, 1, 2), LayoutName);

// A table "t" with one memo field (field 0) and a number of records.
class OneMemoTest : public LayerTest {
 protected:
  void TearDown() override {
    if (h_) {
      EXPECT_EQ(DbCloseTable(h_), 0);
    }
    LayerTest::TearDown();
  }
  void Make(uint16_t level, int records) {
    h_ = Create("t", level, {Field("Note", DB_FT_MEMO)});
    ASSERT_NE(h_, nullptr);
    std::vector<uint8_t> rec(h_->valueRecordSize);
    DbSetValueNull(rec.data(), h_->fields[0]);
    for (int i = 0; i < records; ++i) ASSERT_EQ(DbInsertRecord(h_, rec.data()), 0);
  }
  // Writes the text into record recno and returns the block the value starts at.
  uint32_t Put(uint32_t recno, const std::string& text) {
    uint8_t ref[5] = {};
    EXPECT_EQ(DbWriteMemo(h_, recno, 0, ref, static_cast<uint32_t>(text.size() + 1), text.c_str()), 0);
    uint32_t b;
    std::memcpy(&b, ref + 1, 4);
    return b;
  }
  uint32_t Head(const char* file) { return Le32(Bytes(Path(file)), 0); }
  TableHandle* h_ = nullptr;
};

// Soft breaks: a line of 65 characters stays as it is; a longer one is cut after its last
// blank or after 65 characters; the breaks count towards the blocks.
TEST_F(OneMemoTest, DbaseTextsGetSoftBreaksAndTheTerminator) {
  Make(0, 1);
  struct Case {
    std::string text, stored;
  };
  const std::string a65(65, 'a');
  const std::vector<Case> cases = {
      {a65, a65 + "\x1A"},
      {a65 + "b", a65 + "\x8D\nb\x1A"},
      {"one two " + std::string(70, 'c'), "one two \x8D\n" + std::string(65, 'c') + "\x8D\nccccc\x1A"},
      {a65 + "\r\nnext", a65 + "\r\nnext\x1A"},
      {"", "\x1A"},
  };
  uint32_t block = 0;
  for (const Case& c : cases) {
    block = Put(1, c.text);
    auto memo = Bytes(Path("t.dbt"));
    ASSERT_GE(memo.size(), block * 512 + c.stored.size());
    EXPECT_EQ(std::string(memo.begin() + block * 512, memo.begin() + block * 512 + c.stored.size()),
              c.stored);
  }
  // 510 characters need 7 soft breaks and the terminator: 525 bytes, two blocks.
  std::string lines;
  for (int i = 0; i < 8; ++i) lines += std::string(i == 7 ? 55 : 65, 'x');
  const uint32_t moved = Put(1, lines);
  EXPECT_NE(moved, block);               // two blocks do not fit the old place
  EXPECT_EQ(Head("t.dbt"), moved + 2);   // the next free block follows both
}

TEST_F(OneMemoTest, DbaseThreeRewritesInPlaceOrMovesToTheEnd) {
  Make(0, 2);
  EXPECT_EQ(Put(1, "first"), 1u);
  EXPECT_EQ(Put(2, "second"), 2u);
  EXPECT_EQ(Put(1, "one block again"), 1u);  // one block always stays
  EXPECT_EQ(Put(1, std::string(1200, 'L')), 3u);  // moves to the end; block 1 stays unused
  EXPECT_EQ(Head("t.dbt"), 6u);
  EXPECT_EQ(Put(1, std::string(700, 'M')), 3u);  // fits the three blocks it has
}

// dBASE IV: a grown value moves and its old run joins the free chain once the record
// points at the new place; a shrunk value gives its tail back; first fit reuses runs.
TEST_F(OneMemoTest, DbaseFourReusesFreedRuns) {
  Make(1, 3);
  auto write = [&](uint32_t recno, size_t n) { return Put(recno, std::string(n, 'a')); };
  auto head = [&] { return Head("t.dbt"); };
  EXPECT_EQ(write(1, 900), 1u);    // blocks 1-2
  EXPECT_EQ(write(2, 100), 3u);    // block 3
  EXPECT_EQ(head(), 4u);
  EXPECT_EQ(write(1, 1800), 4u);   // grows: blocks 4-7, the run 1-2 is given back
  EXPECT_EQ(head(), 1u);
  auto memo = Bytes(Path("t.dbt"));
  EXPECT_EQ(Le32(memo, 512), 8u);  // element 1: next 8 (the end), run 2
  EXPECT_EQ(Le32(memo, 516), 2u);
  EXPECT_EQ(write(3, 500), 1u);    // exactly two blocks: the run is taken whole
  EXPECT_EQ(head(), 8u);
  EXPECT_EQ(write(1, 300), 4u);    // shrinks in place; blocks 5-7 go back
  EXPECT_EQ(head(), 5u);
  EXPECT_EQ(write(2, 100), 3u);    // the same size stays
  EXPECT_EQ(write(2, 0), 0u);      // an empty text removes the value
  EXPECT_EQ(head(), 3u);
  EXPECT_EQ(write(2, 600), 6u);    // first fit: run 3 (one block) is passed, 5-7 gives its end
  EXPECT_EQ(Le32(Bytes(Path("t.dbt")), 5 * 512 + 4), 1u);
}

// A rewrite hands the old run out instead of freeing it: until it is released the old
// value is still whole and the free chain does not know its blocks.
TEST_F(OneMemoTest, DbaseFourOldRunIsFreedOnlyWhenReleased) {
  Make(1, 0);
  DbfSetCurrent(AsDbf(h_));
  const std::string oldText(700, 'o'), newText(1500, 'n');
  uint32_t block = 0;
  ASSERT_EQ(MemoWrite(&block, static_cast<uint32_t>(oldText.size() + 1), oldText.c_str(), false), 0);
  ASSERT_EQ(block, 1u);
  const auto before = Bytes(Path("t.dbt"));
  MemoRun run;
  ASSERT_EQ(MemoWrite(&block, static_cast<uint32_t>(newText.size() + 1), newText.c_str(), false, &run), 0);
  EXPECT_EQ(block, 3u);
  EXPECT_EQ(run.start, 1u);
  EXPECT_EQ(run.count, 2u);
  auto after = Bytes(Path("t.dbt"));
  EXPECT_EQ(std::vector<uint8_t>(after.begin() + 512, after.begin() + before.size()),
            std::vector<uint8_t>(before.begin() + 512, before.end()));
  EXPECT_EQ(Le32(after, 0), 7u);
  ASSERT_EQ(MemoReleaseRun(run), 0);
  EXPECT_EQ(Head("t.dbt"), 1u);
}

// A damaged free chain (an element that holds a value, points to itself, has no run, or
// runs in a circle) sends the value to the end of the file and repairs the link.
TEST_F(LayerTest, DbaseFourDamagedChainSendsValuesToTheEnd) {
  struct Case {
    const char* what;
    uint32_t next, run;
  };
  for (const Case& c : {Case{"value head", 0x0008FFFFu, 8}, Case{"self", 1, 1}, Case{"empty run", 3, 0},
                        Case{"circle", 2, 1}}) {
    SCOPED_TRACE(c.what);
    TableHandle* h = Create("t", 1, {Field("Note", DB_FT_MEMO)});
    ASSERT_NE(h, nullptr);
    DbfSetCurrent(AsDbf(h));
    uint32_t a = 0, b = 0;
    const std::string text(600, 'v');  // two blocks each
    ASSERT_EQ(MemoWrite(&a, 601, text.c_str(), false), 0);
    ASSERT_EQ(MemoWrite(&b, 601, text.c_str(), false), 0);
    ASSERT_EQ(b, 3u);
    // Element 1 and, for the circle, element 2 pointing back at 1.
    {
      std::fstream f(Path("t.dbt"), std::ios::in | std::ios::out | std::ios::binary);
      auto put = [&](std::streamoff at, uint32_t v) {
        uint8_t x[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        f.seekp(at);
        f.write(reinterpret_cast<char*>(x), 4);
      };
      put(0, 1);
      put(512, c.next);
      put(516, c.run);
      if (std::string(c.what) == "circle") {
        put(1024, 1);
        put(1028, 1);
      }
    }
    MemoCloseFile(AsDbf(h));  // the free head is read again at the open
    uint32_t n = 0;
    ASSERT_EQ(MemoWrite(&n, 601, text.c_str(), false), 0);
    EXPECT_EQ(n, 5u);
    auto memo = Bytes(Path("t.dbt"));
    if (std::string(c.what) == "circle")
      EXPECT_TRUE(Le32(memo, 512) == 7 || Le32(memo, 1024) == 7);
    else
      EXPECT_EQ(Le32(memo, 0), 7u);
    EXPECT_EQ(DbDeleteTable(h), 0);
  }
}

// A value head whose length runs past the end of the file is not trusted: rewriting the
// value moves it and gives no blocks back.
TEST_F(OneMemoTest, DbaseFourLengthPastTheEndIsNotReused) {
  Make(1, 2);
  EXPECT_EQ(Put(1, "first"), 1u);
  EXPECT_EQ(Put(2, "second"), 2u);
  {
    std::fstream f(Path("t.dbt"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(512 + 4);
    f.write("\x00\x00\x10\x00", 4);  // 1 MB
  }
  EXPECT_EQ(Head("t.dbt"), 3u);
  EXPECT_EQ(Put(1, "rewritten"), 3u);
  EXPECT_EQ(Head("t.dbt"), 4u);
}

TEST_F(LayerTest, FoxproGrownValuesMoveAndPicturesLookLikeText) {
  TableHandle* h = Create("t", 2, {Field("Note", DB_FT_MEMO), Field("Pic", DB_FT_PICTURE)});
  ASSERT_NE(h, nullptr);
  DbfSetCurrent(AsDbf(h));
  uint32_t block = 0;
  ASSERT_EQ(MemoWrite(&block, 51, std::string(50, 'f').c_str(), false), 0);
  EXPECT_EQ(block, 8u);                     // 58 bytes: one block
  ASSERT_EQ(MemoWrite(&block, 101, std::string(100, 'g').c_str(), false), 0);
  EXPECT_EQ(block, 9u);                     // two blocks do not fit one
  ASSERT_EQ(MemoWrite(&block, 60, std::string(59, 'h').c_str(), false), 0);
  EXPECT_EQ(block, 9u);                     // smaller: in place
  auto memo = Bytes(Path("t.fpt"));
  EXPECT_EQ(Be32(memo, 0), 11u);
  EXPECT_EQ(Be32(memo, 9 * 64), 1u);
  EXPECT_EQ(Be32(memo, 9 * 64 + 4), 59u);
  uint32_t pic = 0;
  ASSERT_EQ(MemoWrite(&pic, 5, "\x89PNG", true), 0);
  char buf[64];
  uint32_t length = sizeof buf, size = 0;
  ASSERT_EQ(MemoRead(pic, &length, buf, &size, false, nullptr), 0);
  EXPECT_EQ(std::string(buf), "Mardello Picture");
  EXPECT_EQ(DbCloseTable(h), 0);
}

// The memo file's slot is the one a full open-file table takes; the memo file is opened
// again at its next use.
TEST_F(OneMemoTest, MemoFileReopensAfterItsSlotWasTaken) {
  Make(1, 1);
  TableHandle* h = h_;
  uint8_t ref[5] = {0};
  const uint32_t block = Put(1, "kept!");
  std::memcpy(ref + 1, &block, 4);
  ASSERT_GE(AsDbf(h)->memoFile, 0);
  std::vector<TableHandle*> others;
  // 28 more tables: with this one's, 29 .DBF slots are held; the opens' companion files
  // and the memo file share the last one.
  for (int i = 0; i < 28; ++i) {
    TableHandle* o = Create("o" + std::to_string(i), 0, {Field("A", DB_FT_TEXT, 4)});
    ASSERT_NE(o, nullptr);
    others.push_back(o);
  }
  EXPECT_EQ(AsDbf(h)->memoFile, -1);  // a later table took the memo file's slot
  ASSERT_EQ(DbCloseTable(others.back()), 0);
  others.pop_back();
  char buf[16];
  uint32_t size = sizeof buf, got = 0;
  ASSERT_EQ(DbReadMemo(h, 1, 0, ref, &size, buf, &got, 0, 0), 0);
  EXPECT_STREQ(buf, "kept!");
  for (TableHandle* o : others) EXPECT_EQ(DbCloseTable(o), 0);
}

// In shared mode the block comes from the stored record, whatever the caller holds, and
// the free chain head is read from the file at each allocation.
TEST_F(OneMemoTest, SharedTableReadsTheBlockFromTheRecord) {
  int yes = 1;
  uint32_t login = 0;
  ASSERT_EQ(DbLogin(1, "3", nullptr, &yes, 0, &login), 0);
  Make(1, 1);
  ASSERT_EQ(AsDbf(h_)->shared, 1);
  EXPECT_EQ(Put(1, "first"), 1u);
  const std::string grown(900, 'g');
  EXPECT_EQ(Put(1, grown), 2u);
  EXPECT_EQ(Head("t.dbt"), 1u);
  uint8_t ref[5] = {0x80, 0, 0, 0, 0};  // the caller's reference says "none"
  std::vector<char> buf(1000);
  uint32_t size = static_cast<uint32_t>(buf.size()), got = 0;
  ASSERT_EQ(DbReadMemo(h_, 1, 0, ref, &size, buf.data(), &got, 0, 0), 0);
  EXPECT_EQ(std::string(buf.data()), grown);
  EXPECT_EQ(ref[0], 0);
  EXPECT_EQ(ref[1], 2);
}

// A memo field of one digit (as other programs may write) cannot point past block 9: the
// write is refused and the record keeps its value.
TEST_F(LayerTest, BlockNumberTooWideForTheFieldIsRefused) {
  TableHandle* h = Create("t", 0, {Field("Note", DB_FT_MEMO)});
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(DbCloseTable(h), 0);
  {
    std::fstream f(Path("t.dbf"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(32 + 16);
    f.put(1);
  }
  h = Open("t", 0);
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t> rec(h->valueRecordSize);
  DbSetValueNull(rec.data(), h->fields[0]);
  uint8_t ref[5];
  for (uint32_t r = 1; r <= 9; ++r) {
    ASSERT_EQ(DbInsertRecord(h, rec.data()), 0);
    ASSERT_EQ(DbWriteMemo(h, r, 0, ref, 2, "v"), 0);
  }
  EXPECT_EQ(DbWriteMemo(h, 9, 0, ref, 600, std::string(599, 'w').c_str()), DB_WRITE);
  char buf[8];
  uint32_t size = sizeof buf, got = 0;
  uint8_t nine[5] = {0, 9, 0, 0, 0};
  ASSERT_EQ(DbReadMemo(h, 9, 0, nine, &size, buf, &got, 0, 0), 0);
  EXPECT_STREQ(buf, "v");
  EXPECT_EQ(DbCloseTable(h), 0);
}

TEST_F(LayerTest, MemoEntriesRefuseOtherFieldsAndDeletedRecords) {
  TableHandle* h = Create("t", 1, {Field("Name", DB_FT_TEXT, 8), Field("Note", DB_FT_MEMO)});
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t> rec(h->valueRecordSize);
  DbSetValueNull(rec.data(), h->fields[1]);
  DbSetValueText(rec.data(), h->fields[0], "x");
  ASSERT_EQ(DbInsertRecord(h, rec.data()), 0);
  uint8_t ref[5];
  EXPECT_EQ(DbWriteMemo(h, 1, 0, ref, 3, "ab"), DB_BAD_TYPE);
  EXPECT_EQ(DbWriteMemo(h, 1, 7, ref, 3, "ab"), DB_FIELD_NO);
  EXPECT_EQ(DbWriteMemo(h, 2, 1, ref, 3, "ab"), DB_RECNO);
  const uint32_t one = 1;
  ASSERT_EQ(DbDeleteRecord(h, 1, &one), 0);
  EXPECT_EQ(DbWriteMemo(h, 1, 1, ref, 3, "ab"), DB_RECNO);
  EXPECT_EQ(DbCloseTable(h), 0);
}

}  // namespace
