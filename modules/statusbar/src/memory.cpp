// The tagged allocator of the library's areas, objects, id entries and texts.
//
// Each block starts with one tag byte in front of what the caller gets:
//
//   +-----+---------------------------+
//   | tag | the caller's size bytes   |    tag 0: a fixed block of the local heap
//   +-----+---------------------------+    tag 1: a shareable global block, locked
//
// The local heap is tried first; when it is full the block comes from the global heap and
// is locked at once. StatusFree finds the block's kind by its tag. The caller's part is
// padded so that it is aligned for any object the library keeps in it.
#include <cstring>

#include "statusbar.h"

namespace sb {

namespace {

constexpr size_t kTagSpace = alignof(std::max_align_t);  // the tag sits at the last byte of it
constexpr unsigned char kLocalTag = 0;
constexpr unsigned char kGlobalTag = 1;

}  // namespace

void* StatusAllocate(size_t size) {
  if (size == 0) size = 2;  // a request for nothing still gets a block
  const size_t total = size + kTagSpace;
  if (HLOCAL h = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, static_cast<UINT>(total))) {
    auto* p = static_cast<unsigned char*>(LocalLock(h));
    p[kTagSpace - 1] = kLocalTag;
    return p + kTagSpace;
  }
  if (HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, static_cast<DWORD>(total))) {
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    if (!p) {
      GlobalFree(h);
      return nullptr;
    }
    p[kTagSpace - 1] = kGlobalTag;
    return p + kTagSpace;
  }
  return nullptr;
}

void StatusFree(void* block) {
  if (!block) return;
  unsigned char* p = static_cast<unsigned char*>(block) - kTagSpace;
  if (p[kTagSpace - 1] == kGlobalTag) {
    if (HGLOBAL h = GlobalHandle(p)) {
      GlobalUnlock(h);
      GlobalFree(h);
    }
  } else if (HLOCAL h = LocalHandle(p)) {
    LocalUnlock(h);
    LocalFree(h);
  }
}

char* StatusCopyText(LPCSTR text) {
  if (!text) text = "";
  const size_t n = strlen(text);
  auto* copy = static_cast<char*>(StatusAllocate(n + 1));
  if (copy) memcpy(copy, text, n + 1);
  return copy;
}

}  // namespace sb
