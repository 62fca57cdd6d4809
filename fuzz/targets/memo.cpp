// Memo files of the three layouts (dBASE III .DBT, dBASE IV .DBT with its free chain,
// FoxPro .FPT) beside a sound table: the first input byte picks the layout, the rest is
// the memo file. Every value is read, then a new value is written to the first record
// and must read back as written.
#include <cstring>

#include "harness.h"
#include "tablefuzz.h"

namespace {

struct Layout {
  const char* memoName;
  fuzz::TableFiles files;  // T.DBF and its companion, without the memo file
};
Layout g_layouts[3] = {{"T.DBT", {}}, {"T.DBT", {}}, {"T.FPT", {}}};

void WriteValue(TableHandle* h, uint32_t recno, const std::string& text) {
  uint8_t ref[5];
  FUZZ_CHECK(DbWriteMemo(h, recno, 1, ref, static_cast<uint32_t>(text.size() + 1), text.c_str()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartLayer();
  for (uint16_t level = 0; level < 3; ++level) {
    const std::string dir = fuzz::FreshTableDir();
    TableHandle* h = fuzz::CreateTable(dir + "/T.DBF", level,
                                       {fuzz::MakeField("NAME", DB_FT_TEXT, 8), fuzz::MakeField("NOTE", DB_FT_MEMO)});
    FUZZ_CHECK(h);
    const std::string values[] = {"first value", std::string(700, 'y'), "", "a memo\r\nof two lines"};
    for (const std::string& v : values) {
      std::vector<uint8_t> rec = fuzz::BlankRecord(h);
      DbSetValueText(rec.data(), h->fields[0], "row");
      FUZZ_CHECK(DbInsertRecord(h, rec.data()) == 0);
      if (!v.empty()) WriteValue(h, DbValueRecno(rec.data()), v);
    }
    FUZZ_CHECK(DbCloseTable(h) == 0);
    g_layouts[level].files = fuzz::CaptureDir(dir);
    g_layouts[level].files.erase(g_layouts[level].memoName);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Layout& layout = g_layouts[data[0] % 3];
  const std::string dir = fuzz::FreshTableDir();
  fuzz::LayDown(dir, layout.files);
  fuzz::WriteFile(dir + "/" + layout.memoName, data + 1, size - 1);
  TableHandle* h = fuzz::OpenTable(dir + "/T.DBF", 0);
  if (!h) return 0;
  fuzz::ReadAll(h, 16, true);
  // A value written into the damaged file reads back as written.
  const std::string text = "written " + std::string(data[0] & 0x80 ? 600 : 5, 'z');
  uint8_t ref[5];
  if (DbWriteMemo(h, 1, 1, ref, static_cast<uint32_t>(text.size() + 1), text.c_str()) == 0) {
    std::vector<uint8_t> rec(h->valueRecordSize);
    const uint32_t first = 1;
    uint16_t one = 1;
    FUZZ_CHECK(DbReadRecord(h, &one, &first, rec.data(), 0) == 0 && one == 1);
    std::string back;
    FUZZ_CHECK(fuzz::ReadMemoValue(h, rec.data(), 1, &back) == 0);
    FUZZ_CHECK(back == std::string(text.c_str(), text.size() + 1));
  }
  DbCloseTable(h);
  return 0;
}
