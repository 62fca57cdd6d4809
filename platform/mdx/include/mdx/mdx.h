// The dBASE IV multiple-index (.MDX) engine.
//
// An .MDX file holds up to 47 tags, each a B-tree of keys over one table. The engine keeps
// such a file in step with its table: it opens and validates the file, computes the keys
// and FOR conditions of its tags from records (in the dBASE expression language), adds and
// removes keys, rebuilds tags from every record and writes its changes back. The file
// layout is described in src/index.cpp.
//
// The engine knows nothing of the table's own structures. Everything it needs of the
// table comes through a Host, one per open index file: the fields by name, the records,
// and the file's DOS handle. The handle is asked for before every use, because the host
// may close it between calls (its table of open files takes handles back); the host then
// reopens the file when the engine asks again. The engine keeps no handle of its own.
//
// Results are int: 0 for success, kUnique (20) for a key that a unique tag already holds,
// or one of the negative codes below.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mdx {

enum : int {
  kOk = 0,
  kUnique = 20,        // a unique tag already holds the key; the tag is unchanged
  kError = -1,         // general failure (a file that cannot be had or opened)
  kErrRead = -10,      // reading the file failed or came back short
  kErrWrite = -20,     // writing the file failed
  kErrFormat = -30,    // the file is damaged: a header, tag or block fails its checks
  kErrExpr = -40,      // a key or FOR expression cannot be compiled or evaluated
  kErrNotFound = -50,  // the key to remove is not in the tag
  kErrArgument = -60,  // a call with arguments outside what it accepts
  kErrRecord = -70,    // the host could not supply a record
};

// A field of the table, as the host describes it. type is the dBASE type letter: 'C'
// character, 'N' or 'F' number, 'D' date (YYYYMMDD), 'L' logical; any other letter (the
// binary 'X', memos) cannot take part in an expression. offset is the field's position in
// the stored record (the deletion mark is byte 0).
struct FieldInfo {
  char type = 0;
  uint32_t offset = 0;
  uint16_t length = 0;
  uint16_t decimals = 0;
};

// A record in stored (.DBF) form and its number (RECNO()).
struct Record {
  const uint8_t* data = nullptr;
  uint32_t recno = 0;
};

// What the engine asks of its host. One Host serves one index file and must outlive it.
class Host {
 public:
  virtual ~Host() = default;
  // Looks up a field by name (at most 10 characters, any alias already removed), without
  // regard to case. Returns 0 and fills *field, or a negative code for a name that the
  // table does not have or that may not be used.
  virtual int FindField(std::string_view name, FieldInfo* field) = 0;
  // The DOS handle of the index file, reopened when the host has taken it back; a
  // negative value when the file cannot be had. Asked for before every read or write.
  virtual int16_t FileHandle() = 0;
  // For Reindex: the number of records, and record n (1 to the count) in stored form, or
  // null when it cannot be read. The pointer needs to stay valid until the next call.
  virtual uint32_t RecordCount() { return 0; }
  virtual const uint8_t* ReadRecord(uint32_t /*recno*/) { return nullptr; }
  // The record buffer and record number that CurrentKey and CurrentPasses read.
  virtual Record CurrentRecord() { return {}; }
};

// A computed key of a tag: the bytes as they are stored (character keys blank-padded,
// numbers as 12-byte BCD, dates as the 8-byte double Julian day number).
struct Key {
  uint8_t bytes[100] = {};
  uint16_t length = 0;
};

// The description of a tag for Create.
struct TagSpec {
  std::string name;        // at most 10 characters; stored in upper case
  std::string expression;  // the key expression
  std::string filter;      // the FOR condition, or empty
  bool unique = false;
  bool descending = false;
};

class Index;

// One tag of an open index file. Owned by its Index.
class Tag {
 public:
  virtual ~Tag() = default;
  virtual const std::string& Name() const = 0;
  virtual const std::string& Expression() const = 0;
  virtual const std::string& Filter() const = 0;  // empty without a FOR condition
  virtual char KeyType() const = 0;               // 'C', 'N' or 'D'
  virtual uint16_t KeyLength() const = 0;
  virtual bool Unique() const = 0;
  virtual bool Descending() const = 0;
};

// An open .MDX file.
class Index {
 public:
  virtual ~Index() = default;

  // Opens the index file that host->FileHandle() gives. The header, the tag table and
  // every tag header are checked and every length bounded before anything is used, and
  // every tag's key and FOR expression is compiled against the host's fields; a damaged
  // file (kErrFormat) or a tag whose expression fails (kErrExpr: an unknown function or
  // field, a field type that cannot be indexed) fails the open. In shared mode the engine
  // reads the header and blocks afresh at the start of every operation and writes each
  // change at once, so that other processes' changes are seen. *out gets the index.
  static int Open(Host* host, bool shared, std::unique_ptr<Index>* out);

  // Writes a new, empty .MDX file through host->FileHandle() (which must be open for
  // writing and empty), for the table named dataName, with the given tags (1 to 47).
  // Expressions are compiled against the host's fields to fix each tag's key type and
  // length. The keys are not built: Reindex does that.
  static int Create(Host* host, std::string_view dataName, std::span<const TagSpec> tags);

  virtual int TagCount() const = 0;
  virtual Tag* TagAt(int i) = 0;  // 0 <= i < TagCount(); in the order of the tag table
  virtual Tag* FindTag(std::string_view name) = 0;  // without regard to case; null if none

  // The tag's key of the record (its length) or a negative code.
  virtual int ComputeKey(Tag* tag, const Record& record, Key* key) = 0;
  // 1 when the record passes the tag's FOR condition (always without one), 0 when it does
  // not, or a negative code.
  virtual int Passes(Tag* tag, const Record& record) = 0;
  // The same for the host's current record (Host::CurrentRecord).
  virtual int CurrentKey(Tag* tag, Key* key) = 0;
  virtual int CurrentPasses(Tag* tag) = 0;

  // Adds the pair (key, recno). REQUIRES: key was computed for this tag. On a unique tag
  // that holds an equal key already: kUnique and the tag is unchanged.
  virtual int Add(Tag* tag, const Key& key, uint32_t recno) = 0;
  // Removes exactly the pair (key, recno); kErrNotFound when the tag does not hold it.
  virtual int Remove(Tag* tag, const Key& key, uint32_t recno) = 0;

  // Calls visit for every entry of the tag in key order (descending tags from the highest
  // key), until it returns false. Entries with equal keys come in record number order.
  virtual int Walk(Tag* tag, const std::function<bool(const Key&, uint32_t)>& visit) = 0;

  // Rebuilds every tag from the host's records 1 to RecordCount(), deleted-marked ones
  // included, each evaluated with RECNO() its own number. On a unique tag only the first
  // record of each key is entered. Blocks of the old trees go to the free list.
  virtual int Reindex() = 0;

  // Writes the changed blocks of one tag (the tag header included) / of the whole file
  // with its header.
  virtual int FlushTag(Tag* tag) = 0;
  virtual int Flush() = 0;
  // Flushes and ends the use of the file: the result of the last write. Every later call
  // fails with kError. Destroying an index that is not closed flushes it too, but cannot
  // report a failure.
  virtual int Close() = 0;
};

// Updates the keys of one record in every tag of the given index files, for an append
// (no old record), a rewrite (both) or a delete (no new record); RECNO() is recno for both
// records. All keys and FOR conditions are computed before anything changes. A tag where
// both records pass and give equal keys is left alone. When a change fails (kUnique or a
// negative code) every change already made, in this and the earlier tags, is undone in
// reverse order and the failing result returned; the tags are then as before the call.
int UpdateRecord(std::span<Index* const> files, const uint8_t* oldRecord,
                 const uint8_t* newRecord, uint32_t recno);

}  // namespace mdx
