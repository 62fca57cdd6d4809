// Saved attachments: the buffered reader of an attachment, the numbered files in the
// database directory and the queue of saved items kept in SAVED.MSG.
//
// Every item of a fetched message is copied into a new numbered file N.ATT of the
// database directory and queued before the message leaves the mailbox; the parser reads
// the queued files and records after each record how far it got, so that nothing is lost
// and nothing read twice across a stop. A file whose parsing failed stays as N.BAD.
//
// SAVED.MSG (database directory, little-endian, the class library's archive format):
//
//   offset  size  content
//   0       2     number of entries
//   2       ...   per entry: an object tag, then the entry's data
//
//   first entry's tag: FFFF, schema 0002, name length 0013, "CFileReadAttachment"
//   every later tag:   8001 (an object of the class with index 1)
//
//   entry data: name  (string: a length byte 0-254 and the bytes, or FF, a 2-byte
//                      length and the bytes)
//               position (4 bytes: the file offset where parsing resumes)
//               path  (string, the numbered file's full path)
//               done  (2 bytes, 0 or 1)
//
// The file is replaced whole (a temporary file, flushed to disk, renamed over it), so a
// stop at any moment leaves the old or the new queue; while the database directory's
// commit journal is open it is written in place instead, and the journal, which has the
// queue as the last commit left it, puts it back after a stop (see Save), and an empty
// queue leaves it empty (no queue) until the processing period ends. When it is read back only entries
// whose path names a numbered .ATT file of the database directory are taken; the others
// are logged and dropped. A SAVED.MSG that cannot be read is renamed aside, its files
// kept.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "afx.h"
#include "stats/intake/parser.h"
#include "stats/intake/storenote.h"

// A buffered text reader. The buffer always holds a zero byte after its valid bytes.
class CAttachment : public CObject, public CStatChunkSource {
  DECLARE_DYNAMIC(CAttachment)
 public:
  CAttachment() = default;
  ~CAttachment() override;
  CAttachment(const CAttachment&) = delete;
  CAttachment& operator=(const CAttachment&) = delete;

  virtual void Close() {}
  virtual CString GetName() const { return CString(); }
  // Opens the source; the base has none.
  virtual BOOL Open() { return FALSE; }
  // The base opens the source and, when that succeeds, only prepares the buffer.
  LPCSTR ReadChunk(LPCSTR pos, int minimum) override;

  // Makes the buffer ready for reading from pos. A null pos starts afresh (nothing
  // buffered); otherwise the bytes before pos are consumed and the rest moves to the
  // buffer's start. The buffer is at least minimum (first time: 2048) bytes. Answers the
  // buffer, or nullptr when no memory could be had (reported, the buffer dropped).
  LPSTR PrepareBuffer(LPCSTR pos, UINT minimum);

  char* m_buffer = nullptr;  // m_bufferSize bytes and the zero byte
  UINT m_bufferSize = 0;
  UINT m_fill = 0;           // valid bytes in the buffer
  BOOL m_endOfData = FALSE;  // the source delivered its last byte
};

class CSavedAttachmentList;

// One queued item, saved in a numbered file of the database directory.
class CFileReadAttachment : public CAttachment {
  DECLARE_SERIAL(CFileReadAttachment)
 public:
  CFileReadAttachment() = default;
  // hostPath: the Linux path of path when the caller has it (else it is matched when needed).
  CFileReadAttachment(LPCSTR name, LPCSTR path, CSavedAttachmentList* owner, std::string hostPath = std::string());
  ~CFileReadAttachment() override { Close(); }

  // Opens the file for reading and writing, without following links, at the saved
  // position; a failure throws CFileException.
  BOOL Open() override;
  void Close() override;
  CString GetName() const override { return m_name; }
  // The text at pos, refilled from the file when fewer than minimum bytes are buffered.
  // A null pos (the first chunk of a step) gives the text at the saved position.
  LPCSTR ReadChunk(LPCSTR pos, int minimum) override;
  // Records the position after a record (done when the file's end has been read and
  // nothing follows), or with null pos marks the entry done (and bad when asked); writes
  // the queue; TRUE (one record per step).
  BOOL SetPosition(LPCSTR pos, BOOL bad) override;
  BOOL HasConsumed() const override { return m_position > 0; }
  // Writes STORING.MSG for the record from the saved position to pos. A failure is
  // logged; the record is stored all the same.
  void NoteStore(LPCSTR pos, const CStoreMark& mark) override;
  // After the entry left the queue: a bad file becomes a numbered .BAD file, any other is
  // deleted. A file already gone counts as deleted; another failure throws CFileException.
  void Discard();
  void Serialize(CArchive& ar) override;
  // The Linux path of the numbered file, matched once.
  const std::string& HostPath();

  CString m_name;            // the item's name in its message, e.g. "QZMSTAT"
  DWORD m_position = 0;      // the file offset at which parsing resumes
  CString m_path;            // the numbered file's full path
  CSavedAttachmentList* m_pOwner = nullptr;
  int m_fd = -1;
  DWORD m_bufferBase = 0;    // the file offset of the buffer's first byte
  BOOL m_done = FALSE;
  BOOL m_bad = FALSE;        // kept in memory only
  std::string m_hostPath;    // kept in memory only: m_path's Linux path once matched
  // Kept in memory only: the size and digest of the bytes saved into the file by this
  // run's fetch (FetchedItemOf then need not read the file back).
  BOOL m_savedKnown = FALSE;
  DWORD m_savedSize = 0;
  uint64_t m_savedDigest = 0;
};

class CVIMAttachment;

// The queue of saved attachments in fetch order, kept in SAVED.MSG.
class CSavedAttachmentList {
 public:
  CSavedAttachmentList() = default;
  CSavedAttachmentList(const CSavedAttachmentList&) = delete;
  CSavedAttachmentList& operator=(const CSavedAttachmentList&) = delete;

  // TRUE when entries are in memory or SAVED.MSG exists and is not empty.
  BOOL HasWork() const;
  // TRUE when entries are in memory, or when SAVED.MSG could be read into the list.
  // An unreadable SAVED.MSG is renamed aside and FALSE is answered.
  BOOL Load();
  // The first entry, or nullptr when there is none (SAVED.MSG is then deleted) or when it
  // was done already (it is finished at once).
  CFileReadAttachment* GetCurrent();
  // When the current entry is done: removes it, discards its file and deletes the note of
  // its last record's store. Then writes the queue (deleting SAVED.MSG when it is empty).
  // *remain: entries are left.
  void Finish(BOOL* remain);
  // Saves the item being read into a new numbered .ATT file and queues it; TRUE when
  // saved. Never throws: a failure is logged, its file removed, FALSE answered.
  BOOL AddAttachment(CVIMAttachment* item);
  // Queues an entry at the end; answers it.
  CFileReadAttachment* Append(std::unique_ptr<CFileReadAttachment> entry);
  // Drops the entries from index on and deletes their files (a message whose items could
  // not all be saved stays in the mailbox).
  void RemoveFrom(size_t index);
  // Writes the queue to SAVED.MSG (an empty queue deletes it, see DeleteSaved); TRUE when written. A
  // failure leaves the earlier file. While the commit journal of the database directory
  // is open, the file is written in place and its image goes into the journal; lasting:
  // the journal is committed at once (else the step's commit makes it lasting, and a stop
  // before that leaves the queue as that commit found it). Without the journal it is
  // replaced atomically and flushed either way.
  BOOL Save(BOOL lasting = TRUE);
  // Empties the list (the files stay). Program end.
  void RemoveAll();
  // Deletes SAVED.MSG (the queue is empty). While the commit journal keeps it, it is
  // emptied instead (an empty SAVED.MSG is no queue) and deleted at the period's end.
  void DeleteSaved();
  // Writes STORING.MSG (see storenote.h); throws CFileException.
  void WriteStoreNote(const CStoreNote& note) { m_storeNote.Write(note); }
  void DeleteStoreNote() { m_storeNote.Delete(); }
  // The processing period ends: an emptied STORING.MSG and SAVED.MSG are deleted.
  void EndOfPeriod() {
    m_storeNote.Remove();
    RemoveEmptySaved();
  }
  size_t GetCount() const { return m_entries.size(); }
  CFileReadAttachment* GetAt(size_t i) const { return m_entries[i].get(); }

 private:
  std::vector<std::unique_ptr<CFileReadAttachment>> m_entries;
  CFileReadAttachment* m_pCurrent = nullptr;
  CStoreNoteFile m_storeNote;
  void RemoveEmptySaved();
  std::string m_lastSaved;  // the bytes SAVED.MSG holds, as last written or read
  mutable bool m_emptied = false;  // SAVED.MSG is empty (emptied or found so) and not written since
};

// Finds a free name N.<suffix> in the database directory (N counting on from the last
// number taken, from 1 up to 99999, shared by all suffixes) and has take claim it (take
// gets the DOS path and its Linux path): take answers 0 when it took the name, EEXIST to
// try the next number, another errno to fail. Answers the path taken; throws
// CFileException when take failed or no number is free.
CString MakeUniqueDatabaseFile(LPCSTR suffix,
                               const std::function<int(const CString& path, const std::string& hostPath)>& take);
// Creates N.<suffix> exclusively (never through a link) and closes it, or hands it to
// the caller open for writing in *fd; the path, and its Linux path in *hostPath when
// asked.
CString CreateUniqueDatabaseFile(LPCSTR suffix, std::string* hostPath = nullptr, int* fd = nullptr);

// TRUE when a file can be created and deleted in the database directory (TEST.TMP);
// otherwise shows string 912 with the directory.
BOOL TestDatabaseDirectory(LPCSTR directory);

// TRUE when path names a numbered .ATT file of the database directory: a path read from
// a file of the directory is used only then, so a changed file cannot make the program
// open, rename or delete anything else.
bool IsQueuedFilePath(const CString& path);

// Renames the file at hostPath (a file of the database directory that cannot be read) to
// asideName, or to a numbered .BAD file when that name is taken, never replacing a file;
// answers the name it now has. When no rename is possible it is deleted and the answer
// is empty.
CString SetAsideDatabaseFile(const std::string& hostPath, LPCSTR asideName);

// Replaces fileName of the database directory with the size bytes at data: they are
// written to tempName (created with mode, never through a link), flushed to disk and
// renamed over fileName, so a stop at any moment leaves the old or the new file. A
// failure throws CFileException and leaves the old file.
void ReplaceDatabaseFile(LPCSTR fileName, LPCSTR tempName, const BYTE* data, size_t size, mode_t mode);

// The Linux path of a file of the database directory.
std::string DatabaseHostPath(LPCSTR fileName);

// While one lives, the database directory is what [Database] Path of TALWIEW.INI gave
// when it was last read: a processing step names the directory's files several times,
// and the steps of one processing period read the setting once (again after this program
// rewrote a profile file). Without one every use reads it.
class CDatabaseDirectoryScope {
 public:
  CDatabaseDirectoryScope();
  ~CDatabaseDirectoryScope();
  // A processing period ended (or the database was opened): the next scope reads the
  // setting again.
  static void EndPeriod();
  CDatabaseDirectoryScope(const CDatabaseDirectoryScope&) = delete;
  CDatabaseDirectoryScope& operator=(const CDatabaseDirectoryScope&) = delete;
};

// The files of the database directory that the commit journal keeps whole images of
// while it is open (see Int21JournalOpen): the queue and the fetch note.
inline constexpr char kSavedQueueName[] = "SAVED.MSG";
inline constexpr char kFetchNoteName[] = "FETCHED.MSG";

// True when fileName is one of those and the commit journal open in the platform's DOS
// layer is the database directory's, with the name the file has there in *name.
bool JournalKeeps(LPCSTR fileName, std::string* name);
