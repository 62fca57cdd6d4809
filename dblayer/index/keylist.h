// Key lists: an unsorted buffer of fixed-length entries, spilled to a temporary file when
// it is full, that collects (first value, second value) pairs and hands them to a work file.
// An entry is the second value's bytes followed by the first value's bytes.
#pragma once

#include <cstdint>

#include "index/workfile.h"

struct KeyList {
  uint32_t spilled;       // full buffers written to the spill file
  uint8_t* buffer;        // WorkAlloc
  uint16_t bufferSize;
  uint16_t count;         // entries in the buffer
  uint16_t capacity;      // entries that fit the buffer
  uint16_t entrySize;
  uint16_t firstSize;
  uint16_t secondSize;    // entrySize - firstSize
  int16_t spillHandle;    // -1 none
  int16_t spillNumber;    // unique number of the spill file, -1 none
  WorkTempFile spillFile;
};

// A new list for entries of entrySize bytes whose first value takes firstSize of them. The
// buffer is the largest of 32766, 16382 ... 510 bytes that can be had. 0 with *out;
// DB_NO_MEMORY; DB_KEY_LIST when not one entry fits the largest buffer.
int16_t KeyListCreate(uint16_t firstSize, uint16_t entrySize, KeyList** out);
// Adds an entry; a full buffer goes to the spill file first. 0, WORK_WRITE, or the code of
// making the spill file.
int16_t KeyListAppend(KeyList* list, const uint8_t* first, const uint8_t* second);
// Hands the entries to reserved work file n (records = second values, each with its first
// value stored behind it) and frees the list, also on failure. WORK_WRITE when the last
// partial buffer cannot be written.
int16_t KeyListFinish(KeyList* list, int16_t n);
// Frees the buffer, deletes the spill file, frees the list (null is allowed).
void KeyListFree(KeyList* list);
