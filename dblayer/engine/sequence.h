// Number sequences of a table's fields, kept in the companion index so that every process
// that opens the table draws from the same counter.
//
// One 28-byte record per field f (0-based), little-endian, at companion offset
// field area + 51 N + 28 f (the second part of the field area):
//
//   offset  width  field
//        0     16  field number; -1: the field has no sequence
//        2     16  cycle flag: non-zero = start again when the range is left
//        4     32  next value (signed): what the next draw hands out
//        8     32  upper limit, exclusive; 0x80000000 = none
//       12     32  lower limit, exclusive; 0x7FFFFFFF = none
//       16     32  increment (signed)
//       20     16  exhausted: the range was left without cycling
//       22      6  zero
//
// A new companion holds 28 bytes of 0xFF per field (no sequence). A draw is one
// read-modify-write under the sequence region lock in shared mode, so two processes never
// hand out the same value.
#pragma once

#include <cstdint>

#include "table.h"

constexpr int32_t kSeqNoUpper = INT32_MIN;  // 0x80000000
constexpr int32_t kSeqNoLower = INT32_MAX;  // 0x7FFFFFFF

struct SequenceRecord {
  int16_t field = -1;
  uint16_t cycle = 0;
  int32_t next = 0;
  int32_t upper = kSeqNoUpper;
  int32_t lower = kSeqNoLower;
  int32_t increment = 0;
  uint16_t exhausted = 0;
};
void SequenceEncode(const SequenceRecord& s, uint8_t out[28]);
void SequenceDecode(const uint8_t in[28], SequenceRecord* s);

// One draw: hands out s->next and moves it on by the increment, leaving the range at a
// limit (or by 32-bit overflow) by cycling to the opposite limit or, without the cycle
// flag, by setting the exhausted flag and keeping the value.
int32_t SequenceStep(SequenceRecord* s);

// Reads / writes the record of field f of table t. In shared mode the sequence region is
// taken unless alreadyLocked, and released afterwards unless keepLock (always on failure
// when this call took it). 0; ADX_HEADER_READ / ADX_HEADER_WRITE; DB_SHARING; the
// companion's open error; DB_FIELD_NO for a field beyond the table.
int16_t AdxGetSeqRecord(DbfTable* t, uint16_t f, SequenceRecord* s, bool alreadyLocked,
                        bool keepLock);
int16_t AdxPutSeqRecord(DbfTable* t, uint16_t f, const SequenceRecord& s, bool alreadyLocked,
                        bool keepLock);

// The operations; DB_READONLY for a read-only companion where they write, DB_SEQ_MISSING
// for a field without a sequence, DB_SEQ_IN_USE for an exhausted one.
int16_t AdxSeqWrite(DbfTable* t, uint16_t f, int32_t next, int32_t upper, int32_t lower,
                    int32_t increment, uint16_t cycle);
int16_t AdxSeqRead(DbfTable* t, uint16_t f, SequenceRecord* out);
int16_t AdxSeqExists(DbfTable* t, uint16_t f);
int16_t AdxSeqNext(DbfTable* t, uint16_t f, int32_t* value);
int16_t AdxSeqDelete(DbfTable* t, uint16_t f);
