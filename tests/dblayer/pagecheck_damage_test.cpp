// Damaged index pages: two tags built by dbtool (text keys over NAME; fixed 9-byte keys
// over N, a status byte and a double), then bytes of a tag's first leaf or of its root
// branch overwritten. Dump and search in tag order must answer an error or the right rows
// (after a rebuild), never crash or read outside the page; a row appended then has the
// damaged tag dropped and rebuilt, so that the dump is right again (its keys are the
// lowest of both tags, so that their insertion reaches the first leaf).
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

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

struct Damage {
  const char* what;
  int tag;            // index into kTags
  bool inRoot;        // the root branch, else the first leaf
  uint32_t at;        // offset in the page; from the page end when fromEnd
  bool fromEnd;
  std::vector<uint8_t> bytes;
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
};

class PageDamageTest : public LayerTest {
 protected:
  std::string Run(const std::string& args, int* status) { return RunDbtool(args, status); }
  // A table of 300 rows with a text tag (two leaves under a root branch) and a number tag.
  void Build(const std::string& t) {
    int status = 0;
    Run("create " + t + " --level 4 NAME:C:20 N:N:5", &status);
    ASSERT_EQ(status, 0);
    std::ofstream rows(dir_ + "/rows.csv");
    rows << "NAME,N\n";
    for (int i = 1; i <= 300; ++i) rows << "NAME" << i * 7919 % 1000 << "," << i << "\n";
    rows.close();
    Run("append " + t + " < " + dir_ + "/rows.csv", &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(Run("index " + t + " BYNAME NAME", &status), "BYNAME 1\n");
    ASSERT_EQ(Run("index " + t + " BYN N", &status), "BYN 2\n");
  }
};

TEST_F(PageDamageTest, DamagedPagesAnswerAnErrorOrTheRightRows) {
  const std::string clean = dir_ + "/clean";
  ASSERT_NO_FATAL_FAILURE(Build(clean));
  int status = 0;
  std::vector<std::pair<std::string, std::string>> right;  // per tag: clean dump and search
  for (const Tag& tag : kTags) {
    right.emplace_back(Run("dump " + clean + " --tag " + tag.name, &status), "");
    ASSERT_EQ(status, 0);
    right.back().second = Run("search " + clean + " " + tag.name + " " + tag.value, &status);
    ASSERT_EQ(status, 0);
    ASSERT_GT(std::count(right.back().second.begin(), right.back().second.end(), '\n'), 1) << "rows found";
  }
  const std::vector<uint8_t> dbf = Bytes(clean + ".dbf"), adx = Bytes(clean + ".ADX");
  const std::vector<uint8_t> tags = Bytes(clean + ".tags");
  auto write = [&](const std::string& t, const std::vector<uint8_t>& adxBytes) {
    for (auto [ext, bytes] : {std::pair{".dbf", &dbf}, {".ADX", &adxBytes}, {".tags", &tags}}) {
      std::ofstream(t + ext, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                     static_cast<std::streamsize>(bytes->size()));
    }
  };
  std::ofstream(dir_ + "/more.csv") << "NAME,N\nNAME000,0\n";
  const std::string append = " < " + dir_ + "/more.csv";
  const std::string grown = dir_ + "/grown";
  write(grown, adx);
  Run("append " + grown + append, &status);
  ASSERT_EQ(status, 0);
  std::vector<std::string> grownDump;
  for (const Tag& tag : kTags) grownDump.push_back(Run("dump " + grown + " --tag " + tag.name, &status));

  int n = 0;
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    const std::string t = dir_ + "/t" + std::to_string(n++);
    std::vector<uint8_t> damaged = adx;
    const Tag& tag = kTags[d.tag];
    const uint32_t root = LeGet32(adx.data() + kDirectory + 16 * d.tag + 4);
    ASSERT_LE((root + 1) * kUnit, adx.size());
    const uint32_t leaf = LeGet32(adx.data() + root * kUnit + tag.child0);
    ASSERT_LE((leaf + 4) * kUnit, adx.size());
    const uint32_t start = d.inRoot ? root * kUnit : leaf * kUnit, size = d.inRoot ? kUnit : kLeafSize;
    const uint32_t at = start + (d.fromEnd ? size - d.at : d.at);
    std::copy(d.bytes.begin(), d.bytes.end(), damaged.begin() + at);
    write(t, damaged);
    const std::string name = tag.name;
    for (const auto& [args, clean] : {std::pair{"dump " + t + " --tag " + name, right[d.tag].first},
                                      {"search " + t + " " + name + " " + tag.value, right[d.tag].second}}) {
      const std::string out = Run(args, &status);
      const bool exited = WIFEXITED(status) && WEXITSTATUS(status) < 128;
      EXPECT_TRUE(exited) << args << "\n" << out;
      if (!exited) continue;
      EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
      EXPECT_EQ(out.find("runtime error"), std::string::npos) << out;
      // A rebuilt tag answers the rows of the clean table; else the error is reported.
      if (WEXITSTATUS(status) == 0) EXPECT_EQ(out, clean) << args;
      else EXPECT_NE(out.find("dbtool: -"), std::string::npos) << args << "\n" << out;
    }
    Run("append " + t + append, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Run("dump " + t + " --tag " + name, &status), grownDump[d.tag]);
  }
}

}  // namespace
