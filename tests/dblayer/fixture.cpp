/*
 * Gives each test a started layer in a new scratch directory, and helpers to make tables, read
 * their records and build index keys. SetUp points the program path, the settings directory and
 * TMPDIR at that directory before it starts the layer, so that the start already sees them.
 * TearDown goes the other way: it stops the layer, restores the environment and then deletes the
 * directory. Create and Open report a failure to the running test and return null, so a caller
 * must check the handle before using it.
 */
#include "fixture.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "talwexpr.h"
#include "toolhost.h"
#include "win/module.h"

void LayerTest::SetUp() {
  // mkdtemp writes the final name over the six X, so the template has to be a writable array.
  char tmpl[] = "/tmp/dblayer-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  // The scratch directory is the program directory: no driver library, no driver cache.
  WinSetProgramPath((dir_ + "/talwiew").c_str());
  setenv("BRISLE_WINDIR", dir_.c_str(), 1);  // WIN.INI and its friends of this test
  // Temporary tables of this test too: tests that run at once would otherwise share one
  // directory, and a name one of them deleted could be taken by another at once.
  if (const char* tmp = getenv("TMPDIR")) savedTmp_ = tmp;
  setenv("TMPDIR", dir_.c_str(), 1);
  DbToolRegisterProgram();
  ASSERT_EQ(DbLayerInit(nullptr, nullptr, nullptr), 0);
}

void LayerTest::TearDown() {
  DbLayerExit();
  WinSetProgramPath("");
  unsetenv("BRISLE_WINDIR");
  // An empty savedTmp_ stands for a TMPDIR that was not set, so one that was set to an empty text
  // is unset here too.
  if (savedTmp_.empty()) unsetenv("TMPDIR");
  else setenv("TMPDIR", savedTmp_.c_str(), 1);
  std::string cmd = "rm -rf '" + dir_ + "'";
  if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir_;
}

std::vector<uint8_t> LayerTest::Bytes(const std::string& path) const {
  std::ifstream in(path, std::ios::binary);
  // The empty braces make the end iterator. A file that cannot be opened gives an empty vector and
  // no failure.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TableHandle* LayerTest::Create(const std::string& name, uint16_t type,
                               std::vector<FieldDesc> fields) {
  TableHandle* h = nullptr;
  OpenTableInfo info{};
  int16_t rc = DbCreateTable(type, 0, Path(name).c_str(), static_cast<uint16_t>(fields.size()),
                             fields.data(), &h, &info);
  EXPECT_EQ(rc, 0) << DbResultText(rc);
  return rc == 0 ? h : nullptr;
}

TableHandle* LayerTest::Open(const std::string& name, uint16_t type) {
  TableHandle* h = nullptr;
  OpenTableInfo info{};
  int16_t rc = DbOpenTable(type, 0, Path(name).c_str(), &h, &info);
  EXPECT_EQ(rc, 0) << DbResultText(rc);
  return rc == 0 ? h : nullptr;
}

FieldDesc Field(const char* name, int16_t type, uint16_t width, int16_t decimals) {
  FieldDesc f{};
  f.type = type;
  f.width = width;
  f.decimals = decimals;
  // At most 32 bytes are copied. A shorter name is ended by the zeros that f starts with.
  std::strncpy(f.name, name, 32);
  return f;
}

std::vector<std::vector<uint8_t>> ReadRows(TableHandle* h, uint16_t max) {
  std::vector<uint8_t> buffer(size_t{h->valueRecordSize} * max);
  // count goes in as the room in the buffer and comes back as the number of records read. There is
  // a single read call, so a table with more than max records is cut to the first max.
  uint16_t count = max;
  EXPECT_EQ(DbReadFirst(h, 0, &count, buffer.data()), 0);
  std::vector<std::vector<uint8_t>> rows;
  for (uint16_t i = 0; i < count; ++i)
    rows.emplace_back(buffer.begin() + i * h->valueRecordSize,
                      buffer.begin() + (i + 1) * h->valueRecordSize);
  return rows;
}

// Resolves a field name of the table given as context, for EXPRPARSE.
int16_t ResolveField(const char*, const char* name, uint32_t* ref, int16_t* type, int16_t* size,
                     int16_t* caseFlag, ExprContext data) {
  // IndexKey passes the table handle through the expression library as the context, and here it is
  // turned back. Names are compared without regard to case, and the field's index becomes the
  // reference. A text of width 20 gets size 21, with its closing zero; other types get 8.
  const auto* h = reinterpret_cast<const TableHandle*>(data);
  for (uint16_t i = 0; i < h->fieldCount; ++i) {
    if (strcasecmp(h->fields[i].name, name) != 0) continue;
    *ref = i;
    *type = h->fields[i].type;
    *size = static_cast<int16_t>(h->fields[i].type == DB_FT_TEXT ? h->fields[i].width + 1 : 8);
    *caseFlag = 0;
    return 0;
  }
  return -1;
}

ExprSet* IndexKey(TableHandle* h, const std::vector<const char*>& formulas) {
  ExprSet* set = nullptr;
  EXPECT_EQ(EXPRCREATES(&set), 0);
  for (const char* f : formulas) {
    uint8_t code[256];
    // length goes in as the size of code and comes back as the length of the parsed formula, which
    // EXPRADDS then needs. It is set anew for each formula.
    uint16_t length = sizeof code, parsed = 0;
    EXPECT_EQ(EXPRPARSE(f, &length, code, ResolveField, nullptr, &parsed,
                        reinterpret_cast<ExprContext>(h)), 0) << f;
    int16_t type = 0, size = 0;
    EXPECT_EQ(EXPRTYPE(code, &type, &size), 0);
    EXPECT_EQ(EXPRADDS(code, length, type, static_cast<uint16_t>(size), 1, &set), 0);
  }
  return set;
}
