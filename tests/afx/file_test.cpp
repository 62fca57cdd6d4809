// CFile modes and failures, and CMemFile.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "afx.h"
#include "dos/dos.h"
#include "testutil.h"

namespace {

// Turns the exception thrown by f into its cause code, or -1 if nothing is thrown. The parameter
// is a plain function pointer, so a lambda passed here cannot capture; the path goes in through
// arg.
int CauseOf(void (*f)(const std::string&), const std::string& arg) {
  try {
    f(arg);
  } catch (const CFileException& e) {
    return e.m_cause;
  }
  return -1;
}

TEST(File, WriteSeekReadLength) {
  ScratchDir dir;
  std::string path = dir.Path("DATA.BIN");
  CFile f(path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
  f.Write("abcdefgh", 8);
  EXPECT_EQ(f.GetLength(), 8u);
  EXPECT_EQ(f.GetPosition(), 8u);
  // Seek returns the new absolute position: 8 - 3 = 5.
  EXPECT_EQ(f.Seek(-3, CFile::end), 5);
  char buf[16] = {};
  // A read that reaches the end returns the bytes it got, here 3 of 16. The zeroed buffer supplies
  // the terminator that the string comparison needs.
  EXPECT_EQ(f.Read(buf, sizeof buf), 3u);
  EXPECT_STREQ(buf, "fgh");
  // Reading at the end of the file gives 0 and does not throw.
  EXPECT_EQ(f.Read(buf, sizeof buf), 0u);
  f.SeekToBegin();
  EXPECT_EQ(f.Read(buf, 2), 2u);
  // The two-byte read left the position at 2, so one step forward gives 3.
  EXPECT_EQ(f.Seek(1, CFile::current), 3);
  EXPECT_EQ(f.SeekToEnd(), 8u);
  // Shortening keeps the first four bytes, which the host-side read at the end confirms as "abcd".
  f.SetLength(4);
  EXPECT_EQ(f.GetLength(), 4u);
  try {
    // A target before the start of the file throws. ADD_FAILURE is reached if it does not, so a
    // missing exception cannot pass unnoticed.
    f.Seek(-1, CFile::begin);
    ADD_FAILURE();
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::badSeek);
  }
  f.Flush();
  f.Close();
  // Close resets the handle to the null value, which marks the object as having no open file.
  EXPECT_EQ(f.m_hFile, CFile::hFileNull);
  EXPECT_EQ(ReadHostFile(path), B({"abcd"}));
}

// A DOS-style path with backslashes and other case reaches the same file.
TEST(File, DosPathsAndModes) {
  ScratchDir dir;
  WriteHostFile(dir.Path("Status.Log"), B({"old"}));
  std::string dos = WinDosPath(dir.dir()) + "\\STATUS.LOG";
  {
    // The file was created as Status.Log but is opened as STATUS.LOG, so the open has to match
    // names without regard to case. The block closes the handle before the next open asks for
    // exclusive access.
    CFile f(dos.c_str(), CFile::modeRead | CFile::shareDenyWrite);
    char buf[4] = {};
    EXPECT_EQ(f.Read(buf, 3), 3u);
    EXPECT_STREQ(buf, "old");
    // The access mode given at open is enforced on later calls: a handle opened for reading
    // refuses a write.
    EXPECT_THROW(f.Write("x", 1), CFileException);
  }
  {
    CFile f(dos.c_str(), CFile::modeWrite | CFile::shareExclusive);  // no truncation
    // Without modeCreate the old content stays, and writing starts at position 0. Seeking to the
    // end first turns "old" into "older" instead of overwriting it.
    f.Seek(0, CFile::end);
    f.Write("er", 2);
  }
  EXPECT_EQ(ReadHostFile(dir.Path("Status.Log")), B({"older"}));
  {
    CFile f(dos.c_str(), CFile::modeCreate | CFile::modeWrite);  // truncates
  }
  EXPECT_EQ(ReadHostFile(dir.Path("Status.Log")).size(), 0u);
}

TEST(File, OpenFailures) {
  ScratchDir dir;
  CFile f;
  CFileException e;
  // Given an exception object, Open reports failure by returning false and filling it in. The
  // constructor used further down has no such argument and throws instead.
  EXPECT_FALSE(f.Open(dir.Path("missing.cfg").c_str(), CFile::modeRead, &e));
  EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
  // m_lOsError holds the DOS error number: 2 for a missing file, 3 for a missing directory.
  EXPECT_EQ(e.m_lOsError, 2);
  EXPECT_FALSE(f.Open(dir.Path("no/such/dir.cfg").c_str(), CFile::modeCreate | CFile::modeWrite, &e));
  EXPECT_EQ(e.m_cause, CFileException::badPath);  // the directory is missing, not the file
  EXPECT_EQ(e.m_lOsError, 3);
  WriteHostFile(dir.Path("ro"), B({"x"}));
  chmod(dir.Path("ro").c_str(), 0444);
  // The superuser may write to a file in spite of its permission bits, so this check makes sense
  // for ordinary users alone.
  if (geteuid() != 0) {
    EXPECT_FALSE(f.Open(dir.Path("ro").c_str(), CFile::modeWrite, &e));
    EXPECT_EQ(e.m_cause, CFileException::accessDenied);
  }
  // "ro" is a regular file used here as a directory, which counts as a bad path and not as a
  // missing file.
  EXPECT_FALSE(f.Open(dir.Path("ro/x").c_str(), CFile::modeRead, &e));
  EXPECT_EQ(e.m_cause, CFileException::badPath);
  try {
    CFile g(dir.Path("missing.cfg").c_str(), CFile::modeRead);
    ADD_FAILURE();
  } catch (const CFileException& ex) {
    EXPECT_EQ(ex.m_cause, CFileException::fileNotFound);
  }
}

// Share modes conflict as on DOS, between two opens of one process.
TEST(File, ShareModes) {
  ScratchDir dir;
  std::string path = dir.Path("TALWIEWM.CFG");
  WriteHostFile(path, B({"data"}));
  struct Case {
    // The first open stays in place while the second is tried; opens tells whether the second must
    // succeed.
    UINT first, second;
    bool opens;
  };
  const UINT R = CFile::modeRead, W = CFile::modeWrite, RW = CFile::modeReadWrite;
  // A conflict can come from either side. In the third row the first open denies the writing that
  // the second asks for; in the seventh the second denies writing while the first already has
  // write access. Order therefore matters: both opens must accept the access of the other.
  const Case cases[] = {
      {R | CFile::shareDenyWrite, R | CFile::shareDenyWrite, true},
      {R | CFile::shareDenyWrite, R | CFile::shareDenyNone, true},
      {R | CFile::shareDenyWrite, W | CFile::shareDenyNone, false},
      {R | CFile::shareDenyNone, RW | CFile::shareExclusive, false},
      {RW | CFile::shareExclusive, R | CFile::shareDenyNone, false},
      {RW | CFile::shareDenyNone, RW | CFile::shareDenyNone, true},
      {RW | CFile::shareDenyNone, R | CFile::shareDenyWrite, false},  // a writer is open
      {R | CFile::shareDenyWrite, CFile::modeCreate | RW | CFile::shareExclusive, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.first << " then " << c.second);
    // Both files are local to the loop body, so their handles and share modes are gone before the
    // next row starts.
    CFile a(path.c_str(), c.first);
    CFile b;
    CFileException e;
    EXPECT_EQ(b.Open(path.c_str(), c.second, &e), c.opens);
    if (!c.opens) {
      EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
      EXPECT_EQ(e.m_lOsError, 32);
    }
  }
  // The last row asks for modeCreate on a file that denies writing. The share check has to come
  // before truncation, or the content would be lost although the open failed.
  EXPECT_EQ(ReadHostFile(path), B({"data"}));  // the refused create did not truncate
}

// A read of bytes that another handle has locked fails with a lock violation.
TEST(File, LockedBytesAreNotRead) {
  ScratchDir dir;
  std::string path = dir.Path("QUEUE.DBF");
  WriteHostFile(path, B({"0123456789"}));
  CFile a(path.c_str(), CFile::modeReadWrite | CFile::shareDenyNone);
  CFile b(path.c_str(), CFile::modeRead | CFile::shareDenyNone);
  // Locks bytes 4 and 5 through handle a. Both files are opened with shareDenyNone so that the
  // lock, and not the share mode, is what stops the read. The rest of the test means nothing
  // without the lock, hence the ASSERT.
  ASSERT_EQ(Int21LockRegion(static_cast<int16_t>(a.m_hFile), 4, 2), 0);
  char buf[10];
  // Bytes 0 to 3 lie before the locked range and are read normally. The next read covers 4 to 7
  // and runs into it.
  EXPECT_EQ(b.Read(buf, 4), 4u);
  try {
    b.Read(buf, 4);
    ADD_FAILURE();
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::lockViolation);
  }
}

TEST(File, RemoveAndRename) {
  ScratchDir dir;
  WriteHostFile(dir.Path("1.ATT"), B({"one"}));
  WriteHostFile(dir.Path("2.BAD"), B({"two"}));
  // A rename never replaces an existing file.
  try {
    CFile::Rename(dir.Path("1.ATT").c_str(), dir.Path("2.BAD").c_str());
    ADD_FAILURE();
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::accessDenied);
  }
  // The refused rename must leave the target as it was, not just report an error.
  EXPECT_EQ(ReadHostFile(dir.Path("2.BAD")), B({"two"}));
  CFile::Rename(dir.Path("1.ATT").c_str(), dir.Path("3.BAD").c_str());
  EXPECT_EQ(ReadHostFile(dir.Path("3.BAD")), B({"one"}));
  CFile::Remove(dir.Path("3.BAD").c_str());
  // The file was removed one line earlier, so a second removal has to report it as missing.
  EXPECT_EQ(CauseOf([](const std::string& p) { CFile::Remove(p.c_str()); }, dir.Path("3.BAD")),
            CFileException::fileNotFound);
}

TEST(FileException, CauseTables) {
  // Pairs an error code with the cause expected for it. The causes are plain numbers, which also
  // pins the numeric values of the enum; 1 is the generic cause.
  struct Case {
    LONG os;
    int cause;
  };
  const Case errnos[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {EACCES, 5}, {EBADF, 6},
                         {ESPIPE, 9}, {EIO, 10},    {ENOSPC, 13}, {EXDEV, 1}};
  for (const Case& c : errnos) EXPECT_EQ(CFileException::ErrnoToException(c.os), c.cause) << c.os;
  // These are DOS error codes, not errno values, so the same cause can have different sources:
  // disk full (13) comes from 112 here and from ENOSPC above.
  const Case dos[] = {{2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {16, 7}, {18, 8}, {25, 9},
                      {31, 10}, {32, 11}, {33, 12}, {112, 13}, {38, 14}, {99, 1}};
  for (const Case& c : dos) EXPECT_EQ(CFileException::OsErrorToException(c.os), c.cause) << c.os;
  try {
    CFileException::ThrowOsError(39);
    ADD_FAILURE();
  } catch (const CException& e) {
    // The exception is caught as its base class, so the runtime class must be confirmed before the
    // casts below are valid.
    ASSERT_TRUE(e.IsKindOf(RUNTIME_CLASS(CFileException)));
    EXPECT_EQ(static_cast<const CFileException&>(e).m_cause, CFileException::diskFull);
    // The original code is kept next to the mapped cause: 39 stays 39 although it maps to
    // diskFull.
    EXPECT_EQ(static_cast<const CFileException&>(e).m_lOsError, 39);
  }
}

TEST(MemFile, GrowsAndAttaches) {
  // With a growth step of 16, ten bytes fit the first block, and the write at offset 20 forces the
  // buffer to grow.
  CMemFile f(16);
  f.Write("0123456789", 10);
  f.Seek(20, CFile::begin);
  f.Write("Z", 1);  // the gap reads as zeros
  // One byte written at offset 20 makes the length 21; bytes 10 to 19 were never written.
  EXPECT_EQ(f.GetLength(), 21u);
  Bytes b = Content(f);
  EXPECT_EQ(b[15], 0);
  EXPECT_EQ(b[20], 'Z');

  BYTE block[4] = {1, 2, 3, 4};
  // Attaching uses the caller's array as the file's storage, with its full size as the initial
  // length. No growth step is given, so the file cannot become longer than the array.
  CMemFile fixed(block, sizeof block);
  EXPECT_EQ(fixed.GetLength(), 4u);
  BYTE out[8];
  EXPECT_EQ(fixed.Read(out, sizeof out), 4u);
  fixed.SeekToBegin();
  fixed.Write("ab", 2);
  // The write went straight into block, not into a copy.
  EXPECT_EQ(block[0], 'a');
  // The position is 2 after "ab", so four more bytes would need six, and the block has four.
  EXPECT_THROW(fixed.Write("cdef", 4), CMemoryException);
  // Detach hands back the same pointer. The array is on the stack and must not be freed.
  EXPECT_EQ(fixed.Detach(), block);
}

}  // namespace
