// Helpers of the foreign table types' tests: type indexes, files, and records as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dblayer.h"

// The registry index of the type with the id (4 delimited, 13 fixed, 5 Excel, 6 worksheet).
uint16_t ForeignTypeIndex(uint32_t typeId);

void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);

// A field's value as text: "~" for null, numbers with %.15g, dates YYYYMMDD, times
// HHMMSScc, logicals T/F, long texts read with DbReadMemo (in "<...>").
std::string CellText(TableHandle* h, uint16_t field, const uint8_t* rec);
// Every record from the first, in batches of batch, each as its cells joined by "|".
// *rc (may be null) gets the first failure (reading stops there).
std::vector<std::string> ReadRows(TableHandle* h, int16_t* rc = nullptr, uint16_t batch = 7);
// The field names joined by "|".
std::string FieldNames(const TableHandle* h);

// A value record of the table with every field null.
std::vector<uint8_t> NullRecord(const TableHandle* h);

// Starts the layer again in a host whose module lacks the foreign types' resources (it
// has only the expression library's bit counts); RestartInToolHost starts it again in
// the tools' host. True when the start succeeded.
bool RestartInBareHost();
bool RestartInToolHost();
