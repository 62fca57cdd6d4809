// The DOS services (INT 21h) that the system's file code is written against, over Linux.
//
// Files are reached through 16-bit DOS handles, with DOS semantics kept where the callers
// depend on them:
//
//   - Share modes. Every open names an access (read, write, read-write) and a share mode
//     (compatibility, deny all, deny write, deny read, deny none). An open that another
//     open of the same file denies, or that denies what another open already does, fails
//     with 32, whether the other open is a handle of this process or of another one.
//   - Region locks. A lock is owned by one handle. A request that overlaps any range held
//     through any handle fails with 33, the requesting handle's own ranges included; an
//     unlock must name exactly a range that the handle holds; closing a handle releases its
//     ranges. Locks are mandatory for reads: reading bytes that another handle holds locked
//     fails with 33 and reads nothing.
//   - Offsets and lengths are unsigned 32-bit values; a range may lie past the end of the
//     file (most of the database layer's lock ranges are semaphores near 4 GB).
//
// How it is emulated. Each handle is its own open file description, and both kinds of
// conflict are open-file-description locks (F_OFD_SETLK), so they hold between processes
// and between handles of one process alike:
//   - a region lock is a write lock on the same bytes;
//   - share modes are read locks on marker bytes at 2^62 and beyond, far above every region
//     a 32-bit offset can name: one marker each for "open for reading", "open for writing",
//     "denies reading" and "denies writing". An open first takes the markers of what it
//     does and denies, then looks for a lock of another open on the markers that conflict
//     with it; a short write lock on a gate byte makes this check and take one step between
//     processes.
// A handle opened for reading gets a read-write description when the file permits (writes
// through it are still refused), because Linux takes write locks only on such descriptions.
// On a file that this user cannot write, region locks fall back to read locks, which other
// read-only handles do not see. A forked child inherits the handles (as a DOS child
// does); closing an inherited one in the child leaves the parent's locks and claims alone.
//
// Paths. Every path is DOS text in the OEM character set ("C:\DATA\STATUS.DBF", "..\X",
// "NAME.DBF"). It is converted to UTF-8, resolved against the virtual current drive and
// directory (Int21SetDrive/Int21ChDir change only this module's idea of them, never the
// process's working directory) and turned into a Linux path by WinHostPath, which matches
// existing components without regard to case.
//
// Errors. Every call that can fail returns 0 or a DOS error code (DOSERR_*), and remembers
// a failure as the calling thread's last extended error (Int21ExtendedError, function 59h).
// The table of handles is shared by the threads of the process and guarded by one mutex.
#pragma once

#include <cstdint>

// DOS error codes, as function 59h reports them.
enum : uint16_t {
  DOSERR_INVALID_FUNCTION = 1,
  DOSERR_NOT_FOUND = 2,          // file not found
  DOSERR_PATH_NOT_FOUND = 3,
  DOSERR_TOO_MANY_OPEN = 4,      // no handle left
  DOSERR_ACCESS = 5,             // access denied (also: rename onto an existing name)
  DOSERR_BAD_HANDLE = 6,
  DOSERR_INVALID_ACCESS = 12,    // an open mode that does not exist
  DOSERR_INVALID_DRIVE = 15,
  DOSERR_NOT_SAME_DEVICE = 17,   // rename across file systems
  DOSERR_NO_MORE_FILES = 18,
  DOSERR_SEEK = 25,
  DOSERR_GENERAL_FAILURE = 31,
  DOSERR_SHARING = 32,           // sharing violation
  DOSERR_LOCK = 33,              // lock violation
  DOSERR_SHARING_BUFFER = 36,    // the system has no room for another lock
  DOSERR_DISK_FULL = 39,
  DOSERR_EXISTS = 80,            // file exists
  DOSERR_INVALID_PARAMETER = 87,
};

// Open modes: one access value or'ed with one share value (the AL of function 3Dh).
enum : uint16_t {
  DOS_READ = 0x00,
  DOS_WRITE = 0x01,
  DOS_READWRITE = 0x02,
  DOS_ACCESS_MASK = 0x07,
  DOS_SHARE_COMPAT = 0x00,
  DOS_DENY_ALL = 0x10,
  DOS_DENY_WRITE = 0x20,
  DOS_DENY_READ = 0x30,
  DOS_DENY_NONE = 0x40,
  DOS_SHARE_MASK = 0x70,
  // Int21CreateNew only: the new file is readable and writable by its owner alone (work
  // files and unique names). Without it new files get 0666 less the umask.
  DOS_CREATE_PRIVATE = 0x8000,
};

// Compatibility mode follows DOS: any number of compatibility-mode opens of one file by
// this process go together; against every other open (another process's, or an open of
// this process in another share mode) it acts as deny all.

// --- Handles -------------------------------------------------------------------------

// Opens an existing file (3Dh) with the access and share mode of mode. *handle gets the
// new handle (5 and up) on success and is left alone on failure. Errors: 2 or 3 when the
// file or its directory does not exist, 5 for a directory or a file this user may not
// open so, 4 when every handle is in use, 32 when the share modes conflict, 12 for an
// access or share value that does not exist.
uint16_t Int21Open(const char* path, uint16_t mode, int16_t* handle);

// Creates a file, or truncates an existing one, and opens it for reading and writing
// (3Ch) with the share mode of mode (its access bits are ignored). A file that another
// open denies this one is neither opened nor truncated: 32.
uint16_t Int21Create(const char* path, uint16_t mode, int16_t* handle);

// Creates a file that must not exist yet (5Bh) and opens it for reading and writing with
// the share mode of mode. A name that exists, even as a dangling symbolic link, gives 80;
// no link is followed. DOS_CREATE_PRIVATE gives the file mode 0600.
uint16_t Int21CreateNew(const char* path, uint16_t mode, int16_t* handle);

// Closes a handle (3Eh): its region locks and its share-mode claims end. 6 for a handle
// that is not open.
uint16_t Int21Close(int16_t handle);

// Reads up to count bytes at the handle's position (3Fh); *got receives the bytes read
// (fewer at the end of the file, 0 there) and the position moves by as many. When any of
// the count bytes from the position is locked through another handle, nothing is read and
// the result is 33. 5 for a handle opened for writing only.
uint16_t Int21Read(int16_t handle, void* buffer, uint32_t count, uint32_t* got);

// Writes count bytes at the handle's position (40h); *put receives the bytes written and
// the position moves by as many. Writing past the end of the file extends it (a gap reads
// as zeros). A count of 0 sets the end of the file at the position, which cuts or extends
// the file, as DOS does. 5 for a handle opened for reading only, 39 when the disk is full.
uint16_t Int21Write(int16_t handle, const void* buffer, uint32_t count, uint32_t* put);

// Moves the handle's position (42h). origin 0: offset is an unsigned position from the
// start; origin 1 and 2: offset is a signed 32-bit distance from the position or from the
// end of the file. *position (may be null) receives the new position. A position below 0
// or above 0xFFFFFFFF is refused with 25 and the position stays; 1 for another origin.
uint16_t Int21Seek(int16_t handle, uint32_t offset, int origin, uint32_t* position);

// The size of the open file in bytes (0xFFFFFFFF for a larger one).
uint16_t Int21FileSize(int16_t handle, uint32_t* size);

// Tells that the caller holds the handle's file alone: no other handle, of this process
// or another, writes it or locks a region of it while this handle is open (a table opened
// without sharing, whose other opens are refused or only read). The handle then keeps
// the bytes it reads and writes in memory: reads and the file size are served from there
// without asking the system, and reads no longer test other handles' locks. Writes still
// reach the file at once. A forked child's copy of the handle reads the file again. 0, or
// 6 for a handle that is not open.
uint16_t Int21HoldFile(int16_t handle);
// True while the handle's file is held so.
bool Int21IsHeld(int16_t handle);

// Writes the handle's data and size to the disk (68h, fsync); a handle whose writes the
// write journal holds back commits the journal instead (below).
uint16_t Int21Commit(int16_t handle);

// Starts writing the handle's changed data to the disk without waiting for it. Promises
// nothing by itself: a commit of several files calls it for each before committing them
// one by one, so that the disk takes their writes together. 0 or the DOS error.
uint16_t Int21StartCommit(int16_t handle);

// Deletes a file (41h). 2 or 3 when it does not exist, 5 for a directory or a file that
// may not be deleted.
uint16_t Int21Delete(const char* path);

// Renames or moves a file within one file system (56h). An existing target is refused
// with 5 and left as it was (the target is never replaced); 17 across file systems.
uint16_t Int21Rename(const char* oldPath, const char* newPath);

// Puts a file in place of another in one step (rename(2) over the target): the target,
// when it exists, is replaced atomically, so that the name never goes missing, and the
// directory is synced afterwards. Only for callers that mean to replace a file (the
// finished copy of a table); everything else renames with Int21Rename. Handles still open
// on the replaced file keep reaching the replaced file's data. 2 or 3 when the source or
// the target's directory does not exist, 5 when the target is a directory or may not be
// replaced, 17 across file systems.
uint16_t Int21Replace(const char* oldPath, const char* newPath);

// Makes OpenFile (win/kernel.h) open and close files through these handles, so that the
// handles it returns carry share modes and region locks and serve every call here. The
// program calls it once at start, before any file is open.
void Int21InstallFileOps();

// --- Write journal -------------------------------------------------------------------
//
// A program that changes several files in one step and then commits each of them can
// have the step made lasting by one flush instead (see journal.h beside the sources for
// the file's layout). While the journal is open, writes through held handles
// (Int21HoldFile) of files in its directory are held back: reads through the handle see
// them at once. Int21Commit on such a handle, or Int21JournalCommit, writes everything
// held back, and the images given to Int21JournalPutFile since, as one entry of the
// journal file and flushes that file once. The files get the committed writes later,
// coalesced and unflushed: before another handle of this process opens, reads or sizes
// one, before a checkpoint, and at the latest about a second after the commit (at the
// next commit) or once a few megabytes are waiting; another program reads them so. Opening
// the journal first replays what a stopped run left in it, so after a stop or a power cut
// at any moment each file is as the last lasting commit had it. Before any other change
// of a file the journal has changes of (a write that is not held back, a create, delete,
// rename or replace) what the journal holds is flushed into the files and the journal
// emptied (checkpoint), as it is when the journal grows large and when it is closed.
// Closing a held handle commits what it holds back and, when the journal holds changes
// of its file, checkpoints (another program may change the file from then on).

// Opens the journal file at path (made when missing, owner-only, never through a link),
// replays it and empties it. keep: null, or DOS paths of files of the same directory (a
// null-terminated list) whose whole contents are written through Int21JournalPutFile: the
// journal begins with their images. 32 when a journal is open already, or when another
// process has this journal open.
uint16_t Int21JournalOpen(const char* path, const char* const* keep);
// Flushes what the journal holds into the files, empties it and closes it; 0 when none
// is open.
uint16_t Int21JournalClose();
// The Linux path of the open journal's directory (valid until the thread's next call),
// or null when none is open.
const char* Int21JournalDirectory();
// Replaces the whole content of the file name (a plain name) of the journal's directory
// with size bytes, or deletes it when data is null, at once, and notes its image for the
// next commit; a file it makes gets the permission bits mode (less the umask), never
// through a link. A stop before that commit leaves the file as the last lasting commit
// had it once the journal is opened again. 1 when no journal is open.
uint16_t Int21JournalPutFile(const char* name, const void* data, uint32_t size, uint16_t mode);
// Commits what is held back and noted (nothing to do: nothing is written). 0 without a
// journal.
uint16_t Int21JournalCommit();
// Commits, flushes every file changed since the last checkpoint and empties the journal.
uint16_t Int21JournalCheckpoint();

// --- Crash tests -----------------------------------------------------------------------

// Arms a test hook: the nth call from now of those that change files (write, create,
// create new, delete, rename, replace) ends the process with _exit(kDosCrashExit) before it
// changes anything, as a process killed at that point would leave the files. 0 disarms.
// While armed the calls are counted (Int21ChangesCounted); disarmed, nothing is counted.
constexpr int kDosCrashExit = 86;
void Int21ArmCrash(uint32_t n);
// The file-changing calls since the hook was last armed.
uint32_t Int21ChangesCounted();

// --- Region locks (5Ch) --------------------------------------------------------------

// Locks length bytes from offset for the handle. Fails with 33 when the range overlaps a
// range held through any handle, this one included, in this or another process. A length
// of 0 does nothing and returns 0. The range may lie past the end of the file.
uint16_t Int21LockRegion(int16_t handle, uint32_t offset, uint32_t length);

// Releases a range that the handle holds. The offset and length must be exactly those of
// one earlier lock of this handle, else 33 and nothing is released. Length 0: nothing, 0.
uint16_t Int21UnlockRegion(int16_t handle, uint32_t offset, uint32_t length);

// --- File time and date (5700h, 5701h) -----------------------------------------------

// DOS packed local time and date:
//   time = hours << 11 | minutes << 5 | seconds / 2
//   date = (year - 1980) << 9 | month << 5 | day
// Moments before 1980 pack as 1980-01-01 00:00:00, after 2107 as 2107-12-31 23:59:58.
uint16_t Int21GetFileTime(int16_t handle, uint16_t* time, uint16_t* date);
// Sets the file's modification time to the packed local time and date.
uint16_t Int21SetFileTime(int16_t handle, uint16_t time, uint16_t date);

// --- Find first and next (4Eh, 4Fh) --------------------------------------------------

// The find record, 43 bytes, little-endian fields:
//   offset  width  field
//        0     21  reserved: always zero (the search state is kept elsewhere)
//       21      1  attribute of the entry
//       22      2  DOS time of the entry's last change
//       24      2  DOS date
//       26      4  size in bytes (0xFFFFFFFF for a larger file, 0 for a directory)
//       30     13  name as the directory holds it, OEM text, NUL-terminated
enum : uint16_t {
  DOS_FIND_RECORD = 43,
  DOS_FIND_ATTR = 21,
  DOS_FIND_TIME = 22,
  DOS_FIND_DATE = 24,
  DOS_FIND_SIZE = 26,
  DOS_FIND_NAME = 30,
};

// Attributes.
enum : uint8_t {
  DOS_ATTR_READONLY = 0x01,  // the owner may not write the file
  DOS_ATTR_HIDDEN = 0x02,    // never set here
  DOS_ATTR_SYSTEM = 0x04,    // never set here
  DOS_ATTR_VOLUME = 0x08,    // no volume labels here: a search for them finds nothing
  DOS_ATTR_DIRECTORY = 0x10,
  DOS_ATTR_ARCHIVE = 0x20,   // set on every file
};

// Starts a search: pattern is a path whose last component may hold the DOS wildcards
// ('?' one character or none at the end of a part, '*' the rest of the name or of the
// extension; "*" alone finds only names without an extension, "*.*" every name), matched
// without regard to case against names that fit 8.3 (others, including every name longer
// than 12 characters, are skipped). Files are found whatever attributes holds; directories
// only when it holds DOS_ATTR_DIRECTORY ("." and ".." are never found). Matches come in
// case-blind name order. Fills record with the first match. 3 when the directory does not
// exist, 18 when nothing matches.
//
// The search continues through the record's address: Int21FindNext must be given the same
// record (as DOS keeps the state in the transfer area). A few searches may be open at
// once; starting one on a record that has one replaces it, and the oldest open search is
// dropped when too many are open.
uint16_t Int21FindFirst(const char* pattern, uint16_t attributes, uint8_t* record);
// Fills record with the next match; 18 when there is none (the search then ends).
uint16_t Int21FindNext(uint8_t* record);

// --- Drives and directories (19h, 0Eh, 47h, 3Bh, 36h) ---------------------------------

// Drives are numbered 0 = A. Each drive letter is a directory of Linux (see WinHostPath).
// The current drive starts as C; a drive's current directory starts, until Int21ChDir sets
// it, as the process's working directory where that lies on the drive, else as its root.
uint16_t Int21GetDrive();
// Selects the current drive; 15 for a number above 25.
uint16_t Int21SetDrive(uint16_t drive);
// Copies the current directory of a drive (0 = the current drive, 1 = A), without drive
// and leading backslash ("DATA\STATS", "" for the root), into buffer of size bytes
// (DOS callers pass 64). 87 when it does not fit, 15 for a bad drive.
uint16_t Int21GetCurrentDir(uint16_t drive, char* buffer, uint32_t size);
// Makes an existing directory the current directory of its drive (the drive in the path,
// else the current drive); the current drive does not change. 3 when it does not exist.
uint16_t Int21ChDir(const char* path);
// The free and total bytes of a drive's file system (0 = the current drive, 1 = A), each
// capped at 0xFFFFFFFF. Either pointer may be null. 15 when it cannot be had.
uint16_t Int21GetDiskFree(uint16_t drive, uint32_t* freeBytes, uint32_t* totalBytes);

// The Linux path that a DOS path of the system names, after the virtual current drive
// and directory and the OEM conversion. The returned text lives until the thread's next
// call. For code that must hand a path to Linux itself.
const char* Int21HostPath(const char* path);

// --- Clock (2Ah, 2Ch) ----------------------------------------------------------------

// The local date from the platform's one clock; any pointer may be null. dayOfWeek: 0 =
// Sunday.
void Int21GetDate(uint16_t* year, uint8_t* month, uint8_t* day, uint8_t* dayOfWeek);
// The local time of day with hundredths of a second.
void Int21GetTime(uint8_t* hours, uint8_t* minutes, uint8_t* seconds, uint8_t* hundredths);

// --- Errors (59h) --------------------------------------------------------------------

// The code of the calling thread's last failed call (0 before any failure).
uint16_t Int21ExtendedError();

