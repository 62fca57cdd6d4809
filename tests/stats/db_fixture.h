// A statistics database in a scratch directory, with an owner that keeps object names in
// a map, for the tests of the statistics tables.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "stats/db/records.h"

// Objects by name with ids from 11; connections with their two aggregate slots.
class FakeOwner : public DBRecordOwner {
 public:
  DWORD GetObjectId(LPCSTR name, DWORD type) override;
  CString GetObjectName(DWORD id) override;
  DWORD* GetConnAggregateSlot(DWORD localId, DWORD remoteId) override;
  void ResetConnAggregateSlots() override;
  DWORD GetConnGranularity() override { return granularity; }
  BOOL GetConnDistinguishRouters() override { return FALSE; }

  std::map<std::string, std::pair<DWORD, DWORD>> objects;  // name -> (id, type)
  std::map<std::pair<DWORD, DWORD>, DWORD[2]> slots;        // (smaller, larger) -> slots
  DWORD nextId = 11;
  DWORD granularity = 15;  // minutes
};

class StatDbTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The file of a table as the system finds it (names match without regard to case).
  std::string HostPath(const std::string& name) const;
  // The table's file header: field names, types, widths; fields in file order.
  struct HeaderField {
    std::string name;
    char type;
    int width;
  };
  std::vector<HeaderField> ReadHeader(const std::string& file) const;
  // Sets a local time (TZ pinned by SetUp).
  static STATTIME Time(int y, int mo, int d, int h, int mi) { return CTime(y, mo, d, h, mi, 0).GetTime(); }

  std::string dir_;
  CXDatabase db_;
  FakeOwner owner_;
};
