// A started layer and a scratch directory for each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dblayer.h"
#include "talwexpr.h"

class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The path of a file in the scratch directory.
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // The bytes of a file.
  std::vector<uint8_t> Bytes(const std::string& path) const;
  // Creates a table of the level (type index 0, 1, 2) with the fields.
  TableHandle* Create(const std::string& name, uint16_t type, std::vector<FieldDesc> fields);
  TableHandle* Open(const std::string& name, uint16_t type = 1);

  std::string dir_;
  std::string savedTmp_;  // TMPDIR before the test
};

struct ExprSet;
// Resolves a field name of the table given as context (a TableHandle*), for EXPRPARSE.
int16_t ResolveField(const char*, const char* name, uint32_t* ref, int16_t* type, int16_t* size,
                     int16_t* caseFlag, ExprContext data);
// An ascending index key of the formulas over the fields of table h, for DbIndex; the
// caller frees it with EXPRDELS.
ExprSet* IndexKey(TableHandle* h, const std::vector<const char*>& formulas);

// The first records of a table (at most max), each a value record.
std::vector<std::vector<uint8_t>> ReadRows(TableHandle* h, uint16_t max = 200);

// A field descriptor for a create request.
FieldDesc Field(const char* name, int16_t type, uint16_t width = 0, int16_t decimals = 0);
