// Streams on global memory, and the pieces every stream shares.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "streambase.h"
#include "win/memory.h"

// Deletes the stream when the last reference goes. The count is copied to a local first, because
// m_references is gone once the object is deleted.
ULONG StreamBase::Release() {
  const ULONG left = --m_references;
  if (left == 0) delete this;
  return left;
}

// Moves up to cb bytes by alternating this stream's Read with dest's Write, both at their current
// positions. A cb beyond the end is no error: the loop stops at the first read that delivers
// nothing.
HRESULT StreamBase::CopyTo(IStream* dest, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                           ULARGE_INTEGER* written) {
  if (read) *read = 0;
  if (written) *written = 0;
  if (!dest) return E_INVALIDARG;
  // In pieces, so that a stream whose size is claimed larger than it is never asks for
  // more memory than its bytes.
  constexpr ULONG kPiece = 64 * 1024;
  std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[kPiece]);
  if (!piece) return E_OUTOFMEMORY;
  ULARGE_INTEGER taken = 0, put = 0;
  HRESULT hr = S_OK;
  while (taken < cb) {
    const ULONG want = static_cast<ULONG>(std::min<ULARGE_INTEGER>(kPiece, cb - taken));
    ULONG got = 0;
    hr = Read(piece.get(), want, &got);
    if (FAILED(hr) || got == 0) break;
    // Counted before the write, so after a failed write *read includes the piece just taken while
    // *written has only what dest reported.
    taken += got;
    ULONG wrote = 0;
    hr = dest->Write(piece.get(), got, &wrote);
    put += wrote;
    if (FAILED(hr)) break;
  }
  if (read) *read = taken;
  if (written) *written = put;
  return FAILED(hr) ? hr : S_OK;
}

namespace {

// The stream's bytes are the first m_size bytes of the block; the block may be larger.
class HGlobalStream final : public StreamBase {
 public:
  HGlobalStream(HGLOBAL block, DWORD size, bool deleteOnRelease)
      : m_block(block), m_size(size), m_capacity(size), m_deleteOnRelease(deleteOnRelease) {}

  HRESULT Read(void* buffer, ULONG cb, ULONG* read) override {
    // At the end of the stream n is 0 and the call still succeeds; CopyTo takes that as its end.
    const ULONG n = m_position < m_size ? std::min<ULONG>(cb, m_size - m_position) : 0;
    if (n > 0) {
      const auto* bytes = static_cast<const uint8_t*>(GlobalLock(m_block));
      if (!bytes) return STG_E_READFAULT;
      std::memcpy(buffer, bytes + m_position, n);
      GlobalUnlock(m_block);
      m_position += n;
    }
    if (read) *read = n;
    return S_OK;
  }

  HRESULT Write(const void* buffer, ULONG cb, ULONG* written) override {
    if (written) *written = 0;
    if (cb == 0) return S_OK;
    // Added in 64 bits so that a sum past the 32-bit range is seen and refused: 0xFFFFFFF0 + 0x20
    // gives 0x100000010, not 0x10.
    const uint64_t end = static_cast<uint64_t>(m_position) + cb;
    if (end > 0xFFFFFFFFu) return E_OUTOFMEMORY;
    // With a full block of 100 bytes, writing 10 at position 100 gives end 110 and a new capacity
    // of 150, while m_size becomes 110.
    if (end > m_capacity) {
      // Grows by half again, so that many small writes do not move the block each time.
      const uint64_t grown = std::min<uint64_t>(0xFFFFFFFFu, std::max<uint64_t>(end, m_capacity + m_capacity / 2));
      if (!GlobalReAlloc(m_block, static_cast<DWORD>(grown), GMEM_MOVEABLE)) return E_OUTOFMEMORY;
      m_capacity = static_cast<DWORD>(grown);
    }
    // Locked only after any resizing, since the block may move and an earlier pointer would be
    // stale.
    auto* bytes = static_cast<uint8_t*>(GlobalLock(m_block));
    if (!bytes) return E_OUTOFMEMORY;
    std::memcpy(bytes + m_position, buffer, cb);
    GlobalUnlock(m_block);
    m_position = static_cast<DWORD>(end);
    // Overwriting bytes inside the stream leaves the size as it was; only writing past the end
    // raises it.
    m_size = std::max(m_size, m_position);
    if (written) *written = cb;
    return S_OK;
  }

  HGLOBAL Block() const { return m_block; }

 private:
  ~HGlobalStream() override {
    if (m_deleteOnRelease) GlobalFree(m_block);
  }

  HGLOBAL m_block;
  DWORD m_size;      // bytes of the stream
  DWORD m_capacity;  // bytes of the block
  DWORD m_position = 0;
  bool m_deleteOnRelease;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream) {
  if (!stream) return E_INVALIDARG;
  *stream = nullptr;
  DWORD size = 0;
  // True only for a block allocated here. If the stream cannot be created that block is freed,
  // while a caller's block stays with the caller.
  const bool owned = block == nullptr;
  if (owned) {
    block = GlobalAlloc(GMEM_MOVEABLE | GMEM_NODISCARD | GMEM_SHARE, 0);
    if (!block) return E_OUTOFMEMORY;
  } else if (GlobalFlags(block) == GMEM_INVALID_HANDLE) {
    return E_INVALIDARG;
  } else {
    // A block handed in counts as full: all its bytes are the stream's, and reading starts at the
    // first.
    size = GlobalSize(block);
  }
  auto* s = new (std::nothrow) HGlobalStream(block, size, deleteOnRelease);
  if (!s) {
    if (owned) GlobalFree(block);
    return E_OUTOFMEMORY;
  }
  *stream = s;
  return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block) {
  if (!block) return E_INVALIDARG;
  *block = nullptr;
  // The cast gives null for a null stream as well as for another kind of stream, so both are
  // refused. The block is still the stream's, and goes with it if deleteOnRelease was set.
  auto* s = dynamic_cast<HGlobalStream*>(stream);
  if (!s) return E_INVALIDARG;
  *block = s->Block();
  return S_OK;
}
