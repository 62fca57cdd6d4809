// The engine over an .MDX file that it did not write: mdx_writer.h lays out the tags from
// the file format alone, the engine finds and walks every key of them, takes appends, and
// Perl's XBase still reads the result in the order the table calls for.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "mdx_fixture.h"
#include "mdx_writer.h"

namespace {

using mdxtest::Table;
using mdxwriter::TagDef;

// Records as stored: NAME 1-10, AMOUNT 11-19, WHEN 20-27, CODE 28-31, OK 32.
std::string Field(Table& t, uint32_t r, size_t from, size_t len) { return t.RecordText(r).substr(from, len); }

// The tags of check_tags.pl, with the entries each record gives, as the writer encodes them.
std::vector<TagDef> Tags(Table& table) {
  std::vector<TagDef> tags = {{"NAME", "UPPER(NAME)", "", 'C', 10, false, false, {}},
                              {"AMOUNT", "AMOUNT", "", 'N', 12, false, false, {}},
                              {"WHEN", "WHEN", "", 'D', 8, false, true, {}},
                              {"CODEUNIQ", "CODE", "", 'C', 4, true, false, {}},
                              {"OKNAME", "NAME+CODE", "OK .AND. .NOT. DELETED()", 'C', 14, false, false, {}}};
  for (uint32_t r = 1; r <= table.RecordCount(); ++r) {
    std::string upper = Field(table, r, 1, 10);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    tags[0].entries.push_back(mdxwriter::CharEntry(upper, 10, r));
    tags[1].entries.push_back(mdxwriter::NumberEntry(Field(table, r, 11, 9), r));
    tags[2].entries.push_back(mdxwriter::DateEntry(Field(table, r, 20, 8), r));
    tags[3].entries.push_back(mdxwriter::CharEntry(Field(table, r, 28, 4), 4, r));
    if (Field(table, r, 32, 1) == "T" && Field(table, r, 0, 1) != "*")
      tags[4].entries.push_back(mdxwriter::CharEntry(Field(table, r, 1, 10) + Field(table, r, 28, 4), 14, r));
  }
  for (auto& t : tags) mdxwriter::Sort(t);
  return tags;
}

using Entries = std::vector<std::pair<std::string, uint32_t>>;
Entries Pairs(const TagDef& t) {
  Entries out;
  for (auto& e : t.entries) out.emplace_back(e.key, e.recno);
  return out;
}
Entries Walk(mdx::Index* index, const std::string& name) {
  Entries out;
  mdx::Tag* tag = index->FindTag(name);
  EXPECT_NE(tag, nullptr) << name;
  if (tag == nullptr) return out;
  EXPECT_EQ(index->Walk(tag, [&](const mdx::Key& k, uint32_t r) {
    out.emplace_back(std::string(reinterpret_cast<const char*>(k.bytes), k.length), r);
    return true;
  }), 0) << name;
  return out;
}

// Writes the .DBF beside the index and runs check_tags.pl over the pair: its output.
std::string CheckTags(Table& table, const std::string& dir) {
  table.WriteDbf(dir + "/T.DBF");
  std::string cmd = "perl " MDX_TEST_DIR "/check_tags.pl " + dir + "/T.DBF " + table.Path() + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return "popen failed";
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  if (pclose(p) != 0) out += "(exit status not 0)";
  return out;
}

TEST(MdxWriterTest, TheEngineSeeksWalksAndAppendsToAFileItDidNotWrite) {
  std::string dir = mdxtest::TempDir();
  Table table({{"NAME", 'C', 10}, {"AMOUNT", 'N', 9, 2}, {"WHEN", 'D', 8}, {"CODE", 'C', 4}, {"OK", 'L', 1}},
              dir + "/T.MDX");
  // Repeated names in mixed case, negative, zero and fractional amounts, blank and
  // repeated dates, repeated codes for the unique tag, deleted records.
  const char* names[] = {"alpha", "Beta", "ALPHA", "gamma", "beta", "Delta", "", "zeta"};
  const char* amounts[] = {"12.50", "-3", "0", "1000", "-0.25", "7.05", "-1250.75", "12.5", "99999.99", ""};
  const char* dates[] = {"19990307", "", "20000229", "18991231", "20261221", "19990307", "21000101"};
  auto record = [&](int i, const char* code) {
    return std::vector<std::string>{names[i % 8], amounts[i % 10], dates[i % 7], code, i % 3 ? "T" : "F"};
  };
  for (int i = 0; i < 40; ++i) {
    char code[8];
    std::snprintf(code, sizeof code, "C%02d", i % 25);
    table.Append(record(i, code), i % 7 == 4);
  }
  std::vector<TagDef> written = Tags(table);
  ASSERT_TRUE(mdxwriter::Write(table.Path(), "T", written));
  ASSERT_EQ(CheckTags(table, dir), "checked\n") << "the written file";

  std::unique_ptr<mdx::Index> index;
  ASSERT_EQ(mdx::Index::Open(&table, false, &index), 0);
  ASSERT_EQ(index->TagCount(), 5);
  for (auto& t : written) {
    mdx::Tag* tag = index->FindTag(t.name);
    ASSERT_NE(tag, nullptr) << t.name;
    EXPECT_EQ(tag->KeyType(), t.type) << t.name;
    EXPECT_EQ(tag->KeyLength(), t.keyLength) << t.name;
    EXPECT_EQ(tag->Unique(), t.unique) << t.name;
    EXPECT_EQ(tag->Descending(), t.descending) << t.name;
    EXPECT_EQ(tag->Filter(), t.filter) << t.name;
    EXPECT_EQ(Walk(index.get(), t.name), Pairs(t)) << t.name;
  }
  // Every key the engine computes from a record is the writer's, and is found at that
  // record number alone: the exact pair comes out, a wrong record number is not found.
  for (auto& t : written) {
    mdx::Tag* tag = index->FindTag(t.name);
    for (auto& e : t.entries) {
      mdx::Key key;
      ASSERT_EQ(index->ComputeKey(tag, {table.Data(e.recno), e.recno}, &key), t.keyLength);
      ASSERT_EQ(std::string(reinterpret_cast<const char*>(key.bytes), key.length), e.key)
          << t.name << " record " << e.recno;
      EXPECT_EQ(index->Remove(tag, key, e.recno + 1000), mdx::kErrNotFound) << t.name;
      ASSERT_EQ(index->Remove(tag, key, e.recno), 0) << t.name << " record " << e.recno;
      ASSERT_EQ(index->Add(tag, key, e.recno), 0) << t.name << " record " << e.recno;
    }
    EXPECT_EQ(Walk(index.get(), t.name), Pairs(t)) << t.name;
  }
  // A unique clash is refused against the written keys.
  std::string clash = table.Format(record(3, "C03"));
  mdx::Index* files[] = {index.get()};
  EXPECT_EQ(mdx::UpdateRecord(files, nullptr, reinterpret_cast<const uint8_t*>(clash.data()), 41),
            mdx::kUnique);
  // Appends, enough to split the written leaves.
  for (int i = 40; i < 110; ++i) {
    char code[8];
    std::snprintf(code, sizeof code, "Z%03d", i);
    uint32_t r = table.Append(record(i, code), i % 7 == 4);
    ASSERT_EQ(mdx::UpdateRecord(files, nullptr, table.Data(r), r), 0) << r;
  }
  ASSERT_EQ(index->Close(), 0);
  index.reset();
  table.TakeBack();

  std::vector<TagDef> want = Tags(table);
  ASSERT_EQ(mdx::Index::Open(&table, false, &index), 0);
  for (auto& t : want) EXPECT_EQ(Walk(index.get(), t.name), Pairs(t)) << t.name;
  index.reset();
  table.TakeBack();

  EXPECT_EQ(CheckTags(table, dir), "checked\n") << "after the appends";
  std::filesystem::remove_all(dir);
}

// A numeric key holds the field's own digits: printed to 16 digits, 99999.99 would become
// 9999999000000001 where another program's file holds 9999999, and deleting or rewriting
// that record would not find its key.
TEST(MdxWriterTest, NumericKeysHoldTheFieldsDigitsOnly) {
  std::string dir = mdxtest::TempDir();
  Table table({{"AMOUNT", 'N', 9, 2}}, dir + "/T.MDX");
  std::vector<TagDef> tags = {{"AMOUNT", "AMOUNT", "", 'N', 12, false, false, {}}};
  for (const char* v : {"99999.99", "0.1", "-0.7", "1234.56"}) {
    uint32_t r = table.Append({v});
    tags[0].entries.push_back(mdxwriter::NumberEntry(v, r));
  }
  ASSERT_TRUE(mdxwriter::Write(table.Path(), "T", tags));
  std::unique_ptr<mdx::Index> index;
  ASSERT_EQ(mdx::Index::Open(&table, false, &index), 0);
  mdx::Index* files[] = {index.get()};
  for (auto& e : tags[0].entries) {
    mdx::Key key;
    ASSERT_EQ(index->ComputeKey(index->TagAt(0), {table.Data(e.recno), e.recno}, &key), 12);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(key.bytes), 12), e.key) << e.recno;
    EXPECT_EQ(mdx::UpdateRecord(files, table.Data(e.recno), nullptr, e.recno), 0) << e.recno;
  }
  index.reset();
  table.TakeBack();
  std::filesystem::remove_all(dir);
}

}  // namespace
