// Key lists (see keylist.h). The spill file holds whole buffers one after the other, then
// the last partial one: entry i of the list lies at i x entry size.
#include "index/keylist.h"

#include <cstring>
#include <new>

#include "dblayer.h"

namespace {

// Writes the buffer's entries behind the spilled buffers.
int16_t WriteBuffer(KeyList* l) {
  const uint32_t at = l->spilled * l->capacity * l->entrySize;
  return WorkFileWriteAt(l->spillHandle, at, l->buffer, static_cast<uint32_t>(l->count) * l->entrySize);
}

}  // namespace

int16_t KeyListCreate(uint16_t firstSize, uint16_t entrySize, KeyList** out) {
  *out = nullptr;
  if (firstSize > entrySize) return DB_BAD_ARG;
  auto* l = new (std::nothrow) KeyList{};
  if (!l) return DB_NO_MEMORY;
  l->spillHandle = l->spillNumber = -1;
  for (uint32_t size = 32766; size >= 510 && !l->buffer; size = size / 2 - 1) {
    l->buffer = static_cast<uint8_t*>(WorkAlloc(size));
    l->bufferSize = static_cast<uint16_t>(size);
  }
  if (!l->buffer) {
    delete l;
    return DB_NO_MEMORY;
  }
  l->capacity = entrySize ? static_cast<uint16_t>(l->bufferSize / entrySize) : 0;
  if (l->capacity == 0) {
    KeyListFree(l);
    return DB_KEY_LIST;
  }
  l->entrySize = entrySize;
  l->firstSize = firstSize;
  l->secondSize = static_cast<uint16_t>(entrySize - firstSize);
  *out = l;
  return 0;
}

int16_t KeyListAppend(KeyList* l, const uint8_t* first, const uint8_t* second) {
  if (l->count == l->capacity) {
    if (l->spillHandle == -1) {
      int16_t rc = WorkFileCreate(&l->spillHandle, &l->spillNumber, &l->spillFile);
      if (rc != 0) return rc;
    }
    int16_t rc = WriteBuffer(l);
    if (rc != 0) return rc;
    ++l->spilled;
    l->count = 0;
  }
  uint8_t* e = l->buffer + static_cast<uint32_t>(l->count) * l->entrySize;
  std::memcpy(e, second, l->secondSize);
  std::memcpy(e + l->secondSize, first, l->firstSize);
  ++l->count;
  return 0;
}

int16_t KeyListFinish(KeyList* l, int16_t n) {
  WorkFileResult r;
  r.count = l->count + l->spilled * l->capacity;
  r.recordSize = l->secondSize;
  r.keyPartSize = l->firstSize;
  if (l->spilled) {
    int16_t rc = WriteBuffer(l);  // the last partial buffer: checked like the others
    if (rc != 0) {
      KeyListFree(l);
      return rc;
    }
    r.handle = l->spillHandle;
    r.unique = l->spillNumber;
    r.file = l->spillFile;
  } else {
    r.memory = l->buffer;
    r.memoryEntries = l->capacity;
    l->buffer = nullptr;
  }
  l->spillHandle = l->spillNumber = -1;  // the work file owns them now
  KeyListFree(l);
  return WorkFileAdopt(n, &r);
}

void KeyListFree(KeyList* l) {
  if (!l) return;
  WorkFree(l->buffer);
  WorkFileDelete(l->spillHandle, l->spillNumber, &l->spillFile);
  delete l;
}
