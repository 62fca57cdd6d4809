// Bulk builds of the two index tags of the CONN layout over 1,000,000 records: OPDATE +
// OPTIME (nearly every key distinct, arriving almost in order, as the intake appends them)
// and LOCALPO + REMOTEPO (a few hundred distinct pairs in random order, long record
// lists). The keys are the expression results as a tag build hands them to the builder
// (a status byte and the value per entry); the build sorts them and writes the tree into
// a companion index file. Reports records per second; a second run of each plans its
// memory for a tenth of the records, so that it spills and merges.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/le.h"
#include "dblayer.h"
#include "engine/table.h"
#include "index/adxfile.h"
#include "index/bulkbuild.h"
#include "talwexpr.h"
#include "toolhost.h"
#include "win/module.h"

namespace {

constexpr uint32_t kRecords = 1000000;

class Companion {
 public:
  Companion() {
    char tmpl[] = "/tmp/dblayer-bulk-XXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("TMPDIR", dir_.c_str(), 1);
    WinSetProgramPath((dir_ + "/talwiew").c_str());
    DbToolRegisterProgram();
    DbLayerInit(nullptr, nullptr, nullptr);
    FieldDesc fields[2] = {};
    std::strcpy(fields[0].name, "LOCALPO");
    fields[0].type = DB_FT_NUMBER;
    fields[0].width = 6;
    std::strcpy(fields[1].name, "OPDATE");
    fields[1].type = DB_FT_DATE;
    OpenTableInfo info{};
    DbCreateTable(1, 0, (dir_ + "/CONN").c_str(), 2, fields, &h_, &info);
    t_ = AsDbf(h_);
    t_->noCompanion = 0;
    AdxOpenCompanion(t_);
  }
  ~Companion() {
    AdxCloseCompanion(t_);
    AdxForgetState(t_);
    DbCloseTable(h_);
    DbLayerExit();
    WinSetProgramPath("");
    if (std::system(("rm -rf '" + dir_ + "'").c_str()) != 0) std::perror("rm");
  }
  BtreeStore Target() {
    AdxResetIndexes(t_, nullptr);
    AdxHeader h{};
    AdxReadHeader(t_, &h, ADX_HEADER_READ);
    BtreeStore p;
    p.file = t_->indexFile;
    p.inHeader = false;
    p.nextPage = h.nextPage;
    return p;
  }

 private:
  std::string dir_;
  TableHandle* h_ = nullptr;
  DbfTable* t_ = nullptr;
};

// An expression set of entries of the given value types and sizes (only their types,
// sizes and directions take part in comparing keys).
ExprSet* SetOf(std::initializer_list<std::pair<int16_t, uint16_t>> entries) {
  const uint8_t code[12] = {25, 21, 0, 0, 0, 1, 0, 8, 0, 16, 0, 0};
  ExprSet* set = nullptr;
  EXPRCREATES(&set);
  for (auto [type, size] : entries) EXPRADDS(code, sizeof code, type, size, 1, &set);
  return set;
}

std::vector<uint8_t> DateTimeKeys() {  // 14 bytes: date, time
  std::mt19937 rng(1);
  std::vector<uint8_t> keys(kRecords * 14ull);
  uint32_t day = 726943, time = 0;
  for (uint32_t i = 0; i < kRecords; ++i) {
    time += rng() % 900;
    if (time >= 8640000) {
      time -= 8640000;
      ++day;
    }
    uint8_t* k = &keys[i * 14ull];
    k[0] = 0;
    LePut32(k + 1, day);
    k[5] = 0;
    // Connections are written when they end: now and then one arrives out of order.
    LePutDouble(k + 6, rng() % 50 == 0 && time > 6000 ? time - 6000 : time);
  }
  return keys;
}

std::vector<uint8_t> PostOfficeKeys() {  // 18 bytes: local, remote
  std::mt19937 rng(2);
  std::vector<uint8_t> keys(kRecords * 18ull);
  for (uint32_t i = 0; i < kRecords; ++i) {
    uint8_t* k = &keys[i * 18ull];
    k[0] = 0;
    LePutDouble(k + 1, 1 + rng() % 20);
    k[9] = 0;
    LePutDouble(k + 10, 1 + rng() % 30);
  }
  return keys;
}

void Build(benchmark::State& state, const std::vector<uint8_t>& keys,
           std::initializer_list<std::pair<int16_t, uint16_t>> entries, uint16_t keyLength) {
  Companion c;
  ExprSet* set = SetOf(entries);
  const uint32_t estimate = state.range(0) ? kRecords / 10 : kRecords;
  IdxBuildStats st;
  for (auto _ : state) {
    BtreeStore p = c.Target();
    BtreeKey k;
    k.type = 8;
    k.length = keyLength;
    k.expr = set;
    IdxBuildState* s = nullptr;
    if (IdxBuildBegin(0, &p, k, -1, static_cast<uint16_t>(keyLength + 4), estimate, &s) != 0) {
      state.SkipWithError("begin failed");
      break;
    }
    uint8_t recno[4];
    for (uint32_t i = 0; i < kRecords; ++i) {
      LePut32(recno, i + 1);
      IdxBuildAddKey(s, &keys[static_cast<size_t>(i) * keyLength], recno);
    }
    if (IdxBuildWriteTree(s) != 0) {
      IdxBuildFree(s);
      state.SkipWithError("write failed");
      break;
    }
    st = IdxBuildStatsOf(s);
    uint32_t root = 0;
    IdxBuildFinish(s, &root, &p);
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(kRecords) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
  state.counters["spilled"] = st.spilledBlocks;
  state.counters["passes"] = st.mergePasses;
  state.counters["levels"] = st.branchLevels;
  EXPRDELS(set);
}

void BM_BulkOpdateOptime(benchmark::State& state) {
  static const std::vector<uint8_t> keys = DateTimeKeys();
  Build(state, keys, {{EXPR_DATE, 4}, {EXPR_NUMBER, 8}}, 14);
}

void BM_BulkLocalpoRemotepo(benchmark::State& state) {
  static const std::vector<uint8_t> keys = PostOfficeKeys();
  Build(state, keys, {{EXPR_NUMBER, 8}, {EXPR_NUMBER, 8}}, 18);
}

}  // namespace

BENCHMARK(BM_BulkOpdateOptime)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BulkLocalpoRemotepo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
