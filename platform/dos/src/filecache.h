// The bytes of a file that one handle holds alone, kept in memory in 4 KB blocks.
//
// A caller that holds a file so that no other program or handle writes it (the database
// layer's tables opened without sharing) lets its handle keep what it has read and
// written: reads are then served from the blocks the handle already holds, and the file
// size from the size the handle has seen. Writes still go to the file at once; the cache
// only copies them into the blocks it holds (Wrote), unless the handle's writes are held
// back for a journal's commit (see journal.h): then they go only into blocks of the cache
// (Hold), which stay until the journal has put them into the file (Release). Other blocks
// are dropped least recently used first when more than kMaxBlocks are held.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

class FileCache {
 public:
  static constexpr uint64_t kBlockSize = 4096;
  static constexpr size_t kMaxBlocks = 1024;

  // REQUIRES: size is the file's size now.
  explicit FileCache(uint64_t size) : m_size(size) {}
  FileCache(const FileCache&) = delete;
  FileCache& operator=(const FileCache&) = delete;

  uint64_t Size() const { return m_size; }
  // Copies up to count bytes at pos into out (fewer at the end of the file), reading the
  // blocks it does not hold from fd; the bytes copied, or -1 with errno set.
  ssize_t Read(int fd, uint64_t pos, void* out, size_t count);
  // After n bytes of data were written to the file at pos: the blocks held take them, and
  // the size grows to cover them.
  void Wrote(uint64_t pos, const void* data, size_t n);
  // After the file was cut or extended to size: bytes past size read as zeros from now on.
  void Resized(uint64_t size);
  // The same for a cut or extension held back: until Release, bytes from size on are not
  // read from the file (it still has them).
  void HoldResize(uint64_t size);
  // Takes n bytes of data at pos that are not in the file yet: the blocks they fall into
  // are read from fd first when not held, take the bytes and stay until Release. 0, or -1
  // with errno set (nothing taken).
  int Hold(int fd, uint64_t pos, const void* data, size_t n);
  // The held-back bytes have reached the file: their blocks may be dropped again.
  void Release();

 private:
  struct Block {
    std::array<char, kBlockSize> data;
    std::list<uint64_t>::iterator lru;  // position in m_lru
    bool pinned = false;                // holds bytes the file does not have yet
  };
  // The block of number index, read from fd when it is not held; nullptr with errno set
  // when the read failed.
  Block* Get(int fd, uint64_t index);
  // The block of number index when it is held, else nullptr; its place in m_lru is left.
  Block* Find(uint64_t index);
  // Before block index (every block: UINT64_MAX) is dropped.
  void Forget(uint64_t index);

  uint64_t m_size;
  uint64_t m_fileLimit = UINT64_MAX;  // bytes from here on are not read from the file
  std::unordered_map<uint64_t, Block> m_blocks;
  std::list<uint64_t> m_lru;  // block numbers, most recently used first
  std::vector<uint64_t> m_pinned;  // numbers of the pinned blocks
  // Blocks found lately, by the low bits of their number: a table's reads and writes come
  // in runs on a few blocks, and most look-ups end here instead of in m_blocks.
  struct Recent {
    uint64_t index = UINT64_MAX;
    Block* block = nullptr;
  };
  static constexpr size_t kRecent = 64;
  std::array<Recent, kRecent> m_recent{};
};
