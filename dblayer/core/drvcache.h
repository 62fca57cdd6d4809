// The driver cache quillset.dat (see drvcache.cpp for its layout).
#pragma once

#include <cstdint>
#include <vector>

#include "core/dos.h"

constexpr uint16_t kCacheRecord = 1058;

struct DriverCache {
  std::vector<uint8_t> records;  // count x 1058 bytes
  uint16_t count = 0;
  uint8_t odbcIni[DOS_FIND_RECORD] = {};     // stamp of odbc.ini, all zero when none
  uint8_t odbcInstIni[DOS_FIND_RECORD] = {}; // stamp of odbcinst.ini
};

// h = 2h + byte (as a signed 8-bit value) over the 534 image bytes, modulo 2^32.
uint32_t DriverCacheChecksum(const uint8_t* image);
// Reads the cache of the program directory dir (DOS form, ending in a backslash). A
// missing, short, damaged or locked file gives an empty cache.
DriverCache ReadDriverCache(const char* dir);
// Writes the registry's driver types (from the fifth type on) to the cache.
void WriteDriverCache(const char* dir);
// 0 when both stamps are present and equal, else -1.
int16_t CompareFindStamps(const uint8_t* a, const uint8_t* b);
// The stamp of a file of the Windows directory (odbc.ini, odbcinst.ini): 0 and the stamp,
// else non-zero and a zeroed stamp.
int16_t StampWindowsFile(const char* name, uint8_t* stamp);
