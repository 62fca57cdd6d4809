// dBASE IV .MDX files listed by a sound table: opened with the table as the monitor opens
// it (the index library checks the file; a damaged one is marked and rebuilt), a record
// appended and one rewritten (key updates); and the same bytes opened by the .MDX
// engine itself, every tag walked in order and a key of each computed.
#include <cstring>

#include "harness.h"
#include "mdx/mdx.h"
#include "mdxlayout.h"
#include "tablefuzz.h"

namespace {

fuzz::TableFiles g_template;  // SALES.DBF and its companion, which lists SALES.MDX

void Fill(TableHandle* h, std::vector<uint8_t>* rec, const char* name, double num) {
  *rec = fuzz::BlankRecord(h);
  DbSetValueText(rec->data(), h->fields[0], name);
  DbSetValueNumber(rec->data(), h->fields[1], num);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartLayer();
  const std::string dir = fuzz::FreshTableDir();
  TableHandle* h = fuzz::CreateTable(dir + "/SALES.DBF", 1,
                                     {fuzz::MakeField("NAME", DB_FT_TEXT, 8), fuzz::MakeField("NUM", DB_FT_NUMBER, 4)});
  FUZZ_CHECK(h);
  for (const auto& [name, num] : {std::pair{"ann", 3.0}, {"bob", 1.0}, {"cid", 2.0}}) {
    std::vector<uint8_t> rec;
    Fill(h, &rec, name, num);
    FUZZ_CHECK(DbInsertRecord(h, rec.data()) == 0);
  }
  {
    StoredLayout host(dir + "/SALES.MDX");
    FUZZ_CHECK(Int21Create(host.path.c_str(), DOS_DENY_NONE, &host.handle) == 0);
    const std::vector<mdx::TagSpec> tags = {{"BYNAME", "NAME", "", false, false},
                                            {"BYNUM", "NUM", "NUM > 1", false, true}};
    FUZZ_CHECK(mdx::Index::Create(&host, "SALES", tags) == 0);
  }
  FUZZ_CHECK(DbSetExtIdx(h, "SALES.MDX\0") == 0);
  uint16_t size = 0, needed = 0;
  FUZZ_CHECK(DbGetExtIdx(h, &size, &needed, nullptr) == 0 && needed > 1);
  FUZZ_CHECK(DbCloseTable(h) == 0);
  g_template = fuzz::CaptureDir(dir);
  g_template.erase("SALES.MDX");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dir = fuzz::FreshTableDir();
  fuzz::LayDown(dir, g_template);
  fuzz::WriteFile(dir + "/SALES.MDX", data, size);
  if (TableHandle* h = fuzz::OpenTable(dir + "/SALES.DBF", 0)) {
    std::vector<uint8_t> rec;
    Fill(h, &rec, "dan", 4);
    DbInsertRecord(h, rec.data());
    Fill(h, &rec, "abe", 0);
    DbSetValueRecno(rec.data(), 2);
    DbModifyRecord(h, rec.data());
    DbCloseTable(h);
  }

  // The engine on its own, over the input as it came.
  fuzz::WriteFile(dir + "/DIRECT.MDX", data, size);
  StoredLayout host(dir + "/DIRECT.MDX");
  std::unique_ptr<mdx::Index> index;
  if (mdx::Index::Open(&host, false, &index) != 0) return 0;
  FUZZ_CHECK(index != nullptr);
  uint8_t stored[13] = {' ', 'e', 'v', 'e', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', '7'};
  const mdx::Record record{stored, 1};
  for (int i = 0; i < index->TagCount(); ++i) {
    mdx::Tag* tag = index->TagAt(i);
    FUZZ_CHECK(tag != nullptr);
    size_t visited = 0;
    index->Walk(tag, [&](const mdx::Key& key, uint32_t) {
      FUZZ_CHECK(key.length <= sizeof key.bytes);
      // No tag holds more keys than the file has bytes.
      return ++visited <= size;
    });
    FUZZ_CHECK(visited <= size);
    mdx::Key key;
    if (index->ComputeKey(tag, record, &key) == 0) FUZZ_CHECK(key.length <= sizeof key.bytes);
    index->Passes(tag, record);
  }
  index->Close();
  return 0;
}
