// The check of a B-tree page read from the companion file, before any of its counts or
// offsets is used to index it.
//
// The page accessors of pages.h trust the page: counts, directory offsets and text keys
// come straight from the file. A damaged page is therefore refused once, when it is read,
// and the tree answers BT_PAGE_IO for it as for a page that could not be read; the callers
// then drop, reset or rebuild the tag as they do after a failed page read. Pages held in
// memory and changed there are not checked again.
//
// A sound leaf: the directory fits the page; each entry's data lies between the end of the
// directory and the end of the entry before it, holds at least one record number, and its
// key has the tag's key length (a text key: the status byte alone when blank, else status
// byte, text and a NUL as its last byte).
// A sound branch: its entries fit the page; text keys lie between the end of the entry
// table and the key before them and are whole text keys as above; every child is a page
// that lies wholly inside the file.
#pragma once

#include <cstdint>

#include "index/btree.h"

// True when the page image is sound (see above). branch: a branch page of 1024 bytes, else
// a leaf of leafSize bytes. pageLimit: the page units the file holds.
bool BtPageSound(const uint8_t* p, bool branch, uint16_t leafSize, const BtreeKey& key, uint32_t pageLimit);

// Reads a branch (branch true) or leaf page of the tree with the key definition key into
// out and checks it: 0; BT_NOT_FOUND for page -1; BT_PAGE_IO when the read fails or the
// page is damaged.
int16_t BtReadTreePage(const BtreeStore* s, const BtreeKey& key, uint32_t page, bool branch, uint8_t* out);
