// A small table for the .MDX engine's tests: fields, records in stored form, the index
// file's DOS handle (which a test can take back, as the host's file table does), and a
// writer for the matching .DBF so that other programs can read the pair.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "mdx/mdx.h"

namespace mdxtest {

struct FieldDef {
  std::string name;
  char type;
  uint16_t length;
  uint16_t decimals = 0;
};

class Table : public mdx::Host {
 public:
  Table(std::vector<FieldDef> fields, std::string indexPath)
      : fields_(std::move(fields)), path_(std::move(indexPath)) {
    recordLength_ = 1;
    for (auto& f : fields_) {
      offsets_.push_back(recordLength_);
      recordLength_ += f.length;
    }
  }
  ~Table() override { TakeBack(); }

  // Appends a record; values are given as stored text (numbers right-aligned here).
  uint32_t Append(const std::vector<std::string>& values, bool deleted = false) {
    records_.push_back(Format(values, deleted));
    return static_cast<uint32_t>(records_.size());
  }
  std::string Format(const std::vector<std::string>& values, bool deleted = false) const {
    std::string r(recordLength_, ' ');
    r[0] = deleted ? '*' : ' ';
    for (size_t i = 0; i < fields_.size() && i < values.size(); ++i) {
      std::string v = values[i].substr(0, fields_[i].length);
      size_t at = offsets_[i];
      if (fields_[i].type == 'N' || fields_[i].type == 'F') at += fields_[i].length - v.size();
      r.replace(at, v.size(), v);
    }
    return r;
  }
  std::string& RecordText(uint32_t recno) { return records_[recno - 1]; }
  const uint8_t* Data(uint32_t recno) const {
    return reinterpret_cast<const uint8_t*>(records_[recno - 1].data());
  }

  // Creates an empty index file and hands out its handle.
  void CreateFile() {
    TakeBack();
    ASSERT_EQ(Int21Create(path_.c_str(), DOS_DENY_NONE, &handle_), 0);
  }
  // Closes the handle, as the host's file table does when it needs the slot.
  void TakeBack() {
    if (handle_ >= 0) Int21Close(handle_);
    handle_ = -1;
  }
  int reopens = 0;
  bool refuseReopen = false;

  int FindField(std::string_view name, mdx::FieldInfo* out) override {
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (!strncasecmp(fields_[i].name.c_str(), std::string(name).c_str(), 11) &&
          fields_[i].name.size() == name.size()) {
        *out = {fields_[i].type, offsets_[i], fields_[i].length, fields_[i].decimals};
        return 0;
      }
    }
    return -1;
  }
  int16_t FileHandle() override {
    if (handle_ < 0 && !refuseReopen) {
      ++reopens;
      if (Int21Open(path_.c_str(), DOS_READWRITE | DOS_DENY_NONE, &handle_) != 0)
        handle_ = -1;
    }
    return handle_;
  }
  uint32_t RecordCount() override { return static_cast<uint32_t>(records_.size()); }
  const uint8_t* ReadRecord(uint32_t recno) override {
    return recno >= 1 && recno <= records_.size() ? Data(recno) : nullptr;
  }
  mdx::Record CurrentRecord() override { return {Data(current), current}; }
  uint32_t current = 1;

  // Writes the records as a dBASE III table.
  void WriteDbf(const std::string& path) const {
    std::vector<uint8_t> out(32, 0);
    out[0] = 3;
    out[1] = 126, out[2] = 12, out[3] = 21;
    uint32_t n = static_cast<uint32_t>(records_.size());
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(n >> (8 * i));
    uint16_t headerLength = static_cast<uint16_t>(32 + 32 * fields_.size() + 1);
    out[8] = static_cast<uint8_t>(headerLength), out[9] = static_cast<uint8_t>(headerLength >> 8);
    out[10] = static_cast<uint8_t>(recordLength_), out[11] = static_cast<uint8_t>(recordLength_ >> 8);
    for (auto& f : fields_) {
      uint8_t d[32] = {};
      std::memcpy(d, f.name.data(), f.name.size());
      d[11] = static_cast<uint8_t>(f.type);
      d[16] = static_cast<uint8_t>(f.length);
      d[17] = static_cast<uint8_t>(f.decimals);
      out.insert(out.end(), d, d + 32);
    }
    out.push_back(0x0D);
    for (auto& r : records_) out.insert(out.end(), r.begin(), r.end());
    out.push_back(0x1A);
    FILE* fp = std::fopen(path.c_str(), "wb");
    std::fwrite(out.data(), 1, out.size(), fp);
    std::fclose(fp);
  }

  const std::string& Path() const { return path_; }

 private:
  std::vector<FieldDef> fields_;
  std::vector<uint32_t> offsets_;
  uint32_t recordLength_;
  std::vector<std::string> records_;
  std::string path_;
  int16_t handle_ = -1;
};

// A fresh directory for one test's files.
inline std::string TempDir() {
  char tmpl[] = "/tmp/mdxtestXXXXXX";
  const char* dir = mkdtemp(tmpl);
  return dir ? dir : "/tmp";
}

}  // namespace mdxtest
