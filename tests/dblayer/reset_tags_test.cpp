// A reset of the indexes in shared mode (a writer killed half-way left the tree-change
// mark) keeps every permanent tag: the tags are built again at once, so that none is lost
// when the program that reset them ends without using it, and the write that found the
// mark stores its own record.
#include <string>
#include <vector>

#include "adxcheck.h"
#include "engine/table.h"
#include "fixture.h"
#include "index/tags.h"
#include "talwexpr.h"

namespace {

class ResetTagsTest : public LayerTest {
 protected:
  void TearDown() override {
    if (h_) DbCloseTable(h_);
    LayerTest::TearDown();
  }
  void Insert(const char* name, double num) {
    std::vector<uint8_t> rec(h_->valueRecordSize);
    DbSetValueText(rec.data(), h_->fields[0], name);
    DbSetValueNumber(rec.data(), h_->fields[1], num);
    ASSERT_EQ(DbInsertRecord(h_, rec.data()), 0);
  }
  TableHandle* h_ = nullptr;
};

TEST_F(ResetTagsTest, APermanentTagOutlivesAResetThatNobodyFollowsWithAReadOfIt) {
  const int force = 1;
  uint32_t login = 0;
  ASSERT_EQ(DbLogin(1, "4", nullptr, &force, 0, &login), 0);
  h_ = Create("T", 1, {Field("NAME", DB_FT_TEXT, 8), Field("NUM", DB_FT_NUMBER, 6)});
  ASSERT_NE(h_, nullptr);
  Insert("b", 2);
  Insert("a", 1);
  uint16_t byName = 0, byNum = 0;
  ExprSet* name = IndexKey(h_, {"NAME"});
  ExprSet* num = IndexKey(h_, {"NUM"});
  ASSERT_EQ(DbIndex(h_, 0, name, 1, 0, &byName), 0);
  ASSERT_EQ(DbIndex(h_, 0, num, 1, 0, &byNum), 0);
  EXPRDELS(name);
  EXPRDELS(num);
  // The mark of a writer killed half-way; the next append finds it, resets the indexes and
  // must still store its own record with its keys.
  ASSERT_EQ(AdxMarkTreeChange(AsDbf(h_), true), 0);
  Insert("c", 3);
  ASSERT_EQ(DbCloseTable(h_), 0);
  h_ = nullptr;
  const AdxCheckReport report = AdxCheckFile(Path("T.ADX"));
  ASSERT_TRUE(report.ok()) << report.Text();
  ASSERT_EQ(report.tags.size(), 2u) << "both tags are in the directory again";
  for (const AdxCheckTag& tag : report.tags) {
    std::vector<uint32_t> recnos;
    for (const AdxCheckPair& p : tag.pairs) recnos.push_back(p.recno);
    EXPECT_EQ(recnos, (std::vector<uint32_t>{2, 1, 3})) << "slot " << tag.slot;
  }
  h_ = Open("T");
  ASSERT_NE(h_, nullptr);
  const std::vector<std::vector<uint8_t>> rows = ReadRows(h_);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_STREQ(DbValueText(rows[2].data(), h_->fields[0]), "c");
  EXPECT_EQ(DbValueNumber(rows[2].data(), h_->fields[1]), 3);
}

}  // namespace
