// The copy of a select's rows into its snapshot: the stored-query type's builder takes the
// first rows with it, the engine's lazy fill the rest (snapfill.cpp).
//
// A row of the select has its record id first (the select's record-id size s, maybe 0)
// and each field's flag byte and value at the field's valueOffset; the snapshot's row has
// the record number first (4 bytes) and its fields in the same order, a text at most as
// wide as the snapshot's field (a longer one is cut), numbers as the snapshot stores them,
// a memo or picture value written into the snapshot's memo file after the row, and the
// record id in a last field "RecId" when s > 0.
#pragma once

#include <cstdint>
#include <vector>

#include "dblayer.h"

// A snapshot text field whose width follows its longest value.
struct SnapshotWidth {
  uint16_t field;  // index in the snapshot
  uint16_t width;  // the width its values need so far
};

class SnapshotRows {
 public:
  // Reads the layouts of both tables. REQUIRES: the snapshot was made for the select's
  // fields (and a last field "RecId" when the select has record ids); buffer holds a row
  // of the select and stays valid while rows are copied. 0, DB_BAD_TYPE when the field
  // counts differ, DB_BAD_ARG when a row cannot hold its record id, or the failure of
  // reading a layout.
  int16_t Begin(TableHandle* select, TableHandle* snapshot, uint8_t* buffer);
  // Reads the next row of the select into the buffer and inserts it into the snapshot,
  // with its memo and picture values; *taken counts the inserted row (also when writing
  // a memo value failed afterwards). *ended (nothing inserted) when the select has no
  // row left. With widths, each listed text field's width is raised to the length of its
  // value + 10. 0 or the first failure of the select or the snapshot.
  int16_t CopyRow(uint32_t* taken, bool* ended, std::vector<SnapshotWidth>* widths);

 private:
  void ConvertRow(std::vector<SnapshotWidth>* widths);
  int16_t CopyMemos();

  TableHandle* select_ = nullptr;
  TableHandle* snapshot_ = nullptr;
  uint8_t* buffer_ = nullptr;     // the select's row
  const FieldDesc* from_ = nullptr;  // the select's fields
  const FieldDesc* to_ = nullptr;    // the snapshot's fields (RecId last)
  uint16_t count_ = 0;            // fields of the select
  uint16_t idSize_ = 0;           // the select's record-id size
  bool hasMemo_ = false;          // the snapshot has memo or picture fields
  std::vector<uint8_t> row_;      // the snapshot's row
  std::vector<uint8_t> memo_;     // one memo value
};
