// Damaged index pages: two tags built by dbtool (text keys over NAME; fixed 9-byte keys
// over N, a status byte and a double), then bytes of a tag's first leaf or of its root
// branch overwritten, or a leaf's link to its neighbour pointed outside the tree. Dump and
// search in tag order must answer an error or the right rows (after a rebuild), never
// crash, read outside the page or go round a loop for ever; the write that follows (a row
// appended, whose keys are the lowest of both tags so that their insertion reaches the
// first leaf, or a record deleted) has the damaged tag dropped and rebuilt, so that the
// dump is right again (a loop that only a walk meets stays, and the dump keeps answering
// the error). That write changes nothing outside the tree's pages: the file grows no
// further than the same write grows the clean one, the other tag holds what it holds after
// that write on the clean file, and the free lists hold only unused pages of the area.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "adxcheck.h"
#include "core/le.h"
#include "dbtoolrun.h"
#include "fixture.h"

namespace {

constexpr uint32_t kUnit = 1024;
constexpr uint32_t kLeafSize = 4096;
constexpr uint32_t kDirectory = 192;  // 16 bytes per tag slot, the root page at +4

// The tags, in directory order: their search value and where entry 0's child lies in a branch.
struct Tag {
  const char* name;
  const char* value;
  uint32_t child0;
};
const Tag kTags[] = {{"BYNAME", "NAME819", 6}, {"BYN", "1", 13}};

// The tables the damages are made in: 300 rows (two leaves a tag), and 241 rows, where the
// last leaf of BYN holds a single pair (N 241, record 241).
const int kFixtureRows[] = {300, 241};
constexpr uint32_t kLowestName = 258;  // the record of the lowest NAME of the 300 rows

// Where a damaged link points.
enum class Link { kNone, kHeader, kLastUnit, kPastArea, kSelf, kFirstLeaf };

struct Damage {
  const char* what;
  int tag;            // index into kTags
  bool inRoot;        // the root branch, else a leaf
  uint32_t at;        // offset in the page; from the page end when fromEnd
  bool fromEnd;
  std::vector<uint8_t> bytes;
  uint32_t leafNo = 0;          // the leaf: 0 the first, 1 the one after it
  uint32_t linkAt = 0;          // a link of the leaf set to link: 4 the previous, 8 the next
  Link link = Link::kNone;
  int fixture = 0;              // index into kFixtureRows
  uint32_t deleteRecno = 0;     // the write: this record deleted; 0 the row appended
  bool writeMeets = true;       // the write reaches the damage; else the dump keeps failing
};

const Damage kDamages[] = {
    {"leaf count past the page", 0, false, 0, false, {0xFF, 0xFF}},
    {"leaf entry offset inside the directory", 0, false, 14, false, {0x00, 0x00}},
    {"leaf entry offset past the page", 0, false, 14, false, {0xFF, 0xFF}},
    {"leaf record count past its data", 0, false, 12, false, {0xFF, 0x00}},
    {"leaf record count zero", 0, false, 12, false, {0x00, 0x00}},
    {"leaf text key without its NUL", 0, false, 5, true, {'X'}},
    {"branch count past the page", 0, true, 0, false, {0xFF, 0xFF}},
    {"branch key offset outside the page", 0, true, 4, false, {0xFF, 0xFF}},
    {"branch key offset inside the entry table", 0, true, 4, false, {0x05, 0x00}},
    {"branch child past the file", 0, true, 6, false, {0xFF, 0xFF, 0xFF, 0x7F}},
    {"branch child wrapping the file offset", 0, true, 6, false, {0x01, 0x00, 0x40, 0x00}},
    {"branch child at the header", 0, true, 6, false, {0x00, 0x00, 0x00, 0x00}},
    {"branch key without its NUL", 0, true, 1, true, {'X'}},
    {"fixed-key leaf key longer than the tag's", 1, false, 14, false, {0xEF, 0x0F}},
    {"fixed-key branch entries past the page", 1, true, 0, false, {0x60, 0x00}},
    {"fixed-key branch child past the file", 1, true, 13, false, {0x00, 0x00, 0x10, 0x00}},
    // A damaged first leaf drops the tag at the removal; its release follows the next link.
    {"release over a next link at the header", 0, false, 0, false, {0xFF, 0xFF}, 0, 8, Link::kHeader, 0,
     kLowestName},
    {"release over a next link into the last unit of the area", 0, false, 0, false, {0xFF, 0xFF}, 0, 8,
     Link::kLastUnit, 0, kLowestName},
    {"release over a leaf linked to itself", 0, false, 0, false, {0xFF, 0xFF}, 0, 8, Link::kSelf, 0, kLowestName},
    {"leaf chain looping back to the first leaf", 0, false, 0, false, {}, 1, 8, Link::kFirstLeaf, 0, 0, false},
    {"previous link past the area, met by the removal of the leaf's last pair", 1, false, 0, false, {}, 1, 4,
     Link::kPastArea, 1, 241},
    {"next link past the area, met by the removal of the leaf's last pair", 1, false, 0, false, {}, 1, 8,
     Link::kPastArea, 1, 241},
};

// The state of a fixture after a write: the dump of each tag, the companion's size and the
// pairs of each tag just after the write.
struct Written {
  std::vector<std::string> dumps;
  size_t adxSize = 0;
  std::vector<std::vector<std::pair<std::string, uint32_t>>> pairs;
};

// The (key, record number) pairs of each tag of a companion file (none for a tag the
// checker does not find); freeRuns gets what the checker finds wrong with the free lists (a
// run outside the area or on a page that is also used elsewhere).
std::vector<std::vector<std::pair<std::string, uint32_t>>> TagPairs(const std::string& adx,
                                                                    std::string* freeRuns = nullptr) {
  const AdxCheckReport report = AdxCheckFile(adx);
  std::vector<std::vector<std::pair<std::string, uint32_t>>> pairs(std::size(kTags));
  for (uint16_t slot = 0; slot < std::size(kTags); ++slot)
    if (const AdxCheckTag* tag = report.Tag(slot))
      for (const AdxCheckPair& p : tag->pairs) pairs[slot].emplace_back(p.key, p.recno);
  for (const std::string& f : report.findings)
    if (freeRuns && f.find("free run at page") != std::string::npos) *freeRuns += f + "\n";
  return pairs;
}

class PageDamageTest : public LayerTest {
 protected:
  // A run that goes round a loop is stopped after a minute and fails the test.
  std::string Run(const std::string& args, int* status) { return RunDbtool(args, status, 60); }
  // A table of that many rows with a text tag and a number tag (for 300 rows: two leaves
  // each under a root branch).
  void Build(const std::string& t, int count) {
    int status = 0;
    Run("create " + t + " --level 4 NAME:C:20 N:N:5", &status);
    ASSERT_EQ(status, 0);
    std::ofstream rows(dir_ + "/rows.csv");
    rows << "NAME,N\n";
    for (int i = 1; i <= count; ++i) rows << "NAME" << i * 7919 % 1000 << "," << i << "\n";
    rows.close();
    Run("append " + t + " < " + dir_ + "/rows.csv", &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(Run("index " + t + " BYNAME NAME", &status), "BYNAME 1\n");
    ASSERT_EQ(Run("index " + t + " BYN N", &status), "BYN 2\n");
  }
};

TEST_F(PageDamageTest, DamagedPagesAnswerAnErrorOrTheRightRows) {
  // Per fixture: its files, and per tag the clean dump and search.
  struct Fixture {
    std::vector<uint8_t> dbf, adx, tags;
    std::vector<std::pair<std::string, std::string>> right;
  };
  std::vector<Fixture> fixtures;
  int status = 0;
  for (int count : kFixtureRows) {
    const std::string clean = dir_ + "/clean" + std::to_string(count);
    ASSERT_NO_FATAL_FAILURE(Build(clean, count));
    Fixture f;
    for (const Tag& tag : kTags) {
      f.right.emplace_back(Run("dump " + clean + " --tag " + tag.name, &status), "");
      ASSERT_EQ(status, 0);
      f.right.back().second = Run("search " + clean + " " + tag.name + " " + tag.value, &status);
      ASSERT_EQ(status, 0);
      ASSERT_GT(std::count(f.right.back().second.begin(), f.right.back().second.end(), '\n'), 1) << "rows found";
    }
    f.dbf = Bytes(clean + ".dbf");
    f.adx = Bytes(clean + ".ADX");
    f.tags = Bytes(clean + ".tags");
    fixtures.push_back(std::move(f));
  }
  auto write = [&](const std::string& t, const Fixture& f, const std::vector<uint8_t>& adxBytes) {
    for (auto [ext, bytes] : {std::pair{".dbf", &f.dbf}, {".ADX", &adxBytes}, {".tags", &f.tags}}) {
      std::ofstream(t + ext, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                     static_cast<std::streamsize>(bytes->size()));
    }
  };
  std::ofstream(dir_ + "/more.csv") << "NAME,N\nNAME000,0\n";
  auto writeArgs = [&](const std::string& t, const Damage& d) {
    return d.deleteRecno ? "delete " + t + " " + std::to_string(d.deleteRecno)
                         : "append " + t + " < " + dir_ + "/more.csv";
  };
  // The same write on a clean copy: what the damaged file must come to.
  auto written = [&](const Damage& d) {
    const std::string t = dir_ + "/written";
    write(t, fixtures[d.fixture], fixtures[d.fixture].adx);
    Written w;
    Run(writeArgs(t, d), &status);
    EXPECT_EQ(status, 0);
    w.adxSize = std::filesystem::file_size(t + ".ADX");
    w.pairs = TagPairs(t + ".ADX");
    for (const Tag& tag : kTags) w.dumps.push_back(Run("dump " + t + " --tag " + tag.name, &status));
    return w;
  };

  int n = 0;
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    const Fixture& f = fixtures[d.fixture];
    const std::vector<uint8_t>& adx = f.adx;
    const std::string t = dir_ + "/t" + std::to_string(n++);
    std::vector<uint8_t> damaged = adx;
    const Tag& tag = kTags[d.tag];
    const uint32_t root = LeGet32(adx.data() + kDirectory + 16 * d.tag + 4);
    ASSERT_LE((root + 1) * kUnit, adx.size());
    const uint32_t firstLeaf = LeGet32(adx.data() + root * kUnit + tag.child0);
    uint32_t leaf = firstLeaf;
    for (uint32_t i = 0; i <= d.leafNo; ++i) {
      if (i > 0) leaf = LeGet32(adx.data() + leaf * kUnit + 8);
      ASSERT_LE((leaf + 4) * kUnit, adx.size());
    }
    const uint32_t start = d.inRoot ? root * kUnit : leaf * kUnit, size = d.inRoot ? kUnit : kLeafSize;
    const uint32_t at = start + (d.fromEnd ? size - d.at : d.at);
    std::copy(d.bytes.begin(), d.bytes.end(), damaged.begin() + at);
    if (d.link != Link::kNone) {
      const uint32_t nextPage = LeGet32(adx.data() + 10);
      const uint32_t to[] = {0, 0, nextPage - 1, nextPage + 64, leaf, firstLeaf};
      LePut32(damaged.data() + leaf * kUnit + d.linkAt, to[static_cast<int>(d.link)]);
    }
    if (d.deleteRecno == 241) {
      ASSERT_EQ(LeGet16(adx.data() + leaf * kUnit), 1) << "the leaf holds one pair";
    }
    write(t, f, damaged);
    const std::string name = tag.name;
    for (const auto& [args, clean] : {std::pair{"dump " + t + " --tag " + name, f.right[d.tag].first},
                                      {"search " + t + " " + name + " " + tag.value, f.right[d.tag].second}}) {
      const std::string out = Run(args, &status);
      const bool exited = WIFEXITED(status) && WEXITSTATUS(status) < 128;
      EXPECT_TRUE(exited) << args << "\n" << out;
      if (!exited) continue;
      EXPECT_NE(WEXITSTATUS(status), 124) << args << ": the walk never ends";
      EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
      EXPECT_EQ(out.find("runtime error"), std::string::npos) << out;
      // A rebuilt tag answers the rows of the clean table; else the error is reported.
      if (WEXITSTATUS(status) == 0) EXPECT_EQ(out, clean) << args;
      else EXPECT_NE(out.find("dbtool: -"), std::string::npos) << args << "\n" << out;
    }
    const Written want = written(d);
    Run(writeArgs(t, d), &status);
    EXPECT_EQ(status, 0);
    if (std::filesystem::file_size(t + ".ADX") > std::max(adx.size(), want.adxSize)) {
      ADD_FAILURE() << "written past the pages";
      continue;
    }
    const int other = 1 - d.tag;
    ASSERT_FALSE(want.pairs[other].empty()) << "the checker reads the other tag";
    std::string freeRuns;
    EXPECT_EQ(TagPairs(t + ".ADX", &freeRuns)[other], want.pairs[other]) << "the other tag changed";
    EXPECT_EQ(freeRuns, "") << "pages freed outside the tree";
    const std::string out = Run("dump " + t + " --tag " + name, &status);
    if (d.writeMeets) {
      EXPECT_EQ(out, want.dumps[d.tag]);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << out;
      EXPECT_NE(out.find("dbtool: -1015"), std::string::npos) << out;
    }
  }
}

}  // namespace
