// Restructure of a table with listed .MDX files: they are opened again with their keys held
// to the fields that come from the old table, and a file whose tag names a new field
// leaves the list.
#include <string>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "engine/table.h"
#include "fixture.h"
#include "index/adxfile.h"
#include "mdx/mdx.h"
#include "mdxlayout.h"

namespace {

class RestructureMdxTest : public LayerTest {
 protected:
  void TearDown() override {
    if (h_) DbCloseTable(h_);
    LayerTest::TearDown();
  }
  void MakeIndex(const std::string& name, const char* tag, const char* expression) {
    StoredLayout host(Path(name));
    ASSERT_EQ(Int21Create(host.path.c_str(), DOS_DENY_NONE, &host.handle), 0);
    const std::vector<mdx::TagSpec> tags = {{tag, expression, "", false, false}};
    ASSERT_EQ(mdx::Index::Create(&host, "SALES", tags), 0);
  }
  std::string List() {
    char buffer[256];
    uint16_t size = sizeof buffer, needed = 0;
    EXPECT_EQ(AdxGetExtIdx(AsDbf(h_), &size, &needed, buffer), 0);
    return size ? std::string(buffer, size - 1u) : "";
  }
  TableHandle* h_ = nullptr;
};

TEST_F(RestructureMdxTest, AFileWhoseTagNamesANewFieldLeavesTheList) {
  h_ = Create("SALES", 1, {Field("NAME", DB_FT_TEXT, 8), Field("NUM", DB_FT_NUMBER, 4)});
  ASSERT_NE(h_, nullptr);
  MakeIndex("BYNUM.MDX", "BYNUM", "NUM");
  MakeIndex("BYNAME.MDX", "BYNAME", "NAME");
  const std::string both("BYNUM.MDX\0BYNAME.MDX\0", 21);
  ASSERT_EQ(AdxSetExtIdx(AsDbf(h_), static_cast<uint16_t>(both.size()), both.data()), 0);
  ASSERT_EQ(List(), both);

  // NAME dropped and a new NAME added: the name is the same, the values are not.
  FieldDesc request[2] = {Field("NAME", -1), Field("NAME", DB_FT_TEXT, 8)};
  request[0].fieldNo = 0;
  request[1].fieldNo = -1;
  ASSERT_EQ(DbAlterTable(&h_, 2, request), 0);
  ASSERT_STREQ(h_->fields[1].name, "NAME");
  EXPECT_EQ(List(), std::string("BYNUM.MDX\0", 10));
  EXPECT_TRUE(MdxFilesOpen(AsDbf(h_)));

  // Fields that stay keep their files.
  FieldDesc wider = Field("NAME", DB_FT_TEXT, 10);
  wider.fieldNo = 1;
  ASSERT_EQ(DbAlterTable(&h_, 1, &wider), 0);
  EXPECT_EQ(List(), std::string("BYNUM.MDX\0", 10));
}

}  // namespace
