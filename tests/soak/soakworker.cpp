// soak_worker: one side of the two-program sharing soak (soak.py runs two of them on one
// database directory and kills them at random moments).
//
//   soak_worker create DIR            the table SOAK.DBF: ID N(10), TAG C(12), VER N(8),
//                                     NOTE M, with index tags on TAG and on ID (each
//                                     program finds their numbers by their keys)
//   soak_worker writer DIR ACKS SEED END   appends records (ID counting up) and rewrites
//                                     records (new TAG, VER + 1, a new NOTE) until the
//                                     time END (seconds since 1970); after each append
//                                     whose record and memo were stored it appends
//                                     "ID\n" to ACKS: the acknowledged records
//   soak_worker reader DIR SEED END   reads in TAG order (keys never go back), searches
//                                     TAG values (counting records found that were
//                                     rewritten meanwhile) and reads records with their
//                                     memos (each NOTE names its record's ID) until END
//   soak_worker check DIR ACKS        after the run: every table, tag and memo whole,
//                                     every acknowledged record present once; writes
//                                     the IDs found to DIR/ids.txt
//   soak_worker tags DIR              the companion's tags as the .ADX checker finds
//                                     them (to look at a table a failed run kept)
//
// All of them log in with the lock scheme of $SOAK_SCHEME ("4" by default) and shared mode
// forced, as two monitors on one network directory would. A lasting lock conflict (the
// layer's time-out) counts as contention and is tried again; any other failure, or a
// broken promise, ends the program with status 1 and a line saying what. The writer and
// the reader print their figures so far once a second and at their end.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "adxcheck.h"
#include "dblayer.h"
#include "tablefuzz.h"
#include "talwexpr.h"
#include "toolhost.h"
#include "win/module.h"
#include "win/text.h"

namespace {

constexpr uint16_t kId = 0, kTag = 1, kVer = 2, kNote = 3;
constexpr int kTagValues = 40;

std::string g_dir;
TableHandle* g_h = nullptr;
uint16_t g_tagTag = 0, g_idTag = 0, g_tagKey = 0, g_idKey = 0;

[[noreturn]] void Die(const char* what, int16_t rc = 0) {
  std::fprintf(stderr, "soak_worker %d: %s (%d %s)\n", getpid(), what, rc, rc ? DbResultText(rc) : "");
  std::exit(1);
}

bool Contention(int16_t rc) { return rc == DB_CANCELLED || rc == DB_SHARING || rc == DB_IN_USE; }

std::string TablePath() { return g_dir + "/SOAK.DBF"; }

void Start() {
  DbToolRegisterProgram();
  WinSetProgramPath((g_dir + "/talwiew").c_str());
  if (int16_t rc = DbLayerInit(nullptr, nullptr, nullptr); rc != 0) Die("layer start", rc);
  const char* scheme = std::getenv("SOAK_SCHEME");
  const int force = 1;
  uint32_t login = 0;
  if (int16_t rc = DbLogin(1, scheme && *scheme ? scheme : "4", nullptr, &force, 0, &login); rc != 0) Die("login", rc);
}

uint16_t MakeTag(const char* field, uint16_t* keyLength);

// Opens the table and finds its two tags by their keys: tag numbers belong to a handle.
void Open() {
  OpenTableInfo info{DB_OPEN_QUIET, 0, {}};
  for (int attempt = 0;; ++attempt) {
    const int16_t rc = DbOpenTable(1, 0, TablePath().c_str(), &g_h, &info);
    if (rc == 0) break;
    if (!Contention(rc) || attempt > 100) Die("open", rc);
  }
  g_tagTag = MakeTag("TAG", &g_tagKey);
  g_idTag = MakeTag("ID", &g_idKey);
}

double Number(const uint8_t* rec, uint16_t f) { return DbValueNumber(rec, g_h->fields[f]); }
std::string Text(const uint8_t* rec, uint16_t f) { return DbValueText(rec, g_h->fields[f]); }
std::string TagValue(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "T%02d", i);
  return b;
}
std::string TextKey(const std::string& text) { return std::string(1, '\0') + text + std::string(1, '\0'); }

// The memo text of a record version: it names its record, so that a value that reached
// another record shows.
std::string NoteText(uint32_t id, uint32_t ver, std::mt19937& rng) {
  std::string s = "ID=" + std::to_string(id) + ";VER=" + std::to_string(ver) + ";";
  s.append(rng() % 700, static_cast<char>('a' + rng() % 26));
  return s;
}

// NOTE of rec: 0 and the text, or the layer's result.
int16_t ReadNote(const uint8_t* rec, std::string* text) {
  text->clear();
  const FieldDesc& f = g_h->fields[kNote];
  if (DbValueIsNull(rec, f)) return 0;
  uint8_t ref[5];
  std::memcpy(ref, DbValuePtr(rec, f) - 1, 5);
  std::vector<char> buf(2048);
  uint32_t size = static_cast<uint32_t>(buf.size()), got = 0;
  const int16_t rc = DbReadMemo(g_h, DbValueRecno(rec), kNote, ref, &size, buf.data(), &got, 0, 0);
  if (rc != 0) return rc;
  text->assign(buf.data(), got ? got - 1 : 0);
  return 0;
}

// TRUE when text names record id.
bool NotePrefix(const std::string& text, uint32_t id) { return text.rfind("ID=" + std::to_string(id) + ";", 0) == 0; }

// ----- create -----

// Finds (or builds) the tag of the field's key.
uint16_t MakeTag(const char* field, uint16_t* keyLength) {
  ExprSet* set = fuzz::KeySet(g_h, {field});
  if (!set) Die("tag formula");
  *keyLength = EXPRSIZES(set);
  uint16_t tag = 0;
  int16_t rc = 0;
  for (int attempt = 0; (rc = DbIndex(g_h, 0, set, 1, 0, &tag)) != 0 && Contention(rc) && attempt < 100; ++attempt) {
  }
  if (rc != 0) Die("index", rc);
  EXPRDELS(set);
  return tag;
}

int Create() {
  FieldDesc fields[4] = {};
  const struct {
    const char* name;
    int16_t type;
    uint16_t width;
  } defs[4] = {{"ID", DB_FT_NUMBER, 10}, {"TAG", DB_FT_TEXT, 12}, {"VER", DB_FT_NUMBER, 8}, {"NOTE", DB_FT_MEMO, 0}};
  for (int i = 0; i < 4; ++i) {
    fields[i].type = defs[i].type;
    fields[i].width = defs[i].width;
    std::strcpy(fields[i].name, defs[i].name);
  }
  OpenTableInfo info{};
  if (int16_t rc = DbCreateTable(1, 0, TablePath().c_str(), 4, fields, &g_h, &info); rc != 0) Die("create", rc);
  g_tagTag = MakeTag("TAG", &g_tagKey);
  g_idTag = MakeTag("ID", &g_idKey);
  DbCloseTable(g_h);
  return 0;
}

// ----- reading helpers -----

// Every live record in record order, through f(rec); the layer's result.
template <class F>
int16_t EachRecord(F f) {
  constexpr uint16_t kBatch = 50;
  std::vector<uint8_t> buf(static_cast<size_t>(g_h->valueRecordSize) * kBatch);
  uint32_t last = 0;
  for (bool first = true;; first = false) {
    uint16_t count = kBatch;
    const int16_t rc = first ? DbReadFirst(g_h, 0, &count, buf.data()) : DbReadNext(g_h, 0, nullptr, last, &count, buf.data());
    if (rc == DB_END) return 0;
    if (rc != 0) return rc;
    for (uint16_t i = 0; i < count; ++i) f(buf.data() + static_cast<size_t>(i) * g_h->valueRecordSize);
    if (count < kBatch) return 0;
    last = DbValueRecno(buf.data() + static_cast<size_t>(count - 1) * g_h->valueRecordSize);
  }
}

// The (record, key) pairs of a tag in order, through f(recno, key); the layer's result.
template <class F>
int16_t EachPair(uint16_t tag, uint16_t keyLength, F f) {
  constexpr uint16_t kBatch = 64;
  const size_t entry = 4u + keyLength;
  std::vector<uint8_t> pairs(entry * kBatch), lastKey(keyLength);
  uint32_t last = 0;
  for (bool first = true;; first = false) {
    uint16_t count = kBatch;
    const int16_t rc = first ? DbSearchIdx(g_h, tag, nullptr, 5, &count, pairs.data())
                             : DbSearchNextIdx(g_h, tag, nullptr, lastKey.data(), &last, 5, &count, pairs.data());
    if (rc == DB_END) return 0;
    if (rc != 0) return rc;
    for (uint16_t i = 0; i < count; ++i) {
      uint32_t n;
      std::memcpy(&n, pairs.data() + i * entry, 4);
      f(n, pairs.data() + i * entry + 4);
    }
    if (count < kBatch) return 0;
    std::memcpy(&last, pairs.data() + (count - 1u) * entry, 4);
    std::memcpy(lastKey.data(), pairs.data() + (count - 1u) * entry + 4, keyLength);
  }
}

std::string KeyText(const uint8_t* key) { return reinterpret_cast<const char*>(key + 1); }

// ----- writer -----

volatile std::sig_atomic_t g_stop = 0;

bool Running(time_t end) { return !g_stop && std::time(nullptr) < end; }

int Writer(const char* acks, unsigned seed, time_t end) {
  Open();
  std::mt19937 rng(seed);
  // IDs go on from the largest acknowledged or stored one.
  uint32_t next = 1;
  {
    std::ifstream in(acks);
    uint32_t id;
    while (in >> id) next = std::max(next, id + 1);
  }
  if (int16_t rc = EachRecord([&](const uint8_t* rec) {
        next = std::max(next, static_cast<uint32_t>(Number(rec, kId)) + 1);
      });
      rc != 0)
    Die("reading the IDs", rc);
  const int ack = ::open(acks, O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (ack < 0) Die("ack file");
  std::vector<uint8_t> rec(g_h->valueRecordSize);
  uint64_t appended = 0, rewritten = 0, contention = 0;
  time_t shown = 0;
  auto show = [&](bool always) {
    if (!always && std::time(nullptr) == shown) return;
    shown = std::time(nullptr);
    std::printf("writer appended=%" PRIu64 " rewritten=%" PRIu64 " contention=%" PRIu64 "\n", appended, rewritten,
                contention);
    std::fflush(stdout);
  };
  while (Running(end)) {
    show(false);
    uint32_t count = 0;
    const bool append = rng() % 10 < 7;
    if (!append) {
      const int16_t rc = DbRecordCount(g_h, &count, 0);
      if (rc != 0 && !Contention(rc)) Die("count", rc);
    }
    if (append || count == 0) {
      std::fill(rec.begin(), rec.end(), 0);
      DbSetValueNumber(rec.data(), g_h->fields[kId], next);
      DbSetValueText(rec.data(), g_h->fields[kTag], TagValue(rng() % kTagValues).c_str());
      DbSetValueNumber(rec.data(), g_h->fields[kVer], 0);
      DbSetValueNull(rec.data(), g_h->fields[kNote]);
      int16_t rc = DbInsertRecord(g_h, rec.data());
      if (Contention(rc)) {
        ++contention;
        continue;
      }
      if (rc != 0) Die("append", rc);
      const std::string note = NoteText(next, 0, rng);
      uint8_t ref[5];
      for (;;) {
        rc = DbWriteMemo(g_h, DbValueRecno(rec.data()), kNote, ref, static_cast<uint32_t>(note.size() + 1), note.c_str());
        if (!Contention(rc)) break;
        ++contention;
      }
      if (rc != 0) Die("memo write", rc);
      const std::string line = std::to_string(next) + "\n";
      if (::write(ack, line.data(), line.size()) != static_cast<ssize_t>(line.size())) Die("ack write");
      ++next;
      ++appended;
      continue;
    }
    // A rewrite of a record picked at random (deleted records are never made here).
    const uint32_t n = 1 + rng() % count;
    uint16_t one = 1;
    int16_t rc = DbReadRecord(g_h, &one, &n, rec.data(), 0);
    if (Contention(rc)) {
      ++contention;
      continue;
    }
    if (rc != 0 || one != 1) Die("read for rewrite", rc);
    const uint32_t id = static_cast<uint32_t>(Number(rec.data(), kId));
    const uint32_t ver = static_cast<uint32_t>(Number(rec.data(), kVer)) + 1;
    DbSetValueText(rec.data(), g_h->fields[kTag], TagValue(rng() % kTagValues).c_str());
    DbSetValueNumber(rec.data(), g_h->fields[kVer], ver);
    rc = DbModifyRecord(g_h, rec.data());
    if (Contention(rc)) {
      ++contention;
      continue;
    }
    if (rc != 0) Die("rewrite", rc);
    const std::string note = NoteText(id, ver, rng);
    uint8_t ref[5];
    for (;;) {
      rc = DbWriteMemo(g_h, n, kNote, ref, static_cast<uint32_t>(note.size() + 1), note.c_str());
      if (!Contention(rc)) break;
      ++contention;
    }
    if (rc != 0) Die("memo rewrite", rc);
    ++rewritten;
  }
  ::close(ack);
  if (int16_t rc = DbCloseTable(g_h); rc != 0) Die("close", rc);
  show(true);
  return 0;
}

// ----- reader -----

int Reader(unsigned seed, time_t end) {
  Open();
  std::mt19937 rng(seed);
  uint64_t walks = 0, searches = 0, found = 0, moved = 0, records = 0, contention = 0;
  std::vector<uint8_t> buf(static_cast<size_t>(g_h->valueRecordSize) * 32);
  time_t shown = 0;
  auto show = [&](bool always) {
    if (!always && std::time(nullptr) == shown) return;
    shown = std::time(nullptr);
    std::printf("reader walks=%" PRIu64 " searches=%" PRIu64 " found=%" PRIu64 " moved=%" PRIu64 " records=%" PRIu64
                " contention=%" PRIu64 "\n",
                walks, searches, found, moved, records, contention);
    std::fflush(stdout);
  };
  while (Running(end)) {
    show(false);
    switch (rng() % 3) {
      case 0: {  // the TAG tag in order: keys never go back
        std::string previous;
        const int16_t rc = EachPair(g_tagTag, g_tagKey, [&](uint32_t, const uint8_t* key) {
          const std::string text = KeyText(key);
          if (lstrcmpi(previous.c_str(), text.c_str()) > 0) Die(("tag order goes back at " + text).c_str());
          previous = text;
        });
        if (Contention(rc)) ++contention;
        else if (rc != 0) Die("tag walk", rc);
        else ++walks;
        break;
      }
      case 1: {  // a search: every record found holds the value
        const std::string value = TagValue(rng() % kTagValues);
        const std::string key = TextKey(value);
        uint16_t count = 32;
        const int16_t rc = DbSearch(g_h, g_tagTag, key.data(), 0, &count, buf.data());
        if (Contention(rc)) {
          ++contention;
          break;
        }
        if (rc != 0 && rc != DB_END) Die("search", rc);
        // The keys are read under the tag lock, the records after it under the read
        // region, which keeps appends out but not rewrites: a record found may have been
        // rewritten since its key was read. Such records are counted; the check after the
        // run holds searches to exactly their records.
        for (uint16_t i = 0; i < count; ++i) {
          const uint8_t* rec = buf.data() + static_cast<size_t>(i) * g_h->valueRecordSize;
          if (Text(rec, kTag) != value) ++moved;
        }
        ++searches;
        found += count;
        break;
      }
      default: {  // records with their memos: each note names its record
        uint32_t count = 0;
        int16_t rc = DbRecordCount(g_h, &count, 0);
        if (Contention(rc) || count == 0) break;
        if (rc != 0) Die("count", rc);
        const uint32_t n = 1 + rng() % count;
        uint16_t got = 16;
        rc = DbReadNext(g_h, 0, nullptr, n - 1, &got, buf.data());
        if (Contention(rc)) {
          ++contention;
          break;
        }
        if (rc != 0 && rc != DB_END) Die("read", rc);
        for (uint16_t i = 0; i < got; ++i) {
          uint8_t* rec = buf.data() + static_cast<size_t>(i) * g_h->valueRecordSize;
          std::string note;
          rc = ReadNote(rec, &note);
          if (Contention(rc)) {
            ++contention;
            continue;
          }
          const uint32_t id = static_cast<uint32_t>(Number(rec, kId));
          if (rc == 0 && (note.empty() || NotePrefix(note, id))) {
            ++records;
            continue;
          }
          // The writer may have replaced the note since the record was read, and its old
          // blocks may hold another record's note by now: read the record again.
          uint32_t recno = DbValueRecno(rec);
          uint16_t one = 1;
          std::vector<uint8_t> again(g_h->valueRecordSize);
          if (DbReadRecord(g_h, &one, &recno, again.data(), 0) != 0) continue;
          // Every rewrite of a note follows a rewrite of the record with VER + 1: the same
          // VER and reference mean that nobody wrote in between.
          if (std::memcmp(DbValuePtr(again.data(), g_h->fields[kNote]) - 1, DbValuePtr(rec, g_h->fields[kNote]) - 1, 5) !=
                  0 ||
              Number(again.data(), kVer) != Number(rec, kVer))
            continue;
          if (rc != 0) Die("memo read", rc);
          Die(("record " + std::to_string(recno) + " ID " + std::to_string(id) + " has the note " +
               note.substr(0, 24)).c_str());
        }
        break;
      }
    }
  }
  if (int16_t rc = DbCloseTable(g_h); rc != 0) Die("close", rc);
  show(true);
  return 0;
}

// ----- check -----

int Check(const char* acks) {
  // Both tags are in the companion's directory as the programs left it (an open may still
  // have to rebuild their trees, but it cannot bring back a tag it does not know).
  {
    const AdxCheckReport before = AdxCheckFile(g_dir + "/SOAK.ADX");
    bool byTag = false, byId = false;
    for (const AdxCheckTag& t : before.tags) {
      byTag = byTag || t.field == kTag;
      byId = byId || t.field == kId;
    }
    if (!byTag || !byId) Die("a tag is missing from the companion's directory");
  }
  Open();
  std::map<uint32_t, uint32_t> idToRecno;
  std::map<uint32_t, std::string> tagOf;  // by record number
  std::map<uint32_t, uint32_t> idOf;      // by record number
  int16_t rc = EachRecord([&](const uint8_t* rec) {
    const uint32_t n = DbValueRecno(rec);
    const uint32_t id = static_cast<uint32_t>(Number(rec, kId));
    if (!idToRecno.emplace(id, n).second) Die(("ID " + std::to_string(id) + " is stored twice").c_str());
    tagOf[n] = Text(rec, kTag);
    idOf[n] = id;
    std::string note;
    if (int16_t m = ReadNote(rec, &note); m != 0) Die("memo read", m);
    // A rewrite stores the record, then its note: a kill between leaves the note before.
    const uint32_t v = static_cast<uint32_t>(Number(rec, kVer));
    const bool current = note.find(";VER=" + std::to_string(v) + ";") != std::string::npos;
    const bool before = v > 0 && note.find(";VER=" + std::to_string(v - 1) + ";") != std::string::npos;
    if (!note.empty() && !(NotePrefix(note, id) && (current || before)))
      Die(("record " + std::to_string(n) + " ID " + std::to_string(id) + " VER " + std::to_string(v) + " has the note " +
           note.substr(0, 24)).c_str());
  });
  if (rc != 0) Die("reading the table", rc);
  // Every acknowledged record is there.
  size_t acked = 0;
  {
    std::ifstream in(acks);
    uint32_t id;
    while (in >> id) {
      ++acked;
      if (!idToRecno.count(id)) Die(("acknowledged ID " + std::to_string(id) + " is missing").c_str());
    }
  }
  // Each tag lists every record once, under its value.
  std::set<uint32_t> seen;
  rc = EachPair(g_tagTag, g_tagKey, [&](uint32_t n, const uint8_t* key) {
    if (!tagOf.count(n) || !seen.insert(n).second || lstrcmpi(KeyText(key).c_str(), tagOf[n].c_str()) != 0)
      Die(("TAG tag: record " + std::to_string(n) + " under " + KeyText(key)).c_str());
  });
  if (rc != 0) Die("TAG walk", rc);
  if (seen.size() != tagOf.size()) Die("TAG tag misses records");
  seen.clear();
  rc = EachPair(g_idTag, g_idKey, [&](uint32_t n, const uint8_t*) {
    if (!tagOf.count(n) || !seen.insert(n).second) Die(("ID tag: record " + std::to_string(n)).c_str());
  });
  if (rc != 0) Die("ID walk", rc);
  if (seen.size() != tagOf.size()) Die("ID tag misses records");
  // A search for each value finds exactly its records.
  std::vector<uint8_t> buf(static_cast<size_t>(g_h->valueRecordSize) * 32);
  for (int v = 0; v < kTagValues; ++v) {
    const std::string value = TagValue(v), key = TextKey(value);
    size_t expect = 0, got = 0;
    for (const auto& [n, t] : tagOf) expect += t == value;
    uint16_t count = 32;
    uint32_t last = 0;
    for (rc = DbSearch(g_h, g_tagTag, key.data(), 0, &count, buf.data());; ) {
      if (rc != 0 && rc != DB_END) Die("search", rc);
      for (uint16_t i = 0; i < count; ++i)
        if (Text(buf.data() + static_cast<size_t>(i) * g_h->valueRecordSize, kTag) != value) Die("search finds others");
      got += count;
      if (count < 32) break;
      last = DbValueRecno(buf.data() + 31u * g_h->valueRecordSize);
      count = 32;
      rc = DbSearchNext(g_h, g_tagTag, key.data(), key.data(), last, 0, &count, buf.data());
    }
    if (got != expect) Die(("search for " + value + " finds " + std::to_string(got) + " of " + std::to_string(expect)).c_str());
  }
  if (rc = DbCloseTable(g_h); rc != 0) Die("close", rc);
  g_h = nullptr;
  const AdxCheckReport report = AdxCheckFile(g_dir + "/SOAK.ADX");
  if (!report.ok()) Die(("companion index: " + report.Text()).c_str());
  if (report.tags.size() != 2) Die(("the companion holds " + std::to_string(report.tags.size()) + " tags").c_str());
  std::ofstream ids(g_dir + "/ids.txt");
  for (const auto& [id, n] : idToRecno) ids << id << '\n';
  std::printf("check records=%zu acknowledged=%zu\n", idToRecno.size(), acked);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("BRISLE_HEADLESS", "1", 1);
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  if (argc < 3) {
    std::fprintf(stderr, "usage: soak_worker create|writer|reader|check DIR ...\n");
    return 2;
  }
  const std::string mode = argv[1];
  g_dir = argv[2];
  Start();
  if (mode == "create") return Create();
  if (mode == "writer" && argc == 6) return Writer(argv[3], static_cast<unsigned>(std::atoi(argv[4])), std::atol(argv[5]));
  if (mode == "reader" && argc == 5) return Reader(static_cast<unsigned>(std::atoi(argv[3])), std::atol(argv[4]));
  if (mode == "check" && argc == 4) return Check(argv[3]);
  if (mode == "tags" && argc == 3) {  // the companion's tags as the checker finds them
    const AdxCheckReport report = AdxCheckFile(g_dir + "/SOAK.ADX");
    for (const AdxCheckTag& t : report.tags)
      std::printf("slot %u serial %u root %u field %d kind %u pairs %zu\n", t.slot, t.serial, t.root, t.field, t.kind,
                  t.pairs.size());
    std::printf("%s\n", report.Text().c_str());
    return 0;
  }
  std::fprintf(stderr, "soak_worker: bad arguments\n");
  return 2;
}
