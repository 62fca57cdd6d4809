// Appending 100,000 records to a table of the CONN layout (52 fields), exclusive and
// shared (lock scheme 1), reading them back in record order, and reading 10,000 random
// record numbers. Besides records per second it reports the read and write system calls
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
#include "toolhost.h"
#include "win/module.h"

namespace {

struct Def {
  const char* name;
  char type;
  uint16_t width;
};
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
    char tmpl[] = "/tmp/dblayer-bench-XXXXXX";
    dir_ = mkdtemp(tmpl);
    WinSetProgramPath((dir_ + "/talwiew").c_str());
    DbToolRegisterProgram();
    DbLayerInit(nullptr, nullptr, nullptr);
    const int force = 1;
    uint32_t login = 0;
    DbLogin(1, "4", nullptr, shared ? &force : nullptr, 0, &login);
  }
  ~Layer() {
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
  void Fill() {
    std::vector<uint8_t> rec = Values(1);
    DbBeginInsert(h_);
    for (uint32_t n = 0; n < kRecords; ++n) DbInsertRecord(h_, rec.data());
    DbEndInsert(h_);
  }

 private:
  std::string dir_;
  TableHandle* h_ = nullptr;
};

void BM_Append(benchmark::State& state) {
  Layer layer(state.range(0) != 0);
  TableHandle* h = layer.Create();
  std::vector<uint8_t> rec = layer.Values(7);
  const uint64_t before = SysCalls();
  for (auto _ : state) {
    if (DbInsertRecord(h, rec.data()) != 0) state.SkipWithError("append failed");
  }
  state.counters["rw_syscalls_per_append"] =
      static_cast<double>(SysCalls() - before) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Append)->ArgName("shared")->Arg(0)->Arg(1)->Iterations(kRecords)->Unit(benchmark::kMillisecond);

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
  std::uniform_int_distribution<uint32_t> pick(1, kRecords);
  uint64_t records = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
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
