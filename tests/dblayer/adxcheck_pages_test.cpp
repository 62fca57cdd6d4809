// The companion index checker on a new companion and on hand-made pages: a sound file
// gives no finding and every pair in key order; each kind of damage gives its finding.
#include <cstring>
#include <functional>

#include "adxcheck.h"
#include "core/le.h"
#include "engine/table.h"
#include "fixture.h"
#include "index/adxfile.h"

namespace {

// Ends a leaf chain in either direction, marks a tag with an empty tree, and is the -1 that a free
// run starts with.
constexpr uint32_t kNone = 0xFFFFFFFFu;

std::string Num(double d) { return AdxNumberKey(d); }
// A text key: status byte, text, NUL; blank is the status byte 0x80 alone.
std::string Text(const char* s) { return s ? std::string(1, '\0') + s + std::string(1, '\0') : std::string(1, '\x80'); }

// A key whose list runs over several leaves has an entry in each of them, repeating the key with
// that leaf's part of the records. Nothing sorts the entries, so they must be listed in the order
// the page is to hold them.
struct LeafEntry {
  std::string key;
  std::vector<uint32_t> recnos;
};

// A companion image with pages appended by hand.
class Image {
 public:
  // Cuts or pads the file to its fixed areas, so the hand-made pages start at the first page
  // number, which the header holds at offset 8.
  explicit Image(std::vector<uint8_t> bytes) : b(std::move(bytes)) {
    first = LeGet16(&b[8]);
    next = first;
    b.resize(static_cast<size_t>(first) * 1024, 0);
  }
  // Hands out 1024-byte units from the end and keeps the header's next-page counter at offset 10
  // in step. The resize can move the buffer, so callers take page pointers only after this call.
  uint32_t Alloc(uint32_t units) {
    const uint32_t p = next;
    next += units;
    b.resize(static_cast<size_t>(next) * 1024, 0);
    LePut32(&b[10], next);
    return p;
  }
  // Entries start at byte 4 in both layouts. Text keys vary in length, so they are packed down
  // from the page end, each with a 6-byte slot of offset and child. Other keys stand inline before
  // their child: a 9-byte number key gives a stride of 13, so entry 1 starts at byte 17.
  uint32_t Branch(bool bottom, bool text, const std::vector<std::pair<std::string, uint32_t>>& entries) {
    const uint32_t p = Alloc(1);
    uint8_t* page = &b[p * 1024];
    LePut16(page, static_cast<uint16_t>(entries.size()));
    LePut16(page + 2, bottom ? 1 : 0);
    uint32_t end = 1024;
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::string& k = entries[i].first;
      if (text) {
        end -= static_cast<uint32_t>(k.size());
        std::memcpy(page + end, k.data(), k.size());
        LePut16(page + 4 + 6 * i, static_cast<uint16_t>(end));
        LePut32(page + 4 + 6 * i + 2, entries[i].second);
      } else {
        uint8_t* e = page + 4 + (k.size() + 4) * i;
        std::memcpy(e, k.data(), k.size());
        LePut32(e + k.size(), entries[i].second);
      }
    }
    return p;
  }
  // A leaf takes four units. Each entry is its key followed by its record numbers, packed down
  // from 4096, while 4-byte slots of record count and offset grow up from byte 12. The damage
  // cases count back from the page end on this layout.
  uint32_t Leaf(uint16_t flags, const std::vector<LeafEntry>& entries) {
    const uint32_t p = Alloc(4);
    uint8_t* page = &b[p * 1024];
    LePut16(page, static_cast<uint16_t>(entries.size()));
    LePut16(page + 2, flags);
    LePut32(page + 4, kNone);
    LePut32(page + 8, kNone);
    uint32_t end = 4096;
    for (size_t i = 0; i < entries.size(); ++i) {
      const LeafEntry& e = entries[i];
      // For {1.0, {1, 2}} as the first entry this takes 9 + 8 = 17 bytes, so it starts at 4079; a
      // second entry with one record takes 13 and starts at 4066.
      end -= static_cast<uint32_t>(e.key.size() + 4 * e.recnos.size());
      std::memcpy(page + end, e.key.data(), e.key.size());
      for (size_t j = 0; j < e.recnos.size(); ++j) LePut32(page + end + e.key.size() + 4 * j, e.recnos[j]);
      LePut16(page + 12 + 4 * i, static_cast<uint16_t>(e.recnos.size()));
      LePut16(page + 14 + 4 * i, static_cast<uint16_t>(end));
    }
    return p;
  }
  // Links the leaves in the order given, replacing the unlinked state that Leaf() leaves; the
  // outer ends get kNone.
  void Chain(const std::vector<uint32_t>& leaves) {
    for (size_t i = 0; i < leaves.size(); ++i) {
      LePut32(&b[leaves[i] * 1024 + 4], i ? leaves[i - 1] : kNone);
      LePut32(&b[leaves[i] * 1024 + 8], i + 1 < leaves.size() ? leaves[i + 1] : kNone);
    }
  }
  // A free run of count pages on the branch (14) or leaf (18) list, pushed at its head.
  void FreeRun(uint32_t head, uint32_t page, uint32_t count) {
    LePut32(&b[page * 1024], kNone);
    // The old list head becomes this run's successor, so it must be read before the header field
    // is overwritten below.
    LePut32(&b[page * 1024 + 4], LeGet32(&b[head]));
    LePut32(&b[page * 1024 + 8], count);
    LePut32(&b[head], page);
  }
  void Tag(uint16_t slot, uint32_t serial, uint32_t root, uint16_t field) {
    uint8_t* e = &b[192 + 16 * slot];
    LePut32(e, serial);
    LePut32(e + 4, root);
    LePut16(e + 8, field);
    LePut16(e + 10, 1);
    // The header's serial field at offset 22 is only ever raised, so it holds at least the highest
    // serial whatever order tags are added in.
    if (LeGet32(&b[22]) < serial) LePut32(&b[22], serial);
  }
  // The pointer is good until the next Alloc(), which may move the buffer.
  uint8_t* Page(uint32_t p) { return &b[p * 1024]; }

  std::vector<uint8_t> b;
  uint32_t first, next;
};

class AdxCheckTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    h_ = Create("T", 0, {Field("NAME", DB_FT_TEXT, 10), Field("AMOUNT", DB_FT_NUMBER, 8, 2)});
    ASSERT_NE(h_, nullptr);
    t_ = AsDbf(h_);
    t_->noCompanion = 0;
    // Opening and closing leaves T.ADX on disk, where the tests read it by path.
    ASSERT_EQ(AdxOpenCompanion(t_), 0);
    AdxCloseCompanion(t_);
  }
  void TearDown() override {
    // This needs the table behind t_, so it comes before the close.
    AdxForgetState(t_);
    DbCloseTable(h_);
    LayerTest::TearDown();
  }

  // Slot 0: AMOUNT over three leaves (1.0 {1 2}, 2.0 {3 5 7 9} continued over two pages,
  // 3.0 {4}) under a bottom branch below the root; slot 1: NAME in one leaf; one free
  // branch run of 2 pages and one free leaf page.
  Image Sound() {
    Image im(Bytes(Path("T.ADX")));
    // Flag 1 says the last list goes on in the next leaf, flag 2 that the first list comes from
    // the previous one; the middle leaf has both.
    l1 = im.Leaf(1, {{Num(1), {1, 2}}, {Num(2), {3}}});
    l2 = im.Leaf(3, {{Num(2), {5, 7}}});
    l3 = im.Leaf(2, {{Num(2), {9}}, {Num(3), {4}}});
    im.Chain({l1, l2, l3});
    // l2 holds nothing but a continued list, so the bottom branch skips it and it is reached
    // through the chain alone.
    bottom = im.Branch(true, false, {{Num(2), l1}, {Num(3), l3}});
    root = im.Branch(false, false, {{Num(3), bottom}});
    im.Tag(0, 1, root, 1);
    t1 = im.Leaf(0, {{Text(nullptr), {6}}, {Text("ANN"), {1}}, {Text("BOB"), {2, 3}}});
    im.Chain({t1});
    // A root must be a branch even over a single leaf, so here the root is itself the bottom
    // branch.
    troot = im.Branch(true, true, {{Text("BOB"), t1}});
    im.Tag(1, 2, troot, 0);
    const uint32_t fb = im.Alloc(2);
    im.FreeRun(14, fb, 2);
    // Runs are counted in pages of their own list: one free leaf page is four units, while the two
    // branch pages above are two.
    const uint32_t fl = im.Alloc(4);
    im.FreeRun(18, fl, 1);
    return im;
  }

  TableHandle* h_ = nullptr;
  DbfTable* t_ = nullptr;

 public:  // the pages of Sound(), for the damage cases
  // Public because the damage lambdas reach them through an AdxCheckTest reference, which the
  // class made by TEST_F may not use for protected members. Sound() sets them.
  uint32_t l1 = 0, l2 = 0, l3 = 0, bottom = 0, root = 0, t1 = 0, troot = 0;
};

TEST_F(AdxCheckTest, NewCompanionIsSound) {
  const AdxCheckReport r = AdxCheckFile(Path("T.ADX"));
  EXPECT_TRUE(r.ok()) << r.Text();
  EXPECT_TRUE(r.tags.empty());
}

TEST_F(AdxCheckTest, SoundPagesGiveEveryPairInKeyOrder) {
  const Image im = Sound();
  const AdxCheckReport r = AdxCheckImage(im.b);
  ASSERT_TRUE(r.ok()) << r.Text();
  ASSERT_EQ(r.tags.size(), 2u);
  const AdxCheckTag* amount = r.Tag(0);
  ASSERT_NE(amount, nullptr);
  EXPECT_EQ(amount->branchLevels, 2);
  EXPECT_EQ(amount->leafPages, 3u);
  // Key 2.0 must come out as one unbroken list, though its records lie in three leaves.
  std::vector<std::pair<std::string, uint32_t>> got, want = {{Num(1), 1}, {Num(1), 2}, {Num(2), 3}, {Num(2), 5},
                                                            {Num(2), 7}, {Num(2), 9}, {Num(3), 4}};
  for (const AdxCheckPair& p : amount->pairs) got.emplace_back(p.key, p.recno);
  EXPECT_EQ(got, want);
  ASSERT_NE(r.Tag(1), nullptr);
  EXPECT_EQ(r.Tag(1)->pairs.size(), 4u);
  EXPECT_EQ(r.Tag(1)->pairs[0].key, Text(nullptr));
  EXPECT_EQ(r.freeBranchPages, 2u);
  EXPECT_EQ(r.freeLeafPages, 1u);
}

TEST_F(AdxCheckTest, EachDamageIsFound) {
  struct Case {
    const char* name;
    std::function<void(AdxCheckTest&, Image&)> damage;
    const char* finding;
  };
  // Offsets count back from the page end. In t1 the blank entry takes 5 bytes and ANN's 9, so ANN
  // starts at 4082 and its NUL is at 4086, which is 4096 - 10. In l3 the entries take 13 bytes
  // each, so the record of 3.0 is at 4079, or 4096 - 17.
  const std::vector<Case> cases = {
      {"keys out of order", [](AdxCheckTest& t, Image& im) {
         // 1.0 and 2.0 swapped in the first leaf (same sizes, so only the order changes)
         std::memcpy(im.Page(t.l1) + 4096 - 17, Num(2).data(), 9);
         // The second entry has one record and lies 13 bytes below the first.
         std::memcpy(im.Page(t.l1) + 4096 - 17 - 13, Num(1).data(), 9);
       }, "keys do not ascend"},
      {"wrong separator above a branch", [](AdxCheckTest& t, Image& im) {
         std::memcpy(im.Page(t.root) + 4, Num(2.5).data(), 9);
       }, "is not the highest key of branch"},
      {"wrong separator above a leaf", [](AdxCheckTest& t, Image& im) {
         std::memcpy(im.Page(t.bottom) + 4, Num(1.5).data(), 9);
       }, "separator is not the leaf's highest key"},
      {"broken previous pointer", [](AdxCheckTest& t, Image& im) { LePut32(im.Page(t.l2) + 4, kNone); },
       "previous pointer"},
      {"continuation flag missing", [](AdxCheckTest& t, Image& im) { LePut16(im.Page(t.l3) + 2, 0); },
       "does not continue the list"},
      {"continued list under another key", [](AdxCheckTest& t, Image& im) {
         // The only entry of l2 has two records, so its key starts 17 bytes before the end.
         std::memcpy(im.Page(t.l2) + 4096 - 17, Num(2.25).data(), 9);
       }, "continued list under another key"},
      {"record list out of order", [](AdxCheckTest& t, Image& im) { LePut32(im.Page(t.l2) + 4096 - 4, 4); },
       "record list of entry 0 does not ascend"},
      {"record under two keys", [](AdxCheckTest& t, Image& im) { LePut32(im.Page(t.l3) + 4096 - 17, 3); }, "record 3 appears more than once"},
      {"leaked page", [](AdxCheckTest&, Image& im) { im.Alloc(1); }, "belong to no tree and no free run"},
      {"page freed while in a tree", [](AdxCheckTest& t, Image& im) { im.FreeRun(14, t.bottom, 1); },
       "also held by"},
      {"root is a leaf", [](AdxCheckTest& t, Image& im) { LePut32(&im.b[192 + 4], t.l2); },
       "not a branch page"},
      {"leaf skipped in the chain", [](AdxCheckTest& t, Image& im) { LePut32(im.Page(t.l1) + 8, t.l3); },
       "previous pointer"},
      {"bottom branch misses a leaf", [](AdxCheckTest& t, Image& im) { LePut16(im.Page(t.bottom), 1); },
       "not the next child named by the bottom branch"},
      {"text key without its NUL", [](AdxCheckTest& t, Image& im) { im.Page(t.t1)[4096 - 10] = 'X'; },
       "holds a key"},
      {"wrong tag slot count", [](AdxCheckTest&, Image& im) { LePut16(&im.b[105], 51); }, "T = 51"},
      {"expression outside its area", [](AdxCheckTest&, Image& im) {
         // Slot 2 is unused in Sound(), so this adds a third tag; its tree is empty, which leaves
         // the expression as the thing to check.
         LePut16(&im.b[192 + 16 * 2 + 8], LeGet16(&im.b[113]));
         LePut16(&im.b[192 + 16 * 2 + 10], 40 * 4 + 1);
         LePut32(&im.b[192 + 16 * 2], 3);
         LePut32(&im.b[192 + 16 * 2 + 4], kNone);
       }, "outside the used expression area"},
      {"free run without its mark", [](AdxCheckTest&, Image& im) { LePut32(&im.b[LeGet32(&im.b[18]) * 1024], 0); },
       "does not start with -1"},
  };
  // Each case starts from a fresh image, so damage does not add up. One fault can cause several
  // findings, so the test looks for the expected words anywhere in the report.
  for (const Case& c : cases) {
    Image im = Sound();
    c.damage(*this, im);
    const AdxCheckReport r = AdxCheckImage(im.b);
    EXPECT_NE(r.Text().find(c.finding), std::string::npos) << c.name << ":\n" << r.Text();
  }
}

}  // namespace
