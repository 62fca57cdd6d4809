// A tag build through dbtool whose estimate is far too small (the companion's deleted
// count says that all records but one are deleted): the build spills, grows the branch
// levels it did not plan, and leaves a sound tree with every record once, no temporary
// file, and the deleted count counted again.
#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>

#include "adxcheck.h"
#include "core/le.h"
#include "scratch.h"

namespace {

class BulkTagTest : public ScratchDir<::testing::Test> {
 protected:
  std::string Tool(const std::string& args) {
    return "TMPDIR='" + dir_ + "' " + std::string(DBTOOL_PATH) + " " + args;
  }
  int TempFiles() {
    int n = 0;
    if (DIR* d = opendir((dir_ + "/brisle-" + std::to_string(getuid())).c_str())) {
      while (dirent* e = readdir(d)) n += std::strncmp(e->d_name, "~MRD", 4) == 0;
      closedir(d);
    }
    return n;
  }
};

TEST_F(BulkTagTest, TagBuildWithAStaleDeletedCountGrowsWhatItNeeds) {
  const std::string t = dir_ + "/conn";
  int status = 0;
  Shell(Tool("create " + t + " --level 4 LOCALPO:N:6 REMOTEPO:N:6 OPTIME:N:8"), &status);
  ASSERT_EQ(status, 0);
  std::mt19937 rng(9);
  struct Row {
    int local, remote;
    uint32_t recno;
  };
  std::vector<Row> rows;
  {
    std::ofstream csv(dir_ + "/rows.csv");
    csv << "LOCALPO,REMOTEPO,OPTIME\n";
    for (uint32_t i = 1; i <= 20000; ++i) {
      rows.push_back({static_cast<int>(rng() % 40), static_cast<int>(rng() % 300), i});
      csv << rows.back().local << ',' << rows.back().remote << ',' << i << '\n';
    }
  }
  Shell(Tool("append " + t + " < " + dir_ + "/rows.csv"), &status);
  ASSERT_EQ(status, 0);
  const std::string adx = t + ".ADX";
  {
    std::fstream f(adx, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f.good());
    uint8_t stale[4];
    LePut32(stale, 19999);
    f.seekp(123);
    f.write(reinterpret_cast<const char*>(stale), 4);
  }
  Shell(Tool("index " + t + " PO LOCALPO,REMOTEPO"), &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(TempFiles(), 0);

  AdxCheckOptions options;
  options.maxRecno = 20000;
  const AdxCheckReport r = AdxCheckFile(adx, options);
  ASSERT_TRUE(r.ok()) << r.Text();
  ASSERT_EQ(r.tags.size(), 1u);
  const AdxCheckTag& tag = r.tags[0];
  EXPECT_GE(tag.branchLevels, 2);
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.local != b.local ? a.local < b.local : a.remote < b.remote;
  });
  ASSERT_EQ(tag.pairs.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto* key = reinterpret_cast<const uint8_t*>(tag.pairs[i].key.data());
    ASSERT_EQ(tag.pairs[i].recno, rows[i].recno) << i;
    ASSERT_EQ(LeGetDouble(key + 1), rows[i].local) << i;
    ASSERT_EQ(LeGetDouble(key + 10), rows[i].remote) << i;
  }
  std::ifstream f(adx, std::ios::binary);
  uint8_t counted[4];
  f.seekg(123);
  f.read(reinterpret_cast<char*>(counted), 4);
  EXPECT_EQ(LeGet32(counted), 0u);
}

}  // namespace
