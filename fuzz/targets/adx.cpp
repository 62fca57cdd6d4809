// Companion index files (.ADX; the .OYZ beside another program's .ADX has the same
// layout) beside a sound table: opened as the monitor opens its tables, every tag walked
// in order and searched, a record appended and one rewritten (key maintenance in the
// damaged trees), and the tags walked again.
#include <cstring>

#include "harness.h"
#include "tablefuzz.h"

namespace {

fuzz::TableFiles g_template;  // T.DBF with four records, one deleted
struct TagInfo {
  uint16_t number, keyLength;
};
std::vector<TagInfo> g_tags;

void Fill(TableHandle* h, std::vector<uint8_t>* rec, const char* po, double sent, uint32_t day) {
  *rec = fuzz::BlankRecord(h);
  DbSetValueText(rec->data(), h->fields[0], po);
  DbSetValueNumber(rec->data(), h->fields[1], sent);
  DbSetValueDword(rec->data(), h->fields[2], day);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartLayer();
  const std::string dir = fuzz::FreshTableDir();
  TableHandle* h = fuzz::CreateTable(dir + "/T.DBF", 1,
                                     {fuzz::MakeField("PO", DB_FT_TEXT, 8), fuzz::MakeField("SENT", DB_FT_NUMBER, 6),
                                      fuzz::MakeField("DAY", DB_FT_DATE)});
  FUZZ_CHECK(h);
  const struct {
    const char* po;
    double sent;
    uint16_t day;
  } rows[] = {{"PO1", 10, 19}, {"PO2", 20, 20}, {"PO3", 5, 18}, {"PO1", 7, 21}};
  for (const auto& r : rows) {
    std::vector<uint8_t> rec;
    Fill(h, &rec, r.po, r.sent, fuzz::DayNumber(1995, 12, r.day));
    FUZZ_CHECK(DbInsertRecord(h, rec.data()) == 0);
  }
  for (const std::vector<const char*>& key : {std::vector<const char*>{"PO"}, {"SENT"}, {"PO", "DAY"}}) {
    TagInfo tag{};
    tag.number = fuzz::MakeTag(h, key, &tag.keyLength);
    g_tags.push_back(tag);
  }
  const uint32_t second = 2;
  FUZZ_CHECK(DbDeleteRecord(h, 1, &second) == 0);
  FUZZ_CHECK(DbCloseTable(h) == 0);
  g_template = fuzz::CaptureDir(dir);
  g_template.erase("T.ADX");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dir = fuzz::FreshTableDir();
  fuzz::LayDown(dir, g_template);
  fuzz::WriteFile(dir + "/T.ADX", data, size);
  TableHandle* h = fuzz::OpenTable(dir + "/T.DBF", 0);
  if (!h) return 0;
  // No tag can list more pairs than its file holds.
  const size_t limit = size + 16;
  auto walk = [&] {
    fuzz::ReadAll(h, 16, false);
    for (const TagInfo& t : g_tags) fuzz::ReadTag(h, t.number, t.keyLength, limit);
  };
  walk();
  const std::string key = std::string(1, '\0') + "PO1" + std::string(1, '\0');
  std::vector<uint8_t> found(4u * h->valueRecordSize);
  uint16_t count = 4;
  DbSearch(h, g_tags[0].number, key.data(), 0, &count, found.data());
  FUZZ_CHECK(count <= 4);
  std::vector<uint8_t> rec;
  Fill(h, &rec, "PO9", 99, fuzz::DayNumber(1996, 1, 1));
  DbInsertRecord(h, rec.data());
  Fill(h, &rec, "PO0", 1, fuzz::DayNumber(1995, 1, 1));
  DbSetValueRecno(rec.data(), 3);
  DbModifyRecord(h, rec.data());
  walk();
  DbCloseTable(h);
  return 0;
}
