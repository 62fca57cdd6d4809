// Memo files: the values of memo fields (text) and picture fields (binary) of a table.
// A record keeps, in the field, only the number of the block where the value starts;
// block n starts at byte n x block size, block 0 holds the header. Other programs read
// and write these files too (dBASE and its successors, dbfread, XBase), so every byte
// below is fixed.
//
// dBASE III .DBT (little-endian; 512-byte blocks; allocation only ever at the end):
//
//   offset  size  header (24 bytes, the file is not padded further)
//   0       4     next free block (1 when created), read at each allocation
//   4       4     0
//   8       9     base name of the file, OEM, up to 8 characters and a zero byte
//   18      2     0x0102
//   20      2     block size 512
//   22      2     0
//
//   value: the text with soft line breaks, then one byte 0x1A; or a picture head and its
//   data. A value rewritten that no longer fits its old place moves to the end and its
//   old blocks stay unused.
//
// dBASE IV .DBT (little-endian): the same header, but offset 0 holds the first element of
// the free chain and offset 20 the block size (a block size of 0 means a dBASE III file).
//
//   value:   FF FF, 16-bit head length (8), 32-bit total length = stored length + 8, then
//            the text with soft line breaks (no terminator); a picture has total length
//            24 (it reads as a 16-byte text) and is followed by the picture head and data
//   free run: 32-bit next element, 32-bit run length in blocks, at the run's first block.
//            The chain ends at an element at or beyond the end of the file.
//
//   Allocation takes the first run that is large enough (a longer run gives up its last
//   blocks); freed runs go to the front of the chain and are never merged. A chain element
//   that points to itself, holds a value head or a run of 0 is damage: the value then goes
//   to the end of the file and the link is repaired to point there.
//
// FoxPro .FPT (big-endian; 64-byte blocks):
//
//   offset  size  header (512 bytes, blocks 0 to 7)
//   0       4     next free block (8 when created)
//   4       2     0
//   6       2     block size 64
//   8       504   zero
//
//   value: 32-bit type 1, 32-bit length, then the raw text; a picture has length 16 and is
//   followed by the picture head and data.
//
// Picture head (80 bytes, little-endian in every layout):
//
//   0   17  "Mardello Picture" and 0x1A      17  35  zero
//   52  4   block where the value starts     56  4   data size in bytes
//   60  4   blocks the value occupies (dBASE III: (size + 591) / 512; others: allocated)
//   64  16  stamp: DOS date and time (16-bit year, then day, month, minute, hour,
//           hundredths, second), a 32-bit pseudo-random number, 4 zero bytes
//
// Soft line breaks: dBASE texts are cut into lines of at most 65 characters (after the last
// blank when there is one) ended by 0x8D 0x0A; readers remove every such pair. FoxPro text
// is stored as given.
//
// Write order, so that a killed process loses at most the value being written: a value
// that moves is written completely before the record points at it, and the old run is
// given back only after the record points elsewhere (MemoRun).
#include "memo.h"

#include <cstring>
#include <vector>

#include "core/dos.h"
#include "core/le.h"
#include "core/text.h"
#include "table.h"

namespace {

constexpr char kSignature[] = "Mardello Picture\x1A";  // 17 bytes compared (FoxPro: 16)
constexpr uint32_t kPictureHead = 80;
constexpr uint32_t kDbtHeader = 24;
constexpr uint32_t kFptHeader = 512;
constexpr uint32_t kLineWidth = 65;
constexpr uint32_t kChunk = 4096;
constexpr uint8_t kSoftBreak = 0x8D;
constexpr uint8_t kEndOfText = 0x1A;

uint32_t g_pictureSeed = 0x00010001u;  // the stamps' pseudo-random sequence, layer-wide

uint32_t BeGet32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
void BePut32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

uint32_t BlocksFor(uint64_t bytes, uint16_t blockSize) {
  return static_cast<uint32_t>((bytes + blockSize - 1) / blockSize);
}

// ----- scrambling of the texts of a protected table -----
// Text bytes after the value head (the dBASE III terminator included) are stored
// scrambled with the table key, as the records are; picture data never is.
void ScrambleText(const MemoFile& f, uint8_t* bytes, uint32_t n) {
  if (f.scrambled) ScrambleBytes(f.key, bytes, n);
}
void UnscrambleText(const MemoFile& f, uint8_t* bytes, uint32_t n) {
  if (f.scrambled) UnscrambleBytes(f.key, bytes, n);
}

// ----- file access -----

int16_t ReadAt(const MemoFile& f, uint64_t offset, void* buffer, uint32_t n, uint32_t* got) {
  *got = 0;
  if (offset + n > 0xFFFFFFFFull) return DB_MEMO_READ;
  uint32_t count = n;
  int16_t rc = DbfReadAt(f.file, static_cast<uint32_t>(offset), buffer, &count);
  if (rc != 0 && rc != DB_END) return rc == DB_SHARING ? DB_SHARING : DB_MEMO_READ;
  *got = count;
  return 0;
}

// Reads exactly n bytes; a short read is -1035.
int16_t ReadExact(const MemoFile& f, uint64_t offset, void* buffer, uint32_t n) {
  uint32_t got = 0;
  int16_t rc = ReadAt(f, offset, buffer, n, &got);
  return rc != 0 ? rc : got == n ? 0 : DB_MEMO_READ;
}

int16_t WriteAt(const MemoFile& f, uint64_t offset, const void* buffer, uint32_t n) {
  if (offset + n > 0xFFFFFFFFull) return DB_MEMO_WRITE;
  return DbfWriteAt(f.file, static_cast<uint32_t>(offset), buffer, n) == 0 ? 0 : DB_MEMO_WRITE;
}

uint64_t BlockOffset(const MemoFile& f, uint32_t block) {
  return static_cast<uint64_t>(block) * f.blockSize;
}

// The first block at or beyond the end of the file (never the header's).
uint32_t EndBlock(const MemoFile& f) {
  uint32_t size = 0;
  if (Int21FileSize(f.file, &size) != 0) size = 0;
  const uint32_t header = f.kind == MEMO_FPT ? kFptHeader : kDbtHeader;
  if (size < header) size = header;
  return BlocksFor(size, f.blockSize);
}

// True when block may hold a value: it lies past the header.
bool PastHeader(const MemoFile& f, uint32_t block) {
  return block != 0 && BlockOffset(f, block) >= (f.kind == MEMO_FPT ? kFptHeader : 1u);
}

// ----- picture heads -----

bool ValidPictureHead(const uint8_t* head, uint32_t block, uint32_t signatureLength) {
  return std::memcmp(head, kSignature, signatureLength) == 0 && LeGet32(head + 52) == block;
}

void FillPictureHead(uint8_t* head, uint32_t size) {
  std::memset(head, 0, kPictureHead);
  std::memcpy(head, kSignature, 17);
  LePut32(head + 56, size);
  uint16_t dt[4];
  DosGetDateTime(dt);
  LePut16(head + 64, dt[0]);
  head[66] = static_cast<uint8_t>(dt[1] & 0xFF);  // day
  head[67] = static_cast<uint8_t>(dt[1] >> 8);    // month
  head[68] = static_cast<uint8_t>(dt[2] & 0xFF);  // minute
  head[69] = static_cast<uint8_t>(dt[2] >> 8);    // hour
  head[70] = static_cast<uint8_t>(dt[3] & 0xFF);  // hundredths
  head[71] = static_cast<uint8_t>(dt[3] >> 8);    // second
  g_pictureSeed = g_pictureSeed * 113u + DosTimeHundredths();
  LePut32(head + 72, g_pictureSeed);
}

// The offset of the picture head of the value at block and the signature length its
// layout compares; false when the value's block head says it is no picture.
int16_t PictureHeadOffset(const MemoFile& f, uint32_t block, uint64_t* offset, uint32_t* sigLength,
                          bool* isPicture) {
  const uint64_t base = BlockOffset(f, block);
  *isPicture = false;
  *sigLength = 17;
  if (f.kind == MEMO_DBT3) {
    *offset = base;
    *isPicture = true;
    return 0;
  }
  uint8_t head[8];
  uint32_t got = 0;
  int16_t rc = ReadAt(f, base, head, 8, &got);
  if (rc != 0) return rc;
  if (got < 8) return f.kind == MEMO_DBT4 ? DB_MEMO_READ : 0;
  if (f.kind == MEMO_DBT4) {
    if (head[0] != 0xFF || head[1] != 0xFF) return DB_MEMO_READ;
    *offset = base + LeGet16(head + 2);
    *isPicture = LeGet32(head + 4) == 24;
    return 0;
  }
  *offset = base + 8;
  *sigLength = 16;
  *isPicture = BeGet32(head) == 1 && BeGet32(head + 4) == 16;
  return 0;
}

// Reads the picture head of the value at block; *valid when it is a picture of this block.
int16_t ReadPictureHead(const MemoFile& f, uint32_t block, uint8_t* head, bool* valid) {
  *valid = false;
  uint64_t offset = 0;
  uint32_t sigLength = 17;
  bool isPicture = false;
  int16_t rc = PictureHeadOffset(f, block, &offset, &sigLength, &isPicture);
  if (rc != 0 || !isPicture) return rc;
  uint32_t got = 0;
  rc = ReadAt(f, offset, head, kPictureHead, &got);
  if (rc != 0) return rc;
  *valid = got == kPictureHead && ValidPictureHead(head, block, sigLength);
  return 0;
}

// ----- text: soft line breaks and the stamp digest -----

// Appends the text cut into pieces of at most 65 characters ended by soft line breaks;
// lines that fit, with the CR and LF characters after them, stay unchanged.
void AppendWrapped(std::vector<uint8_t>& out, const uint8_t* s, uint32_t n) {
  uint32_t pos = 0;
  while (pos < n) {
    uint32_t i = pos, afterBlank = 0;
    while (i < n && i - pos < kLineWidth && s[i] != '\r' && s[i] != '\n') {
      if (s[i] == ' ' || s[i] == '\t') afterBlank = i + 1 - pos;
      ++i;
    }
    if (i == n || s[i] == '\r' || s[i] == '\n') {
      while (i < n && (s[i] == '\r' || s[i] == '\n')) ++i;
      out.insert(out.end(), s + pos, s + i);
      pos = i;
    } else {
      const uint32_t cut = afterBlank >= 1 && afterBlank < kLineWidth ? afterBlank : kLineWidth;
      out.insert(out.end(), s + pos, s + pos + cut);
      out.push_back(kSoftBreak);
      out.push_back('\n');
      pos += cut;
    }
  }
}

// The 16-byte rolling digest of a text's stored bytes: for each byte c the first digest
// byte f is dropped and (f + c) mod 256 appended. Kept as a ring.
class Digest {
 public:
  void Add(const uint8_t* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      ring_[start_] = static_cast<uint8_t>(ring_[start_] + p[i]);
      start_ = (start_ + 1) & 15;
    }
  }
  void Get(uint8_t* out) const {
    for (unsigned i = 0; i < 16; ++i) out[i] = ring_[(start_ + i) & 15];
  }

 private:
  uint8_t ring_[16] = {};
  unsigned start_ = 0;
};

// Receives the stored bytes of a text: digests them, removes soft breaks (dBASE layouts)
// and copies what fits into room bytes of out.
struct TextSink {
  uint8_t* out = nullptr;
  uint32_t room = 0;          // bytes that may be delivered (the zero byte not counted)
  bool removeBreaks = true;
  bool stopWhenFull = false;  // a cut text: reading ends when the room is used up
  Digest* digest = nullptr;
  uint32_t stored = 0;        // stored bytes seen
  uint32_t delivered = 0;
  bool overflow = false;      // some byte did not fit
  bool pendingBreak = false;  // a 0x8D waits for its 0x0A

  bool Done() const { return stopWhenFull && overflow; }
  void Emit(uint8_t c) {
    if (delivered < room)
      out[delivered++] = c;
    else
      overflow = true;
  }
  void Feed(const uint8_t* p, uint32_t n) {
    stored += n;
    if (digest) digest->Add(p, n);
    for (uint32_t i = 0; i < n && !Done(); ++i) {
      const uint8_t c = p[i];
      if (!removeBreaks) {
        Emit(c);
        continue;
      }
      if (pendingBreak) {
        pendingBreak = false;
        if (c == '\n') continue;
        Emit(kSoftBreak);
      }
      if (c == kSoftBreak)
        pendingBreak = true;
      else
        Emit(c);
    }
  }
  void Finish() {
    if (pendingBreak) Emit(kSoftBreak);
    pendingBreak = false;
  }
};

// Feeds n stored text bytes from offset to the sink, unscrambled.
int16_t FeedRange(const MemoFile& f, uint64_t offset, uint32_t n, TextSink& sink) {
  if (sink.room == 0 && !sink.digest && !sink.stopWhenFull) {
    // Only the size is asked for: the bytes need not be read.
    sink.stored += n;
    sink.overflow = n > 0;
    return 0;
  }
  uint8_t buf[kChunk];
  while (n > 0 && !sink.Done()) {
    const uint32_t want = n < kChunk ? n : kChunk;
    int16_t rc = ReadExact(f, offset, buf, want);
    if (rc != 0) return rc;
    UnscrambleText(f, buf, want);
    sink.Feed(buf, want);
    offset += want;
    n -= want;
  }
  return 0;
}

// Feeds a dBASE III text up to its terminator.
int16_t FeedTerminated(const MemoFile& f, uint64_t offset, TextSink& sink) {
  uint8_t buf[kChunk];
  for (;;) {
    uint32_t got = 0;
    int16_t rc = ReadAt(f, offset, buf, kChunk, &got);
    if (rc != 0) return rc;
    UnscrambleText(f, buf, got);
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(buf, kEndOfText, got));
    const uint32_t n = end ? static_cast<uint32_t>(end - buf) : got;
    sink.Feed(buf, n);
    if (end || sink.Done()) return 0;
    if (got < kChunk) return DB_MEMO_READ;  // the file ends inside the value
    offset += got;
  }
}

// Reads the text at block into the sink; *present is false for a FoxPro value of another
// type (read as empty).
int16_t ReadTextValue(const MemoFile& f, uint32_t block, TextSink& sink, bool* present) {
  *present = true;
  const uint64_t base = BlockOffset(f, block);
  if (f.kind == MEMO_DBT3) return FeedTerminated(f, base, sink);
  uint8_t head[8];
  int16_t rc = ReadExact(f, base, head, 8);
  if (rc != 0) return rc;
  if (f.kind == MEMO_DBT4) {
    if (head[0] != 0xFF || head[1] != 0xFF) return DB_MEMO_READ;
    const uint32_t headLength = LeGet16(head + 2), total = LeGet32(head + 4);
    return FeedRange(f, base + headLength, total > headLength ? total - headLength : 0, sink);
  }
  if (BeGet32(head) != 1) {
    *present = false;
    return 0;
  }
  sink.removeBreaks = false;
  return FeedRange(f, base + 8, BeGet32(head + 4), sink);
}

// ----- block accounting of an old value -----

// Blocks that the dBASE IV or FoxPro value at block occupies, 0 when it holds no value
// head. forPicture: a picture with a valid head counts with its data.
int16_t OldValueBlocks(const MemoFile& f, uint32_t block, bool forPicture, uint32_t* count) {
  *count = 0;
  uint8_t head[8];
  uint32_t got = 0;
  int16_t rc = ReadAt(f, BlockOffset(f, block), head, 8, &got);
  if (rc != 0 || got < 8) return rc;
  const bool dbt4 = f.kind == MEMO_DBT4;
  if (dbt4 ? head[0] != 0xFF || head[1] != 0xFF : BeGet32(head) != 1) return 0;
  // The whole value with its 8-byte block head, and what a picture's would be.
  uint64_t total = dbt4 ? LeGet32(head + 4) : uint64_t{BeGet32(head + 4)} + 8;
  if (forPicture && total == 24) {
    uint8_t pic[kPictureHead];
    bool valid = false;
    rc = ReadPictureHead(f, block, pic, &valid);
    if (rc != 0) return rc;
    if (valid) total = uint64_t{LeGet32(pic + 56)} + kPictureHead + 8;
  }
  // A length that runs past the end of the file is damage: its blocks are neither reused
  // nor given back, as they may hold other values.
  const uint32_t blocks = BlocksFor(total, f.blockSize);
  if (uint64_t{block} + blocks <= EndBlock(f)) *count = blocks;
  return 0;
}

// True when the dBASE III value at block cannot take count blocks: a picture by the count
// in its head, a text when its terminator lies within the first count blocks.
int16_t Dbt3TooShort(const MemoFile& f, uint32_t block, bool forPicture, uint32_t count,
                     bool* tooShort) {
  *tooShort = true;
  if (forPicture) {
    uint8_t pic[kPictureHead];
    bool valid = false;
    int16_t rc = ReadPictureHead(f, block, pic, &valid);
    if (rc != 0) return rc;
    if (valid) {
      *tooShort = LeGet32(pic + 60) < count;
      return 0;
    }
  }
  uint8_t buf[kChunk];
  uint64_t offset = BlockOffset(f, block);
  uint64_t left = uint64_t{count} * f.blockSize;
  while (left > 0) {
    const uint32_t want = left < kChunk ? static_cast<uint32_t>(left) : kChunk;
    uint32_t got = 0;
    int16_t rc = ReadAt(f, offset, buf, want, &got);
    if (rc != 0) return rc;
    UnscrambleText(f, buf, got);
    if (std::memchr(buf, kEndOfText, got)) return 0;
    if (got < want) break;  // the old value ends the file: there is room
    offset += got;
    left -= got;
  }
  *tooShort = false;
  return 0;
}

// ----- allocation -----

int16_t ReadHeadWord(MemoFile& f, uint32_t* value) {
  uint8_t b[4];
  int16_t rc = ReadExact(f, 0, b, 4);
  if (rc != 0) return rc;
  *value = f.kind == MEMO_FPT ? BeGet32(b) : LeGet32(b);
  return 0;
}

int16_t WriteHeadWord(MemoFile& f, uint32_t value) {
  uint8_t b[4];
  if (f.kind == MEMO_FPT)
    BePut32(b, value);
  else
    LePut32(b, value);
  return WriteAt(f, 0, b, 4);
}

// Takes count blocks at the end of a dBASE III or FoxPro file.
int16_t AllocAtEnd(MemoFile& f, uint32_t count, uint32_t* block) {
  uint32_t next = f.freeHead;
  if (f.kind == MEMO_DBT3) {
    int16_t rc = ReadHeadWord(f, &next);
    if (rc != 0) return rc;
  }
  // A next-free value inside the header would overwrite it.
  if (!PastHeader(f, next)) next = EndBlock(f);
  if (WriteHeadWord(f, next + count) != 0) return DB_MEMO_WRITE;
  f.freeHead = next + count;
  *block = next;
  return 0;
}

// Writes link (the header's head, or an element's next word) to point at target.
int16_t WriteLink(MemoFile& f, uint32_t linkBlock, uint32_t target) {
  if (linkBlock == 0) {
    if (WriteHeadWord(f, target) != 0) return DB_MEMO_WRITE;
    f.freeHead = target;
    return 0;
  }
  uint8_t b[4];
  LePut32(b, target);
  return WriteAt(f, BlockOffset(f, linkBlock), b, 4);
}

// First fit from the dBASE IV free chain.
int16_t AllocDbt4(MemoFile& f, uint32_t n, uint32_t* block) {
  if (f.shared) {
    int16_t rc = ReadHeadWord(f, &f.freeHead);
    if (rc != 0) return rc;
  }
  uint32_t link = 0;  // where the link to the current element lies: 0 the header
  uint32_t current = f.freeHead;
  // A chain longer than the file has blocks runs in a circle: that is damage too.
  const uint32_t limit = EndBlock(f) + 1;
  for (uint32_t steps = 0;; ++steps) {
    uint8_t e[8] = {};
    uint32_t got = 0;
    bool damaged = !PastHeader(f, current) || steps > limit;
    if (!damaged) {
      int16_t rc = ReadAt(f, BlockOffset(f, current), e, 8, &got);
      if (rc != 0) return rc;
      if (got < 8) {  // the end of the file
        *block = current;
        return WriteLink(f, link, current + n);
      }
    }
    const uint32_t next = LeGet32(e), run = LeGet32(e + 4);
    if (damaged || next == current || (e[0] == 0xFF && e[1] == 0xFF) || run == 0) {
      *block = EndBlock(f);
      return WriteLink(f, link, *block + n);
    }
    if (run == n) {
      *block = current;
      return WriteLink(f, link, next);
    }
    if (run > n) {
      uint8_t b[4];
      LePut32(b, run - n);
      if (WriteAt(f, BlockOffset(f, current) + 4, b, 4) != 0) return DB_MEMO_WRITE;
      *block = current + run - n;
      return 0;
    }
    link = current;
    current = next;
  }
}

// Builds the stored image of a value: block head, then text or picture head and data.
std::vector<uint8_t> BuildImage(const MemoFile& f, uint32_t size, const uint8_t* data,
                                bool picture, uint32_t* bodyOffset) {
  std::vector<uint8_t> image;
  const uint32_t head = f.kind == MEMO_DBT3 ? 0 : 8;
  image.resize(head);
  if (picture) {
    image.resize(head + kPictureHead);
    FillPictureHead(image.data() + head, size);
    image.insert(image.end(), data, data + size);
  } else if (f.kind == MEMO_FPT) {
    image.insert(image.end(), data, data + (size - 1));
  } else {
    image.reserve(head + size + size / 32 + 2);
    AppendWrapped(image, data, size - 1);
    if (f.kind == MEMO_DBT3) image.push_back(kEndOfText);
  }
  if (f.kind == MEMO_DBT4) {
    image[0] = 0xFF;
    image[1] = 0xFF;
    LePut16(image.data() + 2, 8);
    LePut32(image.data() + 4, picture ? 24 : static_cast<uint32_t>(image.size()));
  } else if (f.kind == MEMO_FPT) {
    BePut32(image.data(), 1);
    BePut32(image.data() + 4, picture ? 16 : size - 1);
  }
  *bodyOffset = head;
  return image;
}

}  // namespace

// ----- one open memo file -----

void MemoPath(char* out, const char* tablePath, int16_t kind) {
  SetFileExt(out, tablePath, kind == MEMO_FPT ? ".fpt" : ".dbt");
}

uint32_t MemoHeaderBytes(int16_t kind, const char* path, uint8_t* out) {
  if (kind == MEMO_FPT) {
    std::memset(out, 0, kFptHeader);
    BePut32(out, kFptHeader / 64);
    out[6] = 0;
    out[7] = 64;
    return kFptHeader;
  }
  std::memset(out, 0, kDbtHeader);
  LePut32(out, 1);
  char base[145];
  FileBaseName(base, path);
  base[8] = 0;
  DbAnsiToOem(base, reinterpret_cast<char*>(out + 8), std::strlen(base));
  LePut16(out + 18, 0x0102);
  LePut16(out + 20, 512);
  return kDbtHeader;
}

int16_t MemoFileOpen(int16_t kind, const char* tablePath, MemoFile* f) {
  char path[145];
  MemoPath(path, tablePath, kind);
  f->kind = kind;
  if (DosOpenFile(path, DOS_READWRITE | DOS_DENY_WRITE, &f->file) != 0) {
    f->file = -1;
    return DB_NO_MEMO;
  }
  if (MemoFileReadHeader(f) != 0) {
    DosCloseFile(f->file);
    f->file = -1;
    return DB_NO_MEMO;
  }
  return 0;
}

int16_t MemoFileReadHeader(MemoFile* f) {
  f->blockSize = 512;
  if (f->kind == MEMO_DBT3) return 0;
  uint8_t h[kDbtHeader];
  const uint32_t want = f->kind == MEMO_FPT ? 8 : kDbtHeader;
  uint32_t got = 0;
  if (ReadAt(*f, 0, h, want, &got) != 0 || got < want) return DB_NO_MEMO;
  if (f->kind == MEMO_FPT) {
    const uint32_t next = BeGet32(h);
    const uint16_t size = static_cast<uint16_t>((h[6] << 8) | h[7]);
    if (next == 0 || size == 0) return DB_NO_MEMO;
    f->freeHead = next;
    f->blockSize = size;
    return 0;
  }
  const uint32_t head = LeGet32(h);
  if (head == 0) return DB_NO_MEMO;
  const uint16_t size = LeGet16(h + 20);
  if (size == 0) {
    f->kind = MEMO_DBT3;
    return 0;
  }
  f->blockSize = size;
  f->freeHead = head;
  return 0;
}

int16_t MemoFileRead(MemoFile& f, uint32_t block, uint32_t* length, void* buffer,
                     uint32_t* size, bool picture, uint8_t* stamp) {
  const uint32_t capacity = *length;
  *length = 0;
  *size = 0;
  if (stamp) std::memset(stamp, 0, 16);
  if (block == 0) return 0;
  if (picture) {
    uint8_t head[kPictureHead];
    bool valid = false;
    int16_t rc = ReadPictureHead(f, block, head, &valid);
    if (rc != 0 || !valid) return rc;
    const uint32_t dataSize = LeGet32(head + 56);
    *size = dataSize;
    if (stamp) std::memcpy(stamp, head + 64, 16);
    if (dataSize > capacity) return 0;
    uint64_t offset = 0;
    uint32_t sigLength = 0;
    bool isPicture = false;
    rc = PictureHeadOffset(f, block, &offset, &sigLength, &isPicture);
    if (rc == 0) rc = ReadExact(f, offset + kPictureHead, buffer, dataSize);
    if (rc == 0) *length = dataSize;
    return rc;
  }
  Digest digest;
  TextSink sink;
  sink.out = static_cast<uint8_t*>(buffer);
  sink.room = capacity > 0 ? capacity - 1 : 0;
  sink.digest = stamp ? &digest : nullptr;
  bool present = true;
  int16_t rc = ReadTextValue(f, block, sink, &present);
  if (rc != 0 || !present) return rc;
  sink.Finish();
  if (stamp) digest.Get(stamp);
  const bool fits = !sink.overflow && capacity > 0;
  *size = f.kind == MEMO_DBT3 && fits ? sink.delivered + 1 : sink.stored + 1;
  if (fits) {
    sink.out[sink.delivered] = 0;
    *length = sink.delivered + 1;
  }
  return 0;
}

int16_t MemoFileReadValue(MemoFile& f, uint32_t block, bool picture, std::vector<uint8_t>* value) {
  value->clear();
  uint32_t size = 0, length = 0;
  int16_t rc = MemoFileRead(f, block, &length, nullptr, &size, picture, nullptr);
  if (rc != 0 || size == 0) return rc;
  value->resize(size);
  length = size;
  rc = MemoFileRead(f, block, &length, value->data(), &size, picture, nullptr);
  value->resize(rc == 0 ? length : 0);
  return rc;
}

int16_t MemoFileCopyValue(MemoFile& from, MemoFile& to, uint32_t block, bool picture,
                          uint32_t* copied) {
  *copied = 0;
  std::vector<uint8_t> value;
  int16_t rc = MemoFileReadValue(from, block, picture, &value);
  if (rc != 0 || value.empty()) return rc;
  return MemoFileWrite(to, copied, static_cast<uint32_t>(value.size()), value.data(), picture);
}

int16_t MemoFileReadText(MemoFile& f, uint32_t block, uint16_t* length, void* buffer) {
  const uint16_t capacity = *length;
  *length = 0;
  if (capacity == 0 || block == 0) return 0;
  TextSink sink;
  sink.out = static_cast<uint8_t*>(buffer);
  sink.room = capacity - 1u;
  sink.stopWhenFull = true;
  bool present = true;
  int16_t rc = ReadTextValue(f, block, sink, &present);
  if (rc != 0 || !present) return rc;
  sink.Finish();
  sink.out[sink.delivered] = 0;
  *length = static_cast<uint16_t>(sink.delivered + 1);
  return 0;
}

int16_t MemoFileReleaseRun(MemoFile& f, const MemoRun& run) {
  if (f.kind != MEMO_DBT4 || run.count == 0 || !PastHeader(f, run.start)) return 0;
  if (f.shared) {
    int16_t rc = ReadHeadWord(f, &f.freeHead);
    if (rc != 0) return rc;
  }
  uint8_t e[8];
  LePut32(e, f.freeHead);
  LePut32(e + 4, run.count);
  if (WriteAt(f, BlockOffset(f, run.start), e, 8) != 0) return DB_MEMO_WRITE;
  return WriteLink(f, 0, run.start);
}

int16_t MemoFileWrite(MemoFile& f, uint32_t* block, uint32_t size, const void* data,
                      bool picture, MemoRun* release) {
  if (release) *release = MemoRun{};
  const uint32_t old = *block;
  auto giveBack = [&](const MemoRun& run) {
    if (release) {
      *release = run;
      return int16_t{0};
    }
    return MemoFileReleaseRun(f, run);
  };
  uint32_t oldCount = 0;  // dBASE IV: the old value's blocks
  if (f.kind == MEMO_DBT4 && old != 0) {
    int16_t rc = OldValueBlocks(f, old, picture, &oldCount);
    if (rc != 0) return rc;
  }
  if (size == 0 || (f.kind == MEMO_DBT4 && !picture && size == 1)) {
    *block = 0;
    return oldCount ? giveBack(MemoRun{old, oldCount}) : 0;
  }

  uint32_t bodyOffset = 0;
  std::vector<uint8_t> image =
      BuildImage(f, size, static_cast<const uint8_t*>(data), picture, &bodyOffset);
  const uint32_t count = BlocksFor(image.size(), f.blockSize);

  uint32_t place = 0;
  bool fresh = false;   // a new place was taken
  MemoRun tail, after;  // given back after the write / after the record moves
  int16_t rc = 0;
  if (f.kind == MEMO_DBT4) {
    if (old != 0 && oldCount >= count) {
      place = old;
      if (oldCount > count) tail = MemoRun{old + count, oldCount - count};
    } else {
      rc = AllocDbt4(f, count, &place);
      fresh = true;
      if (oldCount) after = MemoRun{old, oldCount};
    }
  } else {
    bool tooShort = true;
    if (old != 0 && PastHeader(f, old)) {
      if (count == 1)
        tooShort = false;
      else if (f.kind == MEMO_DBT3)
        rc = Dbt3TooShort(f, old, picture, count, &tooShort);
      else if ((rc = OldValueBlocks(f, old, picture, &oldCount)) == 0)
        tooShort = oldCount < count;
    }
    if (rc == 0) {
      if (tooShort) {
        rc = AllocAtEnd(f, count, &place);
        fresh = true;
      } else {
        place = old;
      }
    }
  }
  if (rc != 0) return rc;

  if (picture) {
    uint8_t* head = image.data() + bodyOffset;
    LePut32(head + 52, place);
    LePut32(head + 60, f.kind == MEMO_DBT3 ? (size + 591) / 512 : count);
  } else {
    ScrambleText(f, image.data() + bodyOffset, static_cast<uint32_t>(image.size()) - bodyOffset);
  }
  if (WriteAt(f, BlockOffset(f, place), image.data(), static_cast<uint32_t>(image.size())) != 0) {
    if (fresh) MemoFileReleaseRun(f, MemoRun{place, count});
    return DB_MEMO_WRITE;
  }
  rc = MemoFileReleaseRun(f, tail);
  if (rc != 0) return rc;
  if (after.count) {
    rc = giveBack(after);
    if (rc != 0) {
      MemoFileReleaseRun(f, MemoRun{place, count});
      return rc;
    }
  }
  *block = place;
  return 0;
}

// ----- the memo file of the current table -----

MemoFile TableMemoFile(const DbfTable* t) {
  MemoFile f;
  f.file = t->memoFile;
  f.kind = t->memoKind;
  f.blockSize = t->memoBlockSize ? t->memoBlockSize : 512;
  f.freeHead = t->memoFreeBlock;
  f.shared = t->shared != 0;
  f.scrambled = t->isProtected != 0;
  f.key = TableScrambleKey(t);
  return f;
}

namespace {

// Opens the current table's memo file and runs op on it, keeping its free head.
template <class Op>
int16_t WithMemoFile(bool forWriting, Op op) {
  DbfTable* t = Engine().current;
  if (!t) return DB_NO_CURRENT;
  int16_t rc = MemoOpenFile();
  if (rc != 0) return rc;
  if (forWriting && t->memoReadOnly) return DB_READONLY;
  MemoFile f = TableMemoFile(t);
  rc = op(f);
  t->memoFreeBlock = f.freeHead;
  return rc;
}

}  // namespace

int16_t MemoOpenFile() {
  DbfTable* t = Engine().current;
  if (!t) return DB_NO_CURRENT;
  if (t->memoFile >= 0) {
    FileSlotTouch(t->memoSlot);
    return 0;
  }
  t->memoWritten = 0;
  char path[145];
  MemoPath(path, t->path, t->memoKind);
  const uint16_t share = t->shared ? DOS_DENY_NONE : DOS_DENY_WRITE;
  int16_t file = -1;
  t->memoReadOnly = 0;
  if (DosOpenFile(path, DOS_READWRITE | share, &file) != 0) {
    if (DosOpenFile(path, DOS_READ | share, &file) != 0) return DB_NO_MEMO;
    t->memoReadOnly = 1;
  }
  const int16_t slot = FileSlotTakeFor(FILE_KIND_MEMO, 0, t, &t->memoFile);
  if (slot < 0) {
    DosCloseFile(file);
    t->memoFile = -1;
    return slot;
  }
  t->memoFile = file;
  t->memoSlot = slot;

  MemoFile f;
  f.file = file;
  f.kind = t->memoKind;
  if (MemoFileReadHeader(&f) != 0) {
    MemoCloseFile(t);
    return DB_NO_MEMO;
  }
  t->memoKind = f.kind;
  t->memoBlockSize = f.blockSize;
  t->memoFreeBlock = f.freeHead;
  return 0;
}

int16_t MemoCreateFile(int16_t kind, const char* path) {
  char memoPath[145];
  MemoPath(memoPath, path, kind);
  int16_t file = -1;
  if (DosCreateNewSharedFile(memoPath, &file) != 0) return DB_MEMO_EXISTS;
  uint8_t header[kFptHeader];
  const uint32_t n = MemoHeaderBytes(kind, path, header);
  uint32_t put = 0;
  const bool written = DosWriteFile(file, header, n, &put) == 0 && put == n;
  DosCloseFile(file);
  if (!written) {
    DosDeleteFile(memoPath);
    return DB_MEMO_EXISTS;
  }
  return 0;
}

int16_t MemoDeleteFile(int16_t kind, const char* path) {
  char memoPath[145];
  MemoPath(memoPath, path, kind);
  DosDeleteFile(memoPath);
  return 0;
}

int16_t MemoCloseFile(DbfTable* t) {
  if (t->memoSlot == -1) return 0;
  if (t->memoFile >= 0) DosCloseFile(t->memoFile);
  FileSlotFree(t->memoSlot);
  t->memoFile = -1;
  t->memoSlot = -1;
  return 0;
}

int16_t MemoRead(uint32_t block, uint32_t* length, void* buffer, uint32_t* size, bool picture,
                 uint8_t* stamp) {
  if (block == 0) {
    *length = 0;
    *size = 0;
    if (stamp) std::memset(stamp, 0, 16);
    return Engine().current ? 0 : DB_NO_CURRENT;
  }
  return WithMemoFile(false, [&](MemoFile& f) {
    return MemoFileRead(f, block, length, buffer, size, picture, stamp);
  });
}

int16_t MemoReadText(uint32_t block, uint16_t* length, void* buffer) {
  if (block == 0 || *length == 0) {
    *length = 0;
    return 0;
  }
  return WithMemoFile(false, [&](MemoFile& f) { return MemoFileReadText(f, block, length, buffer); });
}

int16_t MemoWrite(uint32_t* block, uint32_t size, const void* data, bool picture,
                  MemoRun* release) {
  return WithMemoFile(true, [&](MemoFile& f) {
    return MemoFileWrite(f, block, size, data, picture, release);
  });
}

int16_t MemoReleaseRun(const MemoRun& run) {
  if (run.count == 0) return 0;
  return WithMemoFile(true, [&](MemoFile& f) { return MemoFileReleaseRun(f, run); });
}
