/*
 * Turns tables of the foreign types into plain strings that a test can compare with one literal,
 * and restarts the layer in another host module. ReadRows fetches value records in batches and
 * passes each field to CellText, which marks nulls and reads long texts with a further call on the
 * open table. The table must therefore stay open until the rows are made. NullRecord serves the
 * other direction, as the starting point for a record to insert.
 */
#include "foreignfix.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/registry.h"
#include "exprconv.h"
#include "toolhost.h"
#include "win/module.h"

uint16_t ForeignTypeIndex(uint32_t typeId) {
  for (uint16_t i = 0; i < RegistryCount(); ++i)
    if (Registry()[i].TypeId() == typeId) return i;
  // 0xFFFF stands for an id that the registry does not hold, so it must not be used to index the
  // registry.
  return 0xFFFF;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  // Binary mode keeps "\r\n", a lone "\r" and the 0x1A mark as the test wrote them, and trunc
  // drops what an earlier case left in the file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string CellText(TableHandle* h, uint16_t field, const uint8_t* rec) {
  const FieldDesc& f = h->fields[field];
  // The null check comes first for every type, so an empty text ("") and a null ("~") stay apart.
  if (DbValueIsNull(rec, f)) return "~";
  char buf[64];
  switch (f.type) {
    case DB_FT_NUMBER:
      std::snprintf(buf, sizeof buf, "%.15g", DbValueNumber(rec, f));
      return buf;
    case DB_FT_TEXT:
      return DbValueText(rec, f);
    case DB_FT_DATE: {
      uint16_t y = 0, m = 0, d = 0;
      // A day number that does not convert becomes a text of its own, so the comparison fails with
      // a readable row.
      if (exprconv::DayNumberToDate(DbValueDword(rec, f), &y, &m, &d) != 0) return "bad date";
      std::snprintf(buf, sizeof buf, "%04u%02u%02u", y, m, d);
      return buf;
    }
    case DB_FT_TIME: {
      uint16_t hh, mm, ss, cc;
      exprconv::SplitTimeHundredths(DbValueDword(rec, f), &hh, &mm, &ss, &cc);
      std::snprintf(buf, sizeof buf, "%02u%02u%02u%02u", hh, mm, ss, cc);
      return buf;
    }
    case DB_FT_LOGICAL:
      return DbValueLogical(rec, f) ? "T" : "F";
    case DB_FT_MEMO: {
      std::vector<char> text(4096);
      // size goes in as the room of 4096 bytes and comes back as the bytes filled, closing zero
      // included. A longer text is thus compared by its first 4095 characters.
      uint32_t size = static_cast<uint32_t>(text.size()), length = 0;
      uint8_t ref[5];
      std::memcpy(ref, rec + f.valueOffset, 5);
      const int16_t rc = DbReadMemo(h, 0, field, ref, &size, text.data(), &length, 0, 0);
      if (rc != 0) return "memo " + std::to_string(rc);
      // Taking 1 from an unsigned size of 0 would give 4294967295, so that case is kept apart.
      return "<" + std::string(text.data(), size ? size - 1 : 0) + ">";
    }
    default:
      return "?";
  }
}

std::vector<std::string> ReadRows(TableHandle* h, int16_t* rc, uint16_t batch) {
  std::vector<std::string> rows;
  // A record size of 0 counts as 1, so that the buffer is not empty even for a table without value
  // bytes.
  std::vector<uint8_t> buf(static_cast<size_t>(h->valueRecordSize ? h->valueRecordSize : 1) * batch);
  if (rc) *rc = 0;
  for (bool first = true;; first = false) {
    uint16_t count = batch;
    const int16_t r = first ? DbReadFirst(h, 0, &count, buf.data())
                            : DbReadNext(h, 0, nullptr, 0, &count, buf.data());
    // The rows of earlier batches are kept when a later read fails, so a test should check *rc as
    // well as the rows.
    if (r != 0) {
      if (rc) *rc = r;
      break;
    }
    for (uint16_t k = 0; k < count; ++k) {
      const uint8_t* rec = buf.data() + static_cast<size_t>(k) * h->valueRecordSize;
      std::string line;
      for (uint16_t i = 0; i < h->fieldCount; ++i) line += (i ? "|" : "") + CellText(h, i, rec);
      rows.push_back(line);
    }
    // A batch that is not full is the last. With 7 records and a batch of 7, one more call is
    // made, and it finds none.
    if (count < batch) break;
  }
  return rows;
}

std::string FieldNames(const TableHandle* h) {
  std::string names;
  for (uint16_t i = 0; i < h->fieldCount; ++i) names += (i ? "|" : "") + std::string(h->fields[i].name);
  return names;
}

std::vector<uint8_t> NullRecord(const TableHandle* h) {
  std::vector<uint8_t> rec(h->valueRecordSize ? h->valueRecordSize : 1);
  for (uint16_t i = 0; i < h->fieldCount; ++i) DbSetValueNull(rec.data(), h->fields[i]);
  return rec;
}

bool RestartInBareHost() {
  static const uint8_t kBits[256] = {};
  // The descriptor and its tables are static because they remain the program module after this
  // function has returned.
  static const WinResourceEntry kOnlyBits[] = {{RT_RCDATA, MAKEINTRESOURCE(26996), kBits, sizeof kBits}};
  static const WinModuleDescriptor kBare = {"BARE", nullptr, 0, kOnlyBits, 1, nullptr, 0};
  // The layer is stopped before the module is changed, so the start that follows finds its
  // resources in the new module.
  DbLayerExit();
  WinSetProgramModule(&kBare);
  return DbLayerInit(nullptr, nullptr, nullptr) == 0;
}

bool RestartInToolHost() {
  DbLayerExit();
  DbToolRegisterProgram();
  return DbLayerInit(nullptr, nullptr, nullptr) == 0;
}
