// Appending 100,000 records to a table of the CONN layout (52 fields), exclusive and
// shared (lock scheme 1), also with its two index tags (OPDATE + OPTIME, LOCALPO +
// REMOTEPO) kept up to date; reading them back in record order, reading 10,000 random
// record numbers, and 100,000 searches of a key through a tag. Besides records per second it reports the read and write system calls
// per operation (from /proc/self/io); bench/dblayer/syscalls.sh counts all of them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "dblayer.h"
#include "talwexpr.h"
#include "toolhost.h"
#include "win/module.h"

namespace {

// Measures the table layer from the outside: a Layer sets up a temporary directory holding one
// CONN table, and the benchmarks append to it, read it back or search it through the public Db
// calls. Setup and loading run before the timed loops, so only the calls inside a loop are
// measured. Layer's helpers all work on the handle that Create stores, so Create has to come
// before Values, Fill, Tag and DateTimeKey. The shared argument reaches the layer only through the
// login in the constructor, before the table exists.
struct Def {
  const char* name;
  char type;
  uint16_t width;
};
// The order is part of the contract: DateTimeKey takes fields 6 and 7 as OPDATE and OPTIME by
// position, so inserting a field ahead of them would change the searched key. Create maps the
// letters N and C to number and text, and anything else to date.
const Def kConn[52] = {
    {"RTRLIST", 'N', 2},     {"RTRSUBLIST", 'N', 2},  {"LOCALPO", 'N', 6},    {"REMOTEPO", 'N', 6},
    {"REMOTEADDR", 'C', 129}, {"REMSTATUS", 'N', 1},  {"OPDATE", 'D', 8},     {"OPTIME", 'N', 4},
    {"ENDDATE", 'D', 8},     {"ENDTIME", 'N', 4},     {"NUMRECORDS", 'N', 5}, {"OPCOMP", 'N', 6},
    {"OPORIG", 'N', 1},      {"CONNTYPE", 'N', 1},    {"PRIORITY", 'N', 2},   {"SNDMSGS", 'N', 7},
    {"SNDBYTES", 'N', 10},   {"RCVMSGS", 'N', 7},     {"RCVBYTES", 'N', 10},  {"SNDURGMSGS", 'N', 7},
    {"SNDURGBYTE", 'N', 10}, {"SNDLOWMSGS", 'N', 7},  {"SNDLOWBYTE", 'N', 10}, {"SNDKYVMSGS", 'N', 7},
    {"SNDKYVBYTE", 'N', 10}, {"SNDBBMSGS", 'N', 7},   {"SNDBBBYTES", 'N', 10}, {"RCVURGMSGS", 'N', 7},
    {"RCVURGBYTE", 'N', 10}, {"RCVLOWMSGS", 'N', 7},  {"RCVLOWBYTE", 'N', 10}, {"RCVKYVMSGS", 'N', 7},
    {"RCVKYVBYTE", 'N', 10}, {"RCVBBMSGS", 'N', 7},   {"RCVBBBYTES", 'N', 10}, {"TRANSPORT", 'N', 2},
    {"PROTOCOL", 'N', 2},    {"DATARATE", 'N', 2},    {"DATATYPE", 'N', 1},   {"PKTSIZE", 'N', 1},
    {"NAKSENT", 'N', 10},    {"NAKRECV", 'N', 10},    {"PKTRETR", 'N', 10},   {"USNDMSGS", 'N', 7},
    {"USNDBYTES", 'N', 10},  {"USNDERROR", 'N', 5},   {"URCVMSGS", 'N', 7},   {"URCVBYTES", 'N', 10},
    {"URCVERROR", 'N', 5},   {"SNDALERT", 'N', 2},    {"RCVALERT", 'N', 2},   {"CONNERROR", 'N', 2},
};
constexpr uint32_t kRecords = 100000;

// Read and write system calls of this process so far.
uint64_t SysCalls() {
  // Each line is a name and a number, which the loop reads in pairs. If the file cannot be opened
  // the loop does not run and the total is 0.
  std::ifstream in("/proc/self/io");
  std::string key;
  uint64_t value = 0, total = 0;
  while (in >> key >> value)
    if (key == "syscr:" || key == "syscw:") total += value;
  return total;
}

class Layer {
 public:
  explicit Layer(bool shared) {
    // mkdtemp overwrites the X characters in place, so the template has to be a writable array,
    // not a string literal.
    char tmpl[] = "/tmp/dblayer-bench-XXXXXX";
    dir_ = mkdtemp(tmpl);
    WinSetProgramPath((dir_ + "/talwiew").c_str());
    DbToolRegisterProgram();
    DbLayerInit(nullptr, nullptr, nullptr);
    const int force = 1;
    uint32_t login = 0;
    // Shared use is requested by a non-null pointer; the exclusive run passes null.
    DbLogin(1, "4", nullptr, shared ? &force : nullptr, 0, &login);
  }
  ~Layer() {
    // The table is closed while the layer is still up, and the directory goes last, once nothing
    // is open in it. Without a successful Create there is no handle to close.
    if (h_) DbCloseTable(h_);
    DbLayerExit();
    WinSetProgramPath("");
    if (std::system(("rm -rf '" + dir_ + "'").c_str()) != 0) std::perror("rm");
  }
  TableHandle* Create() {
    std::vector<FieldDesc> fields(52);
    for (int i = 0; i < 52; ++i) {
      FieldDesc& f = fields[i];
      std::strcpy(f.name, kConn[i].name);
      f.type = kConn[i].type == 'N' ? DB_FT_NUMBER : kConn[i].type == 'C' ? DB_FT_TEXT : DB_FT_DATE;
      f.width = kConn[i].width;
    }
    OpenTableInfo info{};
    DbCreateTable(1, 0, (dir_ + "/CONN").c_str(), 52, fields.data(), &h_, &info);
    return h_;
  }
  // Fills a value record from the seed, so the same seed gives the same record. Numbers are (seed
  // * 31 + field number) modulo 99999 for fields wider than 4, else modulo 9: with seed 7, LOCALPO
  // (field 2) gets 219 and OPTIME (field 7) gets 224 % 9 = 8.
  std::vector<uint8_t> Values(uint32_t seed) const {
    std::vector<uint8_t> rec(h_->valueRecordSize);
    for (uint16_t i = 0; i < h_->fieldCount; ++i) {
      const FieldDesc& f = h_->fields[i];
      if (f.type == DB_FT_TEXT)
        DbSetValueText(rec.data(), f, "mail.example.net:2525 remote post office");
      else if (f.type == DB_FT_DATE)
        DbSetValueDword(rec.data(), f, 739600 + seed % 365);
      else
        DbSetValueNumber(rec.data(), f, static_cast<double>((seed * 31u + i) % (f.width > 4 ? 99999u : 9u)));
    }
    return rec;
  }
  // Every record has the same values; the read benchmarks address records by number, so the
  // contents do not matter to them.
  void Fill() {
    std::vector<uint8_t> rec = Values(1);
    DbBeginInsert(h_);
    for (uint32_t n = 0; n < kRecords; ++n) DbInsertRecord(h_, rec.data());
    DbEndInsert(h_);
  }
  // The tag of the key fields (INDEX with one ascending entry each); its number.
  uint16_t Tag(std::vector<const char*> names) {
    ExprSet* set = nullptr;
    EXPRCREATES(&set);
    // Entries are added in the order of the names, which makes the first name the leading part of
    // the key. A name that matches no field adds nothing.
    for (const char* name : names) {
      uint8_t code[16] = {25, 21};
      for (uint16_t i = 0; i < h_->fieldCount; ++i) {
        if (std::strcmp(h_->fields[i].name, name) != 0) continue;
        const FieldDesc& f = h_->fields[i];
        const uint16_t size = DbFieldStorageSize(&f);
        code[2] = static_cast<uint8_t>(f.type);
        std::memcpy(code + 3, &i, 2);  // the reference is the field number
        std::memcpy(code + 7, &size, 2);
        EXPRADDS(code, 10, f.type, size, 1, &set);
      }
    }
    uint16_t tag = 0;
    if (DbIndex(h_, 0, set, 1, 0, &tag) != 0) std::fprintf(stderr, "INDEX failed\n");
    EXPRDELS(set);
    return tag;
  }
  // The key of the OPDATE + OPTIME tag in a record.
  std::vector<uint8_t> DateTimeKey(const std::vector<uint8_t>& rec) const {
    std::vector<uint8_t> key;
    // Copies one byte more than the storage size for each field, the status byte in front of the
    // value: 1 + 4 for the date and 1 + 8 for the number, 14 bytes in all.
    for (uint16_t i : {uint16_t{6}, uint16_t{7}}) {
      const FieldDesc& f = h_->fields[i];
      key.insert(key.end(), rec.begin() + f.valueOffset, rec.begin() + f.valueOffset + 1 + DbFieldStorageSize(&f));
    }
    return key;
  }

 private:
  std::string dir_;
  TableHandle* h_ = nullptr;
};

void BM_Append(benchmark::State& state) {
  Layer layer(state.range(0) != 0);
  TableHandle* h = layer.Create();
  std::vector<uint8_t> rec = layer.Values(7);
  // Taken after the table is created, so that setup is left out. The calls that read the counters
  // themselves are spread over 100,000 appends.
  const uint64_t before = SysCalls();
  for (auto _ : state) {
    if (DbInsertRecord(h, rec.data()) != 0) state.SkipWithError("append failed");
  }
  state.counters["rw_syscalls_per_append"] =
      static_cast<double>(SysCalls() - before) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Append)->ArgName("shared")->Arg(0)->Arg(1)->Iterations(kRecords)->Unit(benchmark::kMillisecond);

// Appends that keep both tags of the CONN layout up to date.
void BM_AppendWithTags(benchmark::State& state) {
  Layer layer(state.range(0) != 0);
  TableHandle* h = layer.Create();
  // Both tags are made while the table is empty, so every timed append has to update them.
  layer.Tag({"OPDATE", "OPTIME"});
  layer.Tag({"LOCALPO", "REMOTEPO"});
  std::vector<std::vector<uint8_t>> recs;
  // The records are prepared ahead so that building them is not timed. They are reused in turn:
  // append 1,000 takes record 0 again.
  for (uint32_t i = 0; i < 1000; ++i) recs.push_back(layer.Values(i));
  uint32_t n = 0;
  for (auto _ : state) {
    if (DbInsertRecord(h, recs[n++ % recs.size()].data()) != 0) state.SkipWithError("append failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendWithTags)->ArgName("shared")->Arg(0)->Arg(1)->Iterations(kRecords)->Unit(benchmark::kMillisecond);

// Searches for one record each by the OPDATE + OPTIME key, through the tag.
void BM_Seek(benchmark::State& state) {
  Layer layer(false);
  TableHandle* h = layer.Create();
  std::vector<std::vector<uint8_t>> keys;
  DbBeginInsert(h);
  for (uint32_t i = 0; i < kRecords; ++i) {
    std::vector<uint8_t> rec = layer.Values(i);
    DbInsertRecord(h, rec.data());
    // Keeps the key of every hundredth record, 1,000 keys, all known to be in the table.
    if (i % 100 == 0) keys.push_back(layer.DateTimeKey(rec));
  }
  DbEndInsert(h);
  // The tag is built after the load, in one pass over the records, instead of being updated by
  // each insert.
  const uint16_t tag = layer.Tag({"OPDATE", "OPTIME"});
  std::vector<uint8_t> buf(h->valueRecordSize);
  std::mt19937 random(42);
  uint64_t found = 0;
  for (auto _ : state) {
    // In: room for one record; out: how many were found. Dates repeat every 365 seeds and OPTIME
    // every 9, so a key comes back every 3,285 seeds and belongs to about 30 records; one of them
    // is enough here.
    uint16_t count = 1;
    DbSearch(h, tag, keys[random() % keys.size()].data(), 0, &count, buf.data());
    found += count;
  }
  // Every search should add exactly 1, so any other total means that a search missed.
  if (found != static_cast<uint64_t>(state.iterations())) state.SkipWithError("a key was not found");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Seek)->Iterations(kRecords)->Unit(benchmark::kMillisecond);

void BM_ReadInRecordOrder(benchmark::State& state) {
  Layer layer(state.range(0) != 0);
  TableHandle* h = layer.Create();
  layer.Fill();
  std::vector<uint8_t> buf(static_cast<size_t>(h->valueRecordSize) * 100);
  uint64_t records = 0;
  for (auto _ : state) {
    uint16_t count = 100;
    DbReadFirst(h, 0, &count, buf.data());
    while (count > 0) {
      records += count;
      const uint32_t last = DbValueRecno(buf.data() + static_cast<size_t>(count - 1) * h->valueRecordSize);
      // The count was overwritten with the number of records read, so it is set to the full batch
      // again before each call. The next batch continues after the last record number of this one,
      // and a count of 0 ends the loop.
      count = 100;
      DbReadNext(h, 0, nullptr, last, &count, buf.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(records));
}
BENCHMARK(BM_ReadInRecordOrder)->ArgName("shared")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReadRandom(benchmark::State& state) {
  Layer layer(state.range(0) != 0);
  TableHandle* h = layer.Create();
  layer.Fill();
  std::vector<uint8_t> buf(h->valueRecordSize);
  std::mt19937 random(42);
  // Both ends are included: record numbers run from 1 to the number of records.
  std::uniform_int_distribution<uint32_t> pick(1, kRecords);
  uint64_t records = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      // Reset for each read, because the call uses it both for the number wanted and the number
      // read.
      uint16_t count = 1;
      const uint32_t n = pick(random);
      DbReadRecord(h, &count, &n, buf.data(), 0);
      records += count;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(records));
}
BENCHMARK(BM_ReadRandom)->ArgName("shared")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
