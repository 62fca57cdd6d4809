// Structured storage: compound files written by gnumeric's ssconvert, read through the
// storage calls; streams on global memory.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "dos/dos.h"
#include "ole/storage.h"
#include "win/memory.h"

namespace {

// Checks the storage calls against a real spreadsheet file and the memory streams against plain
// global blocks. SetUp makes a fresh directory and has ssconvert turn a small CSV file into the
// workbook that OpenBook opens. Drain empties a stream through CopyTo, so the content checks
// exercise file streams and memory streams together. Interfaces are reference counted, and the
// tests release what they open because the file's share mode lasts as long as its storage.
class Storage : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ole-storage-XXXXXX";
    // mkdtemp replaces the X characters in the array itself, so the template must be writable and
    // is copied to dir_ only afterwards.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    Write("in.csv", "NAME,QTY\nAlpha,1\nBeta,2\n");
    book_ = dir_ + "/book.xls";
    // The older BIFF7 format is chosen on purpose: its stream is named Book, not Workbook, and the
    // tests below depend on it. If ssconvert is absent, the test stops here.
    ASSERT_EQ(std::system(("ssconvert --export-type=Gnumeric_Excel:excel_biff7 '" + dir_ + "/in.csv' '" + book_ +
                           "' >/dev/null 2>&1").c_str()),
              0);
  }
  void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0); }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  IStorage* OpenBook(DWORD mode = STGM_READ | STGM_SHARE_EXCLUSIVE) {
    IStorage* s = nullptr;
    // A fatal assertion cannot be used in a function that returns a value, so callers check the
    // pointer themselves.
    EXPECT_EQ(StgOpenStorage(book_.c_str(), nullptr, mode, nullptr, 0, &s), S_OK);
    return s;
  }
  // The whole stream from its position, through CopyTo into a new memory stream.
  std::string Drain(IStream* from) {
    IStream* memory = nullptr;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &memory), S_OK);
    ULARGE_INTEGER read = 0, written = 0;
    // The count is larger than the streams used here, so CopyTo stops at the end of the source and
    // reports how much it moved.
    EXPECT_EQ(from->CopyTo(memory, 0xFFFFFFFFu, &read, &written), S_OK);
    EXPECT_EQ(read, written);
    HGLOBAL block = nullptr;
    EXPECT_EQ(GetHGlobalFromStream(memory, &block), S_OK);
    // The length comes from the bytes written, because the block may be larger than its content.
    // The copy is made before Release, which frees the block along with the stream.
    std::string bytes(static_cast<const char*>(GlobalLock(block)), written);
    GlobalUnlock(block);
    memory->Release();
    return bytes;
  }

  std::string dir_;
  std::string book_;
};

TEST_F(Storage, TellsCompoundFilesFromOthers) {
  Write("text.xls", "NAME,QTY\n");
  // These are the first three bytes of the compound file signature: a right start, but too short
  // to be one.
  Write("short.xls", "\xD0\xCF\x11");
  EXPECT_EQ(StgIsStorageFile(book_.c_str()), S_OK);
  EXPECT_EQ(StgIsStorageFile((dir_ + "/text.xls").c_str()), S_FALSE);
  EXPECT_EQ(StgIsStorageFile((dir_ + "/short.xls").c_str()), S_FALSE);
  EXPECT_EQ(StgIsStorageFile((dir_ + "/none.xls").c_str()), STG_E_FILENOTFOUND);
  // A missing directory is told apart from a missing file in an existing one.
  EXPECT_EQ(StgIsStorageFile((dir_ + "/none/x.xls").c_str()), STG_E_PATHNOTFOUND);
  IStorage* s = nullptr;
  EXPECT_EQ(StgOpenStorage((dir_ + "/text.xls").c_str(), nullptr, STGM_READ, nullptr, 0, &s), STG_E_FILEALREADYEXISTS);
  // A failed open leaves the pointer null.
  EXPECT_EQ(s, nullptr);
  // Only reading is offered, with one of the share modes.
  EXPECT_EQ(StgOpenStorage(book_.c_str(), nullptr, STGM_READWRITE, nullptr, 0, &s), STG_E_INVALIDFLAG);
  EXPECT_EQ(StgOpenStorage(book_.c_str(), nullptr, 0x50, nullptr, 0, &s), STG_E_INVALIDFLAG);
  // A header that names sectors the file does not have.
  std::string damaged = Read(book_);
  // Offset 48 in the header holds the low byte of the first directory sector's number, and this
  // small file has no sector that high.
  damaged[48] = '\x7F';
  EXPECT_EQ(StgOpenStorageOnMemory(damaged.data(), static_cast<DWORD>(damaged.size()), &s), STG_E_DOCFILECORRUPT);
}

TEST_F(Storage, OpensStreamsByNameAndCopiesThem) {
  IStorage* s = OpenBook();
  ASSERT_NE(s, nullptr);
  IStream* book = nullptr;
  EXPECT_EQ(s->OpenStream("Workbook", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &book), STG_E_FILENOTFOUND);
  EXPECT_EQ(s->OpenStream("book", nullptr, STGM_READ, 0, &book), STG_E_INVALIDFLAG) << "streams are exclusive";
  // Names are matched without regard to case: "book" here and "BOOK" below both find the stream
  // Book.
  ASSERT_EQ(s->OpenStream("book", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &book), S_OK);
  // The stream keeps its storage: it is read after the caller's reference has ended.
  EXPECT_EQ(s->Release(), 1u);
  // A start value of 1 shows that the refused write sets the count to 0.
  ULONG wrote = 1;
  EXPECT_EQ(book->Write("x", 1, &wrote), STG_E_ACCESSDENIED);
  EXPECT_EQ(wrote, 0u);
  // A part of it, then the rest; the two are the stream that xlrd's reader finds.
  IStream* head = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &head), S_OK);
  ULARGE_INTEGER read = 0, written = 0;
  // CopyTo advances the source, so the next copy begins at byte 100.
  ASSERT_EQ(book->CopyTo(head, 100, &read, &written), S_OK);
  EXPECT_EQ(read, 100u);
  EXPECT_EQ(written, 100u);
  head->Release();
  const std::string rest = Drain(book);
  // Copying from the end is no error; it succeeds with zero bytes.
  EXPECT_EQ(Drain(book), "") << "at the end";
  book->Release();
  const std::string xlrd = [&] {
    std::string out;
    // An independent reader supplies the expected content. If it cannot run, the string stays
    // short and the size check below stops the test.
    FILE* p = popen(("/usr/bin/python3 -c \"import sys; from xlrd import compdoc; sys.stdout.buffer.write("
                     "compdoc.CompDoc(open('" + book_ + "','rb').read()).get_named_stream('Book'))\"").c_str(), "r");
    std::array<char, 4096> buf;
    size_t n;
    while (p && (n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    if (p) pclose(p);
    return out;
  }();
  // substr throws when its start lies past the end, so the length is settled first.
  ASSERT_GT(xlrd.size(), 100u);
  // Comparing inside EXPECT_TRUE keeps a failure from printing the binary content; the sizes are
  // shown instead.
  EXPECT_TRUE(rest == xlrd.substr(100)) << rest.size() << " " << xlrd.size();

  // The same bytes held in memory.
  const std::string file = Read(book_);
  ASSERT_EQ(StgOpenStorageOnMemory(file.data(), static_cast<DWORD>(file.size()), &s), S_OK);
  ASSERT_EQ(s->OpenStream("BOOK", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &book), S_OK);
  EXPECT_TRUE(Drain(book) == xlrd);
  HGLOBAL block = nullptr;
  EXPECT_EQ(GetHGlobalFromStream(book, &block), E_INVALIDARG) << "not a memory stream";
  book->Release();
  s->Release();
}

TEST_F(Storage, HoldsTheFileInItsShareMode) {
  IStorage* s = OpenBook();
  ASSERT_NE(s, nullptr);
  int16_t handle = 0;
  // The exclusive storage also shuts out plain DOS opens, even one that denies nothing to others.
  EXPECT_EQ(Int21Open(book_.c_str(), DOS_READ | DOS_DENY_NONE, &handle), DOSERR_SHARING);
  IStorage* again = nullptr;
  EXPECT_EQ(StgOpenStorage(book_.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0, &again),
            STG_E_SHAREVIOLATION);
  // Releasing the storage gives up its hold on the file, which the next open needs.
  s->Release();
  ASSERT_EQ(Int21Open(book_.c_str(), DOS_READ | DOS_DENY_WRITE, &handle), 0);
  // Readers that deny writing go together.
  s = OpenBook(STGM_READ | STGM_SHARE_DENY_WRITE);
  // The DOS handle is still open here, so both readers hold the file at once.
  ASSERT_NE(s, nullptr);
  s->Release();
  Int21Close(handle);
}

TEST_F(Storage, MemoryStreams) {
  // The count is taken before the first block is made and compared at the end, so a block left
  // over by any step shows.
  const long live = WinLiveBlockCount();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 5);
  std::memcpy(GlobalLock(block), "abcde", 5);
  GlobalUnlock(block);
  IStream* s = nullptr;
  // FALSE leaves the block with the caller: the stream may resize it but does not free it.
  ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &s), S_OK);
  char got[8] = {};
  ULONG n = 0;
  ASSERT_EQ(s->Read(got, 3, &n), S_OK);
  EXPECT_EQ(std::string(got, n), "abc");
  // Writing past the end grows the block.
  ULONG put = 0;
  // Reading moved the position to 3, so the four bytes replace "de" and run on to 7, past the
  // block's 5.
  ASSERT_EQ(s->Write("XYZW", 4, &put), S_OK);
  EXPECT_EQ(put, 4u);
  HGLOBAL same = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(s, &same), S_OK);
  EXPECT_EQ(same, block);
  // An allocator may round the size up, so only the lower bound is fixed.
  ASSERT_GE(GlobalSize(block), 7u);
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(block)), 7), "abcXYZW");
  GlobalUnlock(block);
  // When the block cannot grow, nothing is written.
  WinFailAllocation(1, -1);
  EXPECT_EQ(s->Write(std::string(4096, 'q').data(), 4096, &put), E_OUTOFMEMORY);
  IStream* none = nullptr;
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &none), E_OUTOFMEMORY);
  WinFailAllocation(0);
  // The count was 4 from the earlier write, so 0 shows that the failed call reset it.
  EXPECT_EQ(put, 0u);
  EXPECT_EQ(s->Release(), 0u);
  EXPECT_EQ(GlobalSize(block), GlobalSize(same)) << "the caller's block stays";
  GlobalFree(block);
  // A new block freed with its stream.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  // The new stream starts without a block from the caller and grows to hold the ten bytes.
  ASSERT_EQ(s->Write("0123456789", 10, &put), S_OK);
  s->Release();
  // With TRUE the stream's release also frees its block, and the caller's own block was freed
  // above, so the count is back where it began.
  EXPECT_EQ(WinLiveBlockCount(), live);
}

}  // namespace
