// FETCHED.MSG: the note that a message is between being queued and leaving the mailbox.
//
// A fetch copies a message's items into numbered .ATT files, writes SAVED.MSG and then
// removes the message. A stop between the last two would make the next run fetch the
// message again and store its records twice; a stop before SAVED.MSG is written would
// leave its files unqueued. So before SAVED.MSG is written the fetch notes the message
// here, and deletes the note once the message is gone. The next run looks at a note left
// over before it parses or fetches anything: when SAVED.MSG names the note's files the
// message was queued and is removed from the mailbox, otherwise the save was cut off, its
// files are deleted and the message is fetched again as usual.
//
// The mailbox's message references do not outlive a session, so the note names the
// message by its items: name, size and a 64-bit FNV-1a digest of the bytes of each,
// with the path of the file it was saved to. Text, one item a line:
//
//   FETCHED 1 <items> <state>          state: S saved, Q known to be queued
//   <size> <digest, 16 hex digits> <name length> <path length> <name><path>
//   ...
//   END
//   (blanks up to the length of a longer note written before in place, or none)
#pragma once

#include <cstdint>
#include <vector>

#include "afx.h"

class CFileReadAttachment;
class CVIMAttachment;
class CVIMMessage;

struct CFetchedItem {
  CString name;
  DWORD size = 0;
  uint64_t digest = 0;
  CString path;  // the numbered file of the database directory it was saved to
};

struct CFetchMark {
  std::vector<CFetchedItem> items;
  BOOL queued = FALSE;  // an earlier run found the items in SAVED.MSG
};

// The FNV-1a digest of size bytes, continued from digest.
uint64_t FetchDigest(const void* data, size_t size, uint64_t digest = 0xcbf29ce484222325ull);

// The note's line of a saved entry: its name, path, and the size and digest of its file
// (of the bytes this run saved into it, else read from the file). Throws CFileException
// when the file cannot be read.
CFetchedItem FetchedItemOf(CFileReadAttachment& entry);

// Writes FETCHED.MSG atomically (or in place through the commit journal, committed at
// once), owner-only; throws CFileException on failure.
void WriteFetchMark(const CFetchMark& mark);
// Reads FETCHED.MSG: 1 when read into *mark, 0 when there is none. A damaged one is
// renamed aside (FETCHED.BAD or a numbered .BAD file), logged, and 0 answered.
int ReadFetchMark(CFetchMark* mark);
// Ends the note. With the commit journal FETCHED.MSG is blanked (a note of blanks is no
// note), so that the next fetch does not make a new file; RemoveEmptyFetchMark deletes it
// when the processing period ends. Without the journal it is deleted at once.
void DeleteFetchMark();
void RemoveEmptyFetchMark();

// TRUE when message has exactly the items of mark, in order, with the same names, sizes
// and bytes. Reading the items may throw CVIMException.
BOOL FetchedMessageMatches(CVIMMessage* message, CVIMAttachment* item, const CFetchMark& mark);
