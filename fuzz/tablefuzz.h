// What the table targets share: the database layer started once over the scratch
// directory, a directory for the files of one input, template files made by the layer
// itself, and bounded reads through the public table interface.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dblayer.h"

struct ExprSet;

namespace fuzz {

// Starts the platform headless and the layer (program module, no drivers). Once.
void StartLayer();

// The directory of one input's files (a Linux path), emptied.
std::string FreshTableDir();

// The files of a table made through the layer, by file name, to be laid down again.
using TableFiles = std::map<std::string, std::string>;
// Reads every file of dir into a TableFiles (names as they are on disk).
TableFiles CaptureDir(const std::string& dir);
void LayDown(const std::string& dir, const TableFiles& files);

// Opens path (a Linux path) with flags; null when the layer refuses it.
TableHandle* OpenTable(const std::string& path, uint32_t flags);

// Reads the records in record order from the first, in batches, at most limit of them (a
// read that goes on past limit is a fault: it reports records the file cannot hold).
// Answers the record numbers read, which ascend; with memos, reads every memo value of
// each record too.
std::vector<uint32_t> ReadAll(TableHandle* h, size_t limit, bool memos);
// The (record, key) pairs of tag (keys of keyLength bytes) in tag order, in batches, and
// the records they name; at most limit pairs. Answers the record numbers in tag order.
std::vector<uint32_t> ReadTag(TableHandle* h, uint16_t tag, uint16_t keyLength, size_t limit);

// Reads one memo value of a record in full; DB_OK and the bytes, or the layer's result.
int16_t ReadMemoValue(TableHandle* h, const uint8_t* rec, uint16_t field, std::string* value);

// A value record of h with every field blank.
std::vector<uint8_t> BlankRecord(TableHandle* h);

}  // namespace fuzz

namespace fuzz {

// Creates path (type index 0 dBASE III, 1 dBASE IV, 2 FoxPro) with the fields; null when
// the layer refuses (a fault in a target's own template).
TableHandle* CreateTable(const std::string& path, uint16_t type, std::vector<FieldDesc> fields);
FieldDesc MakeField(const char* name, int16_t type, uint16_t width = 0, int16_t decimals = 0);
// An ascending key of the formulas over the fields of h (names as the fields', any
// case), for DbIndex; null when one does not compile. The caller frees it with EXPRDELS.
::ExprSet* KeySet(TableHandle* h, const std::vector<const char*>& formulas);
// Builds an index tag over the formulas (field names of h, ascending); answers its
// number and, in *keyLength, the bytes of its keys.
uint16_t MakeTag(TableHandle* h, const std::vector<const char*>& formulas, uint16_t* keyLength);
// The layer's day number of a date.
uint32_t DayNumber(uint16_t year, uint16_t month, uint16_t day);

}  // namespace fuzz

namespace fuzz {

// The registry index of the table type with the type id (foreign types: 4 delimited text,
// 13 fixed-length text, 5 Excel, 6 worksheet).
uint16_t TypeIndex(uint32_t typeId);
// Opens path as the type; null when refused. Every question the open asks is answered
// with its preset choice (OK).
TableHandle* OpenForeign(const std::string& path, uint32_t typeId, OpenTableInfo* info);
// A spreadsheet file as a table of the type (file name name): opened with its questions
// answered, every record and long text read, closed; the file must be as it was.
void ReadSheet(uint32_t typeId, const char* name, const uint8_t* data, size_t size);

}  // namespace fuzz
