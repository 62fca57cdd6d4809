// A started layer whose program directory holds the ODBC driver library, for the tests
// that open stored queries against real databases.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "dblayer.h"
#include "fixture.h"
#include "scratch.h"
#include "foreign/foreign.h"
#include "foreign/query.h"
#include "toolhost.h"
#include "win/module.h"
#include "win/text.h"

// A new directory below $TMPDIR (else /tmp).
inline std::string MakeScratch(const char* stem) {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + stem + "-XXXXXX";
  return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SqlLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeScratch("sql-layer");
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(std::system(("cp '" ODBC_DRIVER_PATH "' '" + dir_ + "/dbodbc.dll'").c_str()), 0);
    WinSetProgramPath((dir_ + "/talwiew").c_str());
    setenv("BRISLE_WINDIR", dir_.c_str(), 1);
    DbToolRegisterProgram();
    ASSERT_EQ(DbLayerInit(nullptr, nullptr, nullptr), 0);
    odbc_ = QryFindType("ODBC");
    ASSERT_GE(odbc_, 0);
  }
  void TearDown() override {
    SetServerLoginPrompt(nullptr);
    DbLayerExit();
    WinSetProgramPath("");
    unsetenv("BRISLE_WINDIR");
    if (std::system(("rm -rf '" + dir_ + "'").c_str()) != 0) ADD_FAILURE();
  }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Opens a .QRY file through the Query type.
  int16_t Open(const std::string& path, TableHandle** h) {
    OpenTableInfo info{};
    return DbOpenTable(3, 0, path.c_str(), h, &info);
  }
  // A memo or picture value of a snapshot row ("(null)" for none).
  std::string Memo(TableHandle* h, const std::vector<uint8_t>& row, const FieldDesc& f) {
    const auto field = static_cast<uint16_t>(&f - h->fields);
    if (DbValueIsNull(row.data(), f)) return "(null)";
    std::vector<char> buffer(65536);
    uint32_t size = static_cast<uint32_t>(buffer.size()), length = 0;
    uint8_t ref[5];
    std::memcpy(ref, row.data() + f.valueOffset, 5);
    EXPECT_EQ(DbReadMemo(h, DbValueRecno(row.data()), field, ref, &size, buffer.data(), &length, 0, 0), 0);
    if (f.type == DB_FT_MEMO && length > 0) --length;  // the text's zero byte
    return std::string(buffer.data(), length);
  }
  // A field by name.
  const FieldDesc& F(TableHandle* h, const char* name) {
    for (uint16_t i = 0; i < h->fieldCount; ++i)
      if (lstrcmpi(h->fields[i].name, name) == 0) return h->fields[i];
    ADD_FAILURE() << "no field " << name;
    return h->fields[0];
  }
  std::string dir_;
  int16_t odbc_ = -1;
};
