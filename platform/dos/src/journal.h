// The write journal: the changes of several files made lasting together by one flush.
//
// Without it, a program that changes a few files and then commits them flushes each file
// on its own; the journal lets it flush one. While it is open, the writes to the files of
// its directory that held handles make (Int21HoldFile) are held back in the handles'
// caches, and the small whole-file images it is given (Int21JournalPutFile) are noted. A
// commit writes all of it as one entry at the end of the journal file and flushes that
// file once; the images are written into their files at once, unflushed. The held-back
// writes stay in the handles' caches (which serve the handles' reads) and reach their
// files later, coalesced: each changed byte range once, with the bytes the writes made in
// order leave there. They go in before a checkpoint's flushes, when a file's held handle
// closes, before any other change of such a file, before another handle of this process
// opens one or reads it or asks its size, once the bytes not yet written pass
// kMaxPendingBytes, and at the first commit after the oldest of them is kMaxPendingAgeMs
// old. So no change reaches a file before its entry is lasting, and a stop or a power cut
// at any moment leaves each file as it was at the last checkpoint with some of the later
// committed changes in it, which the entries complete. Opening the journal replays the
// entries that a stopped run left (writing the same bytes again is harmless), flushes the
// files and empties the journal; so does a checkpoint, which a commit starts by itself
// once the journal has grown past kCheckpointBytes, and which runs before anything else
// changes a file the journal holds changes of (a rename, a delete, a write that is not
// held back) and when such a file's held handle closes, so that no entry is ever
// replayed over a later change. Changes of the directory's other files need none.
//
// What another program reading the files sees: each file as of the last time the
// committed writes went in, so at most about kMaxPendingAgeMs behind a long run of commits
// (a program that checkpoints when it goes idle leaves them current). While they go in,
// and after a stop among them until the journal is replayed, a file may have some of
// them and not others: the first changed run of a file since they last went in is
// written as it was made (a table's companion: its tree-change mark set), then the
// ranges from the end of the file back to its start (a table's header, which counts the
// records and clears the mark, last).
//
// The journal file (little-endian):
//
//   offset  size  content
//   0       8     "BRJNL\0\0\1"
//   8       4     generation: the number of the checkpoint that began this journal
//   12      500   zero
//   512     ...   entries of this generation, one after the other
//
//   entry:  0   4   "JNE1"
//           4   4   generation
//           8   4   sequence: 0 for the first entry after the header (which holds the
//                   images of the noted files at the checkpoint), then 1, 2, ...
//           12  4   payload length
//           16  8   digest of the payload: FNV-1a over its 8-byte little-endian words,
//                   each step's value also xored with itself shifted right by 29, then
//                   over the bytes left one by one
//           24  ..  payload: records
//
//   record: 1 byte kind, 1 byte name length, the name (a plain file name of the
//           directory), then by kind:
//             1 write   8 device, 8 inode, 4 offset, 4 length, the bytes (only the runs
//                       of a write that change the file: replayed in order from the
//                       checkpoint they give the same bytes)
//             2 size    8 device, 8 inode, 4 new size
//             3 image   4 length, 2 permission bits for a new file, the whole content
//             4 gone    (the file was deleted)
//
// The entries end at the first one that is cut, damaged or of another generation (the
// journal file is overwritten from the start at each checkpoint and keeps its length, so
// that a flush need not change its size). A replayed write or size change is applied only
// to the file of that name that still has the device and inode number noted; an image
// recreates its file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class FileCache;

// One file of the journal's directory that held handles write through.
struct JournalFile {
  std::string name;  // its name in the directory
  dev_t dev = 0;
  ino_t ino = 0;
  int fd = -1;                // the open handle's description; -1 once its handle closed
  FileCache* cache = nullptr; // the handle's cache, which holds the held-back bytes
  bool applied = false;       // changed since the last checkpoint (it must be flushed then)
  // Committed and not yet in the file: the bytes of each changed range (never touching
  // one another), by offset; the first change since they last went in, as it was made
  // (firstCut: a cut to firstPos; else firstBytes at firstPos); the least size the file
  // was cut to (UINT64_MAX: none) and, after such a cut, the size it must end with.
  std::map<uint64_t, std::string> pending;
  bool hasFirst = false, firstCut = false;
  uint64_t firstPos = 0;
  std::string firstBytes;
  uint64_t cutTo = UINT64_MAX;
  bool sizeDue = false;
  uint64_t sizeAfter = 0;
  bool Pending() const { return !pending.empty() || hasFirst || cutTo != UINT64_MAX || sizeDue; }
};

class WriteJournal {
 public:
  static constexpr uint64_t kCheckpointBytes = 4 << 20;
  static constexpr size_t kMaxHeldBytes = 16 << 20;  // a commit is made by itself past this
  // Committed writes not yet in their files go in past this many bytes, or at the first
  // commit after the oldest of them is this old.
  static constexpr size_t kMaxPendingBytes = 2 << 20;
  static constexpr int64_t kMaxPendingAgeMs = 1000;

  // Opens (or makes) the journal file at path, replays what it holds and empties it.
  // keep: the names of the files whose images are noted with PutFile; their contents are
  // taken into the new journal. 0 or an errno.
  static int Open(const std::string& path, const std::vector<std::string>& keep, std::unique_ptr<WriteJournal>* out);
  ~WriteJournal();

  const std::string& Directory() const { return m_dir; }
  // The file record for an open handle of a file of the directory (made on first use).
  JournalFile* Attach(const std::string& name, dev_t dev, ino_t ino, int fd, FileCache* cache);
  // The handle of file closes: what it holds back is committed and, when the journal
  // holds changes of the file, the journal is checkpointed. 0 or an errno.
  int Detach(JournalFile* file);
  // Holds back a write of n bytes at pos, or (data null) a change of the size to pos.
  // 0 or an errno (nothing held back).
  int Hold(JournalFile* file, uint64_t pos, const void* data, size_t n);
  // Replaces the whole content of the directory's file name with size bytes (data null:
  // deletes it), now, and notes the image for the next commit; a new file gets the
  // permission bits mode. 0 or an errno.
  int PutFile(const std::string& name, const void* data, size_t size, mode_t mode);
  // Makes what is held back and noted lasting with one flush; the writes go into the
  // files later (see above), the images at once. 0 or an errno (a failed flush keeps it
  // all held back; writes that could not go into their files stay pending).
  int Commit();
  // True when committed writes have not reached their files yet (of the file with that
  // device and inode).
  bool Pending() const { return !m_pendingFiles.empty(); }
  bool PendingFor(dev_t dev, ino_t ino) const;
  // Writes every committed write not yet in its file into it, unflushed. 0 or an errno
  // (what could not be written stays pending).
  int ApplyPending();
  // Commits, flushes every file changed since the last checkpoint and empties the
  // journal. 0 or an errno.
  int Checkpoint();
  // Checkpoints and leaves the journal empty of images too: the next open finds nothing
  // to put back, whatever happens to the files meanwhile. 0 or an errno.
  int Finish();
  // True when the journal may hold changes of the directory's file name, or of the file
  // with that device and inode, since its last checkpoint: another change to such a file
  // must come after a checkpoint.
  bool Covers(const std::string& name) const;
  bool CoversFile(dev_t dev, ino_t ino) const;
  // True when nothing was committed or noted since the last checkpoint.
  bool Empty() const { return m_entries == 0 && m_ops.empty() && m_images.empty(); }

 private:
  WriteJournal() = default;
  // A held-back write (its runs that change bytes: m_runs[runBegin, runEnd), the only
  // part the journal and the file get) or cut, in the order made.
  struct Op {
    JournalFile* file;
    bool resize;
    uint64_t pos;
    uint64_t end;  // of the write as made
    size_t runBegin, runEnd;
  };
  struct Run {
    uint64_t at;
    size_t offset;  // of its bytes in m_runBytes
    size_t length;
  };
  static constexpr size_t kRunGap = 24;  // unchanged bytes that end a changed run
  struct Image {
    bool gone = false;
    mode_t mode = 0666;
    std::string bytes;
  };
  static constexpr size_t kMergeGap = 256;     // bytes between two pending ranges that one write covers
  int Reset();  // a new generation: header and the images of the kept files
  void Encode(std::string* s) const;  // appends the records of what is noted and held back
  // Takes the committed ops into their files' pending ranges.
  void AddPending();
  // Adds n bytes at pos to file's pending ranges (joined to ranges up to gap bytes away,
  // the bytes between read from its cache).
  void AddRange(JournalFile* file, uint64_t pos, const char* data, size_t n, size_t gap);
  int ApplyFile(JournalFile* file);
  int WriteImage(const std::string& name, const Image& image);
  static void AddImage(std::string* s, const std::string& name, const Image& image);  // its record

  std::string m_path, m_dir;
  int m_fd = -1;       // the journal file
  int m_dirFd = -1;    // its directory
  uint32_t m_generation = 0;
  uint32_t m_sequence = 0;  // of the next entry
  uint64_t m_end = 0;       // where the next entry goes
  size_t m_entries = 0;     // entries after the images of the generation
  size_t m_heldBytes = 0;
  std::vector<std::string> m_keep;
  std::map<std::string, Image> m_current;  // the kept files' images as they are now
  std::map<std::string, Image> m_images;   // images noted since the last commit
  std::vector<Op> m_ops;                   // held-back changes in the order made
  std::vector<Run> m_runs;                 // their changed runs
  std::string m_runBytes;                  // the runs' bytes
  std::vector<JournalFile*> m_pendingFiles;  // files with pending writes, in the order first changed
  size_t m_pendingBytes = 0;
  int64_t m_pendingSinceMs = 0;            // monotonic time of the oldest pending commit
  std::string m_entry;                     // the entry being written
  std::vector<std::unique_ptr<JournalFile>> m_files;
  std::map<std::string, int> m_keptFds;    // open descriptors of the kept files
  std::map<std::string, uint64_t> m_keptSizes;  // their sizes as last written (unknown: absent)
  std::string m_before;                    // Hold's copy of the bytes a write replaces
};
