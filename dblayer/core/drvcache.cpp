// The driver cache quillset.dat in the program directory: the registry records of the
// driver libraries' table types, so that an unchanged library is registered without
// being loaded.
//
// Layout, little-endian:
//
//   offset          size      content
//   0               4         magic FE F2 01 45
//   4               2         version 5
//   6               2         255
//   8               2         offset of the first record: 12
//   10              2         record count n
//   12              n x 1058  records:
//                               0    4   checksum of the image (h = 2h + signed byte)
//                               4    8   zero
//                               12 534   the type's CategoryRecord image
//                               546 256  extension list text, NUL-terminated
//                               802 256  driver text, NUL-terminated (empty when none)
//   12 + n x 1058   43        stamp (DOS find record) of odbc.ini, when it existed
//   then            43        stamp of odbcinst.ini, when it existed
//
// Records are in registry order from the fifth type on; a library's first record carries
// its file name as short name, its further types follow with an empty short name. The
// images never carry pointers or handles: those fields are zero in the file and cleared
// again when read; every text is terminated and every count checked against the file.
#include "drvcache.h"

#include <cstring>
#include <string>

#include "core/le.h"
#include "core/registry.h"
#include "win/profile.h"

namespace {

const uint8_t kMagic[4] = {0xFE, 0xF2, 0x01, 0x45};
constexpr uint16_t kVersion = 5;
constexpr int kTries = 5;

std::string CachePath(const char* dir) { return std::string(dir) + "quillset.dat"; }

// Opens the cache with the share mode, retrying a sharing violation five times, 0.5 s apart.
uint16_t OpenWithRetry(const std::string& path, bool create, int16_t* h) {
  uint16_t rc = 0;
  for (int i = 0; i < kTries; ++i) {
    rc = create ? DosCreateFile(path.c_str(), h)
                : DosOpenFile(path.c_str(), DOS_READ | DOS_DENY_NONE, h);
    if (rc != DOSERR_SHARING) return rc;
    DosDelay(50);
  }
  return rc;
}

}  // namespace

uint32_t DriverCacheChecksum(const uint8_t* image) {
  uint32_t h = 0;
  for (uint16_t i = 0; i < CR_SIZE; ++i)
    h = 2u * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(image[i])));
  return h;
}

DriverCache ReadDriverCache(const char* dir) {
  DriverCache cache;
  int16_t h = -1;
  if (OpenWithRetry(CachePath(dir), false, &h) != 0) return cache;
  uint8_t head[12];
  uint32_t got = 0, pos = 0;
  bool ok = DosReadFile(h, head, 12, &got) == 0 && got == 12 && std::memcmp(head, kMagic, 4) == 0 &&
            LeGet16(head + 4) == kVersion && LeGet16(head + 10) != 0 &&
            DosSeekFile(h, LeGet16(head + 8), &pos) == 0 && pos == LeGet16(head + 8);
  // The count must fit the file before anything is allocated for it.
  uint32_t fileSize = 0;
  ok = ok && Int21FileSize(h, &fileSize) == 0 &&
       static_cast<uint64_t>(LeGet16(head + 10)) * kCacheRecord + LeGet16(head + 8) <= fileSize;
  if (ok) {
    const uint16_t n = LeGet16(head + 10);
    std::vector<uint8_t> records(static_cast<size_t>(n) * kCacheRecord);
    ok = DosReadFile(h, records.data(), static_cast<uint32_t>(records.size()), &got) == 0 &&
         got == records.size();
    for (uint16_t i = 0; ok && i < n; ++i) {
      const uint8_t* r = records.data() + i * kCacheRecord;
      // One bad record makes the whole cache unusable.
      ok = LeGet32(r) == DriverCacheChecksum(r + 12);
    }
    if (ok) {
      cache.records = std::move(records);
      cache.count = n;
      if (DosReadFile(h, cache.odbcIni, DOS_FIND_RECORD, &got) != 0 || got != DOS_FIND_RECORD)
        std::memset(cache.odbcIni, 0, DOS_FIND_RECORD);
      if (DosReadFile(h, cache.odbcInstIni, DOS_FIND_RECORD, &got) != 0 || got != DOS_FIND_RECORD)
        std::memset(cache.odbcInstIni, 0, DOS_FIND_RECORD);
    }
  }
  DosCloseFile(h);
  return cache;
}

void WriteDriverCache(const char* dir) {
  int16_t h = -1;
  if (OpenWithRetry(CachePath(dir), true, &h) != 0) return;
  const uint16_t n = static_cast<uint16_t>(RegistryCount() > 4 ? RegistryCount() - 4 : 0);
  std::vector<uint8_t> out(12 + static_cast<size_t>(n) * kCacheRecord);
  std::memcpy(out.data(), kMagic, 4);
  LePut16(&out[4], kVersion);
  LePut16(&out[6], 255);
  LePut16(&out[8], 12);
  LePut16(&out[10], n);
  for (uint16_t i = 0; i < n; ++i) {
    const CategoryRecord& r = Registry()[4 + i];
    uint8_t* rec = &out[12 + i * kCacheRecord];
    std::memcpy(rec + 12, r.image, CR_SIZE);
    LePut32(rec, DriverCacheChecksum(rec + 12));
    std::strncpy(reinterpret_cast<char*>(rec + 546), r.Extension(), 255);
    if (r.driverText) std::strncpy(reinterpret_cast<char*>(rec + 802), r.driverText, 255);
  }
  uint8_t stamp[DOS_FIND_RECORD];
  if (StampWindowsFile("odbc.ini", stamp) == 0) out.insert(out.end(), stamp, stamp + DOS_FIND_RECORD);
  if (StampWindowsFile("odbcinst.ini", stamp) == 0)
    out.insert(out.end(), stamp, stamp + DOS_FIND_RECORD);
  uint32_t put = 0;
  DosWriteFile(h, out.data(), static_cast<uint32_t>(out.size()), &put);
  DosCloseFile(h);
}

int16_t CompareFindStamps(const uint8_t* a, const uint8_t* b) {
  static const uint8_t kZero[DOS_FIND_RECORD] = {};
  if (std::memcmp(a, kZero, DOS_FIND_RECORD) == 0 || std::memcmp(b, kZero, DOS_FIND_RECORD) == 0)
    return -1;
  return std::memcmp(a + DOS_FIND_TIME, b + DOS_FIND_TIME, 8) == 0 &&
                 std::strncmp(reinterpret_cast<const char*>(a + DOS_FIND_NAME),
                              reinterpret_cast<const char*>(b + DOS_FIND_NAME), 13) == 0
             ? 0
             : -1;
}

int16_t StampWindowsFile(const char* name, uint8_t* stamp) {
  std::memset(stamp, 0, DOS_FIND_RECORD);
  char dir[145] = {};
  if (GetWindowsDirectory(dir, sizeof dir) == 0) return -1;
  std::string path = std::string(dir) + "\\" + name;
  uint16_t rc = DosFindFirst(path.c_str(), 0x27, stamp);
  if (rc != 0) std::memset(stamp, 0, DOS_FIND_RECORD);
  return static_cast<int16_t>(rc);
}
