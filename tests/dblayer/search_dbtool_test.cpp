// dbtool's index commands: a tag built and named, a search printing the matching rows as
// dump does, and dump in tag order, also after the table was written again.
#include <cstdio>

#include "dbtoolrun.h"
#include "fixture.h"

namespace {

class DbtoolTagTest : public LayerTest {
 protected:
  std::string Run(const std::string& args, int* status) { return RunDbtool(args, status); }
};

TEST_F(DbtoolTagTest, IndexSearchAndDumpInTagOrder) {
  const std::string t = dir_ + "/conn";
  int status = 0;
  Run("create " + t + " --level 4 LOCALPO:C:8 REMOTEPO:C:8 MSGS:N:6", &status);
  ASSERT_EQ(status, 0);
  std::FILE* in = std::fopen((dir_ + "/rows.csv").c_str(), "w");
  std::fputs("LOCALPO,REMOTEPO,MSGS\nOSLO,ROMA,3\nBERN,OSLO,1\nOSLO,BERN,7\nBERN,ROMA,2\n", in);
  std::fclose(in);
  Run("append " + t + " < " + dir_ + "/rows.csv", &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(Run("index " + t + " pair LOCALPO,REMOTEPO", &status), "pair 1\n");
  EXPECT_EQ(Run("index " + t + " local LOCALPO", &status), "local 2\n");
  EXPECT_EQ(Run("search " + t + " local OSLO", &status),
            "LOCALPO,REMOTEPO,MSGS\nOSLO,ROMA,3\nOSLO,BERN,7\n");
  EXPECT_EQ(Run("search " + t + " pair OSLO,BERN", &status), "LOCALPO,REMOTEPO,MSGS\nOSLO,BERN,7\n");
  EXPECT_EQ(Run("search " + t + " local PARIS", &status), "LOCALPO,REMOTEPO,MSGS\n");
  Run("delete " + t + " 2", &status);
  EXPECT_EQ(Run("dump " + t + " --tag pair", &status),
            "LOCALPO,REMOTEPO,MSGS\nBERN,ROMA,2\nOSLO,BERN,7\nOSLO,ROMA,3\n");
  // An unnamed key is a key all the same: MSGS gets its tag on first use.
  EXPECT_EQ(Run("dump " + t + " --tag MSGS", &status),
            "LOCALPO,REMOTEPO,MSGS\nBERN,ROMA,2\nOSLO,ROMA,3\nOSLO,BERN,7\n");
  EXPECT_EQ(status, 0);
  Run("search " + t + " pair OSLO", &status);
  EXPECT_NE(status, 0) << "a value needs one part per part of the key";
}

}  // namespace
