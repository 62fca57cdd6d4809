// The options of the foreign table types in OpenTableInfo (layout in foreignopts.h).
#include "foreignopts.h"

#include <cstring>

#include "core/le.h"
#include "win/memory.h"

// Reads and writes the options kept in OpenTableInfo, and builds and reads the memory block that
// describes fixed-length columns. All option access goes through the byte functions, which map
// positions 0-3 to flags, 4-7 to typeId and 8-13 to rest by shifting, so the layout depends
// neither on struct padding nor on the machine's byte order. Words are built from two such bytes
// and may straddle members: the word at 3 has its low byte in flags and its high byte in typeId.
// Positions from 14 up read as 0 and ignore writes; a position must not be negative.
uint8_t InfoByte(const OpenTableInfo& info, int offset) {
  if (offset < 4) return static_cast<uint8_t>(info.flags >> (8 * offset));
  if (offset < 8) return static_cast<uint8_t>(info.typeId >> (8 * (offset - 4)));
  return offset < 14 ? info.rest[offset - 8] : 0;
}

void SetInfoByte(OpenTableInfo* info, int offset, uint8_t value) {
  if (offset < 4) {
    const int shift = 8 * offset;
    // Clears the one byte, then puts the value in: offset 2 gives shift 16, so only bits 16-23
    // change.
    info->flags = (info->flags & ~(0xFFu << shift)) | (static_cast<uint32_t>(value) << shift);
  } else if (offset < 8) {
    const int shift = 8 * (offset - 4);
    info->typeId = (info->typeId & ~(0xFFu << shift)) | (static_cast<uint32_t>(value) << shift);
  } else if (offset < 14) {
    info->rest[offset - 8] = value;
  }
}

uint16_t InfoWord(const OpenTableInfo& info, int offset) {
  return static_cast<uint16_t>(InfoByte(info, offset) | (InfoByte(info, offset + 1) << 8));
}

void SetInfoWord(OpenTableInfo* info, int offset, uint16_t value) {
  SetInfoByte(info, offset, static_cast<uint8_t>(value));
  SetInfoByte(info, offset + 1, static_cast<uint8_t>(value >> 8));
}

void SetDelimitedOptions(OpenTableInfo* info, const DelimitedTextOptions& options) {
  SetInfoByte(info, 0, static_cast<uint8_t>(options.delimiter));
  SetInfoWord(info, 1, options.oem ? 1 : 0);
  SetInfoWord(info, 3, options.header ? 1 : 0);
}

DelimitedTextOptions GetDelimitedOptions(const OpenTableInfo& info) {
  DelimitedTextOptions o;
  o.delimiter = static_cast<char>(InfoByte(info, 0));
  o.oem = InfoWord(info, 1) != 0;
  o.header = InfoWord(info, 3) != 0;
  return o;
}

// Replaces the whole of flags and typeId and the word at 12; bytes 8-11 keep what they held.
void SetFixedOptions(OpenTableInfo* info, const FixedTextOptions& options) {
  const uint32_t handle = LongTextHandleValue(options.columns);
  for (int i = 0; i < 4; ++i) SetInfoByte(info, i, static_cast<uint8_t>(handle >> (8 * i)));
  SetInfoWord(info, 4, options.count);
  SetInfoWord(info, 6, options.oem ? 1 : 0);
  SetInfoWord(info, 12, options.header ? 1 : 0);
}

FixedTextOptions GetFixedOptions(const OpenTableInfo& info) {
  FixedTextOptions o;
  uint32_t handle = 0;
  for (int i = 0; i < 4; ++i) handle |= static_cast<uint32_t>(InfoByte(info, i)) << (8 * i);
  o.columns = LongTextHandle(handle);
  o.count = InfoWord(info, 4);
  o.oem = InfoWord(info, 6) != 0;
  o.header = InfoWord(info, 12) != 0;
  return o;
}

HGLOBAL NewFixedColumnBlock(const FixedTextColumn* columns, uint16_t count) {
  HGLOBAL block = GlobalAlloc(GHND, static_cast<DWORD>(count) * kFixedTextColumnSize);
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  if (!p) {
    // A block that was allocated but cannot be locked is freed here, so the caller gets either a
    // filled block or nothing to free.
    if (block) GlobalFree(block);
    return nullptr;
  }
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t* c = p + i * kFixedTextColumnSize;
    // At most 32 characters are kept and the last byte is forced to 0, so a longer name is cut.
    // The words that follow sit at odd offsets and are therefore stored bytewise.
    std::memcpy(c, columns[i].name, 32);
    c[32] = 0;
    LePut16(c + 33, static_cast<uint16_t>(columns[i].type));
    LePut16(c + 35, columns[i].start);
    LePut16(c + 37, columns[i].width);
  }
  GlobalUnlock(block);
  return block;
}

bool GetFixedColumn(HGLOBAL block, uint16_t i, FixedTextColumn* column) {
  // Column 2 needs 3 * 39 = 117 bytes. GlobalSize may report more than was asked for, so passing
  // this test does not prove that i is below the stored count.
  if (GlobalSize(block) < (static_cast<DWORD>(i) + 1) * kFixedTextColumnSize) return false;
  const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
  if (!p) return false;
  const uint8_t* c = p + i * kFixedTextColumnSize;
  std::memcpy(column->name, c, 32);
  column->name[32] = 0;
  column->type = static_cast<int16_t>(LeGet16(c + 33));
  column->start = LeGet16(c + 35);
  column->width = LeGet16(c + 37);
  GlobalUnlock(block);
  return true;
}

void FreeFixedColumns(OpenTableInfo* info) {
  // The record must hold fixed-length options, since the first four bytes are taken as a handle.
  // Reading all options first lets the OEM and header-line flags survive the write back, and the
  // cleared handle makes a second call free nothing.
  FixedTextOptions o = GetFixedOptions(*info);
  if (o.columns) GlobalFree(o.columns);
  o.columns = nullptr;
  o.count = 0;
  SetFixedOptions(info, o);
}
