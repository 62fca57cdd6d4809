// Driver libraries: the scan of the program directory for db*.dll at start-up, their
// registration from the driver cache or by asking them, and the loading of a library on
// the first use of one of its types.
//
// A library is loaded only by its absolute path in the program directory, and the
// platform refuses a file or directory that another user owns or others may write.
#include <cstring>
#include <string>

#include "core/drvcache.h"
#include "core/host.h"
#include "core/registry.h"
#include "core/text.h"
#include "dbdriver.h"
#include "win/kernel.h"
#include "win/module.h"

namespace {

// Finds the driver libraries next to the program, fills the registry with their table types and
// loads or ends the libraries themselves. FindProgramDirectory has to run first, since the scan,
// the cache and every load build their paths from the directory it stores. DriverScan then takes
// each library's types from the cache when name and stamp still match, and otherwise loads the
// library and asks its DBInfo. Types taken from the cache stay unloaded until DriverLoad is called
// for one of them. DriversExit ends what is still loaded. The registry's record order ties a
// library's types together: one named record, then its nameless ones.
std::string g_programDir;  // DOS form, ending in a backslash

// One alternative with its libraries present is enough: dbxora.dll passes with ora7win.dll and
// corewin.dll together, or with ora6win.dll alone. A null first name marks an unused alternative.
struct ClientCheck {
  const char* driver;
  const char* needs[2][2];  // alternatives, each up to two libraries
};
const ClientCheck kClientChecks[] = {
    {"dbxora.dll", {{"ora7win.dll", "corewin.dll"}, {"ora6win.dll", nullptr}}},
    {"dbxmss.dll", {{"w3dblib.dll", nullptr}, {nullptr, nullptr}}},
    {"dbxodbc.dll", {{"odbc.dll", "odbcinst.dll"}, {nullptr, nullptr}}},
    {"dbxdb2.dll", {{"pcdrdll.dll", nullptr}, {nullptr, nullptr}}},
};

// OF_EXIST only tests for the file and leaves no handle open. The names come without a path, so
// OpenFile's own search order decides where they are looked for.
bool Exists(const char* name) {
  OFSTRUCT ofs{};
  return OpenFile(name, &ofs, OF_EXIST) != HFILE_ERROR;
}

// Whether the client libraries that a driver needs are present.
bool DriverClientPresent(const char* file) {
  // This library is turned down whatever is installed; one that is not in the table needs no
  // client and passes at the end.
  if (DbNamesEqual(file, "dbnmp3.dll")) return false;
  for (const ClientCheck& c : kClientChecks) {
    if (!DbNamesEqual(file, c.driver)) continue;
    for (const auto& alt : c.needs) {
      if (!alt[0]) continue;
      if (Exists(alt[0]) && (!alt[1] || Exists(alt[1]))) return true;
    }
    return false;
  }
  return true;
}

// The file version of a library when it is 3.0: true and the two halves.
bool GetDriverVersion(const std::string& path, uint32_t* ms, uint32_t* ls) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSize(path.c_str(), &handle);
  // A library without a version resource fails here and is not registered. The outputs are written
  // only on success.
  if (size == 0) return false;
  std::string data(size, '\0');
  if (!GetFileVersionInfo(path.c_str(), handle, size, data.data())) return false;
  void* p = nullptr;
  UINT len = 0;
  if (!VerQueryValue(data.data(), "\\", &p, &len) || len < sizeof(VS_FIXEDFILEINFO)) return false;
  const auto* v = static_cast<const VS_FIXEDFILEINFO*>(p);
  if (v->dwSignature != VS_FFI_SIGNATURE || v->dwStrucVersion <= 0x29) return false;
  // The high and low words are major and minor version: 0x00030000 passes, 0x00030001 (3.1) does
  // not.
  if (HIWORD(v->dwFileVersionMS) != 3 || LOWORD(v->dwFileVersionMS) != 0) return false;
  *ms = v->dwFileVersionMS;
  *ls = v->dwFileVersionLS;
  return true;
}

// Clears the pointer fields of an image that came from outside (a library or the cache
// file) and terminates every text field.
void SanitizeImage(CategoryRecord& r) {
  // The image has room for 4-byte pointers only; the usable ones are the record's extension and
  // driverText members, so nothing may follow what these bytes hold.
  std::memset(r.image + CR_EXT_PTR, 0, 4);
  std::memset(r.image + CR_THIRD_PTR, 0, 4);
  std::memset(r.image + CR_DRIVER_TEXT_PTR, 0, 4);
  r.image[CR_SHORT_NAME + CR_SHORT_NAME_LEN - 1] = 0;
  r.image[CR_DISPLAY_NAME + CR_DISPLAY_NAME_LEN - 1] = 0;
  r.image[CR_EXT_INLINE + 3] = 0;
  r.image[CR_DESCRIPTION + CR_DESCRIPTION_LEN - 1] = 0;
  r.image[CR_INDEX_EXT + 3] = 0;
  r.image[CR_SECOND_TEXT + CR_SECOND_TEXT_LEN - 1] = 0;
}

// FindCacheRecord compares these same 8 bytes with a later directory entry, so a changed time,
// date or size makes the cached record stop matching.
void SetStamp(CategoryRecord& r, const uint8_t* find, uint32_t ms, uint32_t ls) {
  LePut32(r.image + CR_VERSION_MS, ms);
  LePut32(r.image + CR_VERSION_LS, ls);
  std::memcpy(r.image + CR_FILE_TIME, find + DOS_FIND_TIME, 8);  // time, date, size
}

// Ends a loaded library: ExitDB, the entry table's in-use marker, FreeLibrary.
void EndLibrary(CategoryRecord& r) {
  // ExitDB is code inside the library, so it must run before FreeLibrary. The marker is cleared
  // even when the library has no ExitDB.
  if (DriverEntryTable* t = EntryTable(r.EntryIndex())) {
    if (FARPROC exitDb = t->slot[SLOT_ExitDB]) reinterpret_cast<DbExitProc>(exitDb)(LayerInstance());
    t->slot[SLOT_IN_USE] = nullptr;
  }
  if (r.library) FreeLibrary(r.library);
  r.library = nullptr;
  r.SetWord(CR_MODULE, 0);
  r.SetEntryIndex(ENTRY_NOT_LOADED);
}

// The records own their two heap texts, which the resize alone would not free. Both may be null.
void DropRecords(size_t from) {
  auto& reg = Registry();
  for (size_t i = from; i < reg.size(); ++i) {
    std::free(reg[i].extension);
    std::free(reg[i].driverText);
  }
  reg.resize(from);
}

// Registers a library found by the scan by loading it and asking it for its types.
int16_t RegisterDriverDll(const uint8_t* find, uint32_t ms, uint32_t ls) {
  auto& reg = Registry();
  const size_t first = reg.size();
  reg.emplace_back();
  CategoryRecord& r = reg.back();
  std::memset(r.image, 0, CR_SIZE);
  // The file name must be in the record before DriverLoad, which builds the path from it.
  r.SetText(CR_SHORT_NAME, CR_SHORT_NAME_LEN, reinterpret_cast<const char*>(find + DOS_FIND_NAME));
  r.SetEntryIndex(ENTRY_NOT_LOADED);
  SetStamp(r, find, ms, ls);
  // A library that cannot be loaded is skipped with 0, not an error, so that the scan goes on with
  // the next file.
  if (DriverLoad(static_cast<uint16_t>(first)) != 0) {
    DropRecords(first);
    return 0;
  }
  auto info = reinterpret_cast<DbInfoProc>(GetProcAddress(reg[first].library, "DBInfo"));
  if (!info) {
    EndLibrary(reg[first]);
    DropRecords(first);
    return 0;
  }
  HWND mainWindow = nullptr, ownerWindow = nullptr;
  // The count is unknown until the first DBInfo call hands it back in number; until then the loop
  // covers one type.
  uint16_t n = 1;
  bool ok = true;
  for (uint16_t i = 1; ok && i <= n; ++i) {
    CategoryRecord& rec = reg[first + i - 1];
    // DBInfo gets the whole image to write to, so the entry index and module word are kept here
    // and put back after the call.
    const int16_t entry = rec.EntryIndex();
    const int16_t module = rec.Word(CR_MODULE);
    uint16_t number = i;
    ok = info(rec.image, LayerInstance(), &mainWindow, &ownerWindow, 1, &number) == 0;
    // What the library wrote never stands for pointers, handles or the layer's own words.
    SanitizeImage(rec);
    rec.SetEntryIndex(entry);
    rec.SetWord(CR_MODULE, module);
    rec.SetWord(CR_USE_COUNT, 0);
    rec.SetWord(CR_ORIGIN, 1);
    if (i == 1) {
      // The file name overrides whatever the library wrote: it is the key for the cache lookup and
      // for loading, and marks the first record of the library.
      rec.SetText(CR_SHORT_NAME, CR_SHORT_NAME_LEN, reinterpret_cast<const char*>(find + DOS_FIND_NAME));
      SetStamp(rec, find, ms, ls);
    }
    if (!ok) break;
    // Only 2 to 999 is taken as a count; anything else leaves one type. With 3, two records are
    // added and the loop goes on with i = 2 and 3.
    if (i == 1 && number > 1 && number < 1000) {
      n = number;
      // The resize can move the records, so references taken before it are dead and the code below
      // indexes the registry again.
      reg.resize(first + n);
      for (uint16_t k = 1; k < n; ++k) {
        CategoryRecord& more = reg[first + k];
        std::memset(more.image, 0, CR_SIZE);
        // In a nameless record the module word holds the registry index of the library's first
        // record, which DriverLoad follows.
        more.SetWord(CR_MODULE, static_cast<int16_t>(first));
        more.SetEntryIndex(reg[first].EntryIndex());
        SetStamp(more, find, ms, ls);
        std::memcpy(more.image + CR_ENTRY_MAP, reg[first].image + CR_ENTRY_MAP, 12);
      }
    }
  }
  if (!ok) {
    // A library that cannot describe its types is ended and unloaded again.
    EndLibrary(reg[first]);
    DropRecords(first);
  }
  return 0;
}

// Registers the records of one library from the cache: the first record and the ones
// after it with an empty short name. *taken the number of records used.
int16_t RegisterCachedTypes(const uint8_t* records, uint16_t left, uint16_t* taken) {
  // With short names A, empty, empty, B and four records left, n ends at 3. The test against left
  // keeps the search inside the cache.
  uint16_t n = 1;
  while (n < left && records[n * kCacheRecord + 12 + CR_SHORT_NAME] == 0) ++n;
  auto& reg = Registry();
  const size_t first = reg.size();
  for (uint16_t i = 0; i < n; ++i) {
    const uint8_t* rec = records + i * kCacheRecord;
    reg.emplace_back();
    CategoryRecord& r = reg.back();
    std::memcpy(r.image, rec + 12, CR_SIZE);
    // Pointers and handles from a file mean nothing.
    SanitizeImage(r);
    r.SetWord(CR_USE_COUNT, 0);
    char ext[256], drv[256];
    // The last byte is set by hand, so a text that fills its 256 bytes in the file still ends.
    std::memcpy(ext, rec + 546, 255);
    ext[255] = 0;
    std::memcpy(drv, rec + 802, 255);
    drv[255] = 0;
    // A heap copy is made only when the image's own extension text does not already say the same.
    if (std::strcmp(ext, r.Extension()) != 0) {
      r.extension = strdup(ext);
      if (!r.extension) return DB_NO_MEMORY;
    }
    if (drv[0]) {
      r.driverText = strdup(drv);
      if (!r.driverText) return DB_NO_MEMORY;
    }
    if (i == 0) {
      r.SetEntryIndex(ENTRY_NOT_LOADED);
      r.SetWord(CR_MODULE, 0);
    } else {
      // The index stored in the file belongs to an earlier registry order, so the link to the
      // first record is made anew.
      r.SetWord(CR_MODULE, static_cast<int16_t>(first));
      r.SetEntryIndex(ENTRY_NOT_LOADED);
    }
  }
  *taken = n;
  return 0;
}

// Thirteen characters cover an 8.3 name with its NUL. Nameless further types cannot match a found
// file, so a hit is the first record of a library.
const uint8_t* FindCacheRecord(const DriverCache& cache, const uint8_t* find) {
  for (uint16_t i = 0; i < cache.count; ++i) {
    const uint8_t* rec = cache.records.data() + i * kCacheRecord;
    const uint8_t* image = rec + 12;
    if (std::strncmp(reinterpret_cast<const char*>(image + CR_SHORT_NAME),
                     reinterpret_cast<const char*>(find + DOS_FIND_NAME), 13) == 0 &&
        std::memcmp(image + CR_FILE_TIME, find + DOS_FIND_TIME, 8) == 0)
      return rec;
  }
  return nullptr;
}

// Carried from file to file during one scan. While forced is set the cache is passed over; changed
// and takenFromCache later decide whether the cache is rewritten.
struct ScanState {
  DriverCache cache;
  int16_t odbcSetting = 0;
  bool forced = false, changed = false, odbcFound = false, odbcPending = false;
  uint16_t takenFromCache = 0;
};

// Returns 0 for a skipped library as well; non-zero only when registering fails, which ends the
// scan.
int16_t HandleFile(ScanState& s, const uint8_t* find, bool putOdbcAside) {
  const char* name = reinterpret_cast<const char*>(find + DOS_FIND_NAME);
  if (putOdbcAside && DbNamesEqual(name, "dbxodbc.dll")) {
    s.odbcFound = s.odbcPending = true;
    return 0;
  }
  if (!DriverClientPresent(name)) return 0;
  if (!s.forced) {
    if (const uint8_t* rec = FindCacheRecord(s.cache, find)) {
      const uint8_t* image = rec + 12;
      const uint16_t index = static_cast<uint16_t>((rec - s.cache.records.data()) / kCacheRecord);
      // A cached record of type 8 also has to carry the current setting in its option word;
      // otherwise the library is asked again.
      if (LeGet32(image + CR_TYPE_ID) != 8 ||
          static_cast<int16_t>(LeGet16(image + CR_OPTION)) == s.odbcSetting) {
        uint16_t taken = 0;
        int16_t rc = RegisterCachedTypes(rec, static_cast<uint16_t>(s.cache.count - index), &taken);
        if (rc != 0) return rc;
        s.takenFromCache = static_cast<uint16_t>(s.takenFromCache + taken);
        return 0;
      }
      s.forced = true;
    }
  }
  uint32_t ms = 0, ls = 0;
  const std::string path = g_programDir + name;
  if (GetDriverVersion(path, &ms, &ls)) {
    int16_t rc = RegisterDriverDll(find, ms, ls);
    if (rc != 0) return rc;
    s.changed = true;
    // Forcing lasts until one library has been registered by asking; the files after it may use
    // the cache again.
    s.forced = false;
  }
  return 0;
}

}  // namespace

// Makes path the current directory and keeps in saved what LeaveDirectory needs. A saved drive of
// -1 means the drive was not changed. On failure a drive switch is undone.
int16_t EnterDirectory(const char* path, SavedDirectory* saved) {
  saved->drive = -1;
  saved->directory[0] = 0;
  const uint16_t current = Int21GetDrive();
  Int21GetCurrentDir(0, saved->directory, sizeof saved->directory);
  if (path[0] && path[1] == ':') {
    // Setting bit 0x20 folds case, so both C: and c: give drive 2.
    const uint16_t drive = static_cast<uint16_t>((path[0] | 0x20) - 'a');
    if (drive != current) {
      if (Int21SetDrive(drive) != 0) return -1;
      saved->drive = static_cast<int16_t>(current);
    }
  }
  std::string dir = path;
  if (dir.size() > 1 && dir.back() == '\\' && dir[dir.size() - 2] != ':') dir.pop_back();
  if (!dir.empty() && Int21ChDir(dir.c_str()) != 0) {
    if (saved->drive != -1) Int21SetDrive(static_cast<uint16_t>(saved->drive));
    return -1;
  }
  return 0;
}

int16_t LeaveDirectory(const SavedDirectory& saved) {
  // The drive goes first, because the saved directory has no drive letter and would otherwise be
  // applied to the wrong drive.
  if (saved.drive != -1 && Int21SetDrive(static_cast<uint16_t>(saved.drive)) != 0) return -1;
  const std::string dir = std::string("\\") + saved.directory;
  return Int21ChDir(dir.c_str()) == 0 ? 0 : -1;
}

const std::string& ProgramDirectory() { return g_programDir; }

int16_t FindProgramDirectory() {
  char module[145] = {};
  GetModuleFileName(LayerInstance(), module, sizeof module);
  // The cut keeps the separator, so file names can be appended directly: C:\DB\X.DLL leaves
  // C:\DB\.
  char* cut = std::strrchr(module, '\\');
  if (!cut) cut = std::strrchr(module, ':');
  if (cut)
    cut[1] = 0;
  else
    module[0] = 0;
  g_programDir = module;
  SavedDirectory saved;
  // Entering and leaving at once only proves that the directory can be reached, before anything
  // relies on it.
  if (EnterDirectory(g_programDir.c_str(), &saved) != 0) return DB_DOS;
  LeaveDirectory(saved);
  return 0;
}

int16_t DriverScan() {

  ScanState s;
  s.cache = ReadDriverCache(g_programDir.c_str());
  s.odbcSetting = GetCfgInt(39003, 39000, 0);
  uint8_t find[DOS_FIND_RECORD];
  const std::string pattern = g_programDir + "db*.dll";
  for (uint16_t rc = DosFindFirst(pattern.c_str(), 0x27, find); rc == 0; rc = DosFindNext(find)) {
    // Registering may search the directory itself: go on from a copy of the find record.
    uint8_t current[DOS_FIND_RECORD];
    std::memcpy(current, find, sizeof current);
    int16_t r = HandleFile(s, current, true);
    if (r != 0) return r;
  }
  uint8_t odbcIni[DOS_FIND_RECORD];
  // The ODBC library waits until the other files are done, as its cached types hold only while
  // odbcinst.ini is unchanged. Without odbc.ini it is not registered at all.
  if (s.odbcPending && StampWindowsFile("odbc.ini", odbcIni) == 0) {
    uint8_t inst[DOS_FIND_RECORD];
    if (s.cache.count == 0 ||
        (StampWindowsFile("odbcinst.ini", inst) == 0 && CompareFindStamps(inst, s.cache.odbcInstIni) != 0))
      s.forced = true;
    s.odbcPending = false;
    const std::string odbc = g_programDir + "dbxodbc.dll";
    if (DosFindFirst(odbc.c_str(), 0x27, find) == 0) {
      int16_t r = HandleFile(s, find, false);
      if (r != 0) return r;
    }
  }
  // The first four types are not from driver libraries. The setting is stored before the cache is
  // written, so that the next scan can compare it.
  for (size_t i = 4; i < Registry().size(); ++i)
    if (Registry()[i].TypeId() == 8) Registry()[i].SetWord(CR_OPTION, s.odbcSetting);
  // A count mismatch means that cached types went unused: with 6 cached and 4 taken, a library was
  // removed or replaced.
  bool rewrite = s.changed || s.cache.count != s.takenFromCache;
  if (rewrite && s.odbcFound) {
    bool server = false;
    for (size_t i = 4; i < Registry().size(); ++i)
      server = server || Registry()[i].TypeId() == 200 || Registry()[i].TypeId() == 201;
    // The korvane.ini setting that stops the rewrite is read only in this one case.
    if (!server) {
      char value[80] = {};
      GetCfgString(9600, 9601, "", value, sizeof value);
      if (value[0]) rewrite = false;
    }
  }
  if (rewrite) WriteDriverCache(g_programDir.c_str());
  return 0;
}

// Loads the library behind a type and binds its entries for all types of that library. Any failure
// after loading frees the library again.
int16_t DriverLoad(uint16_t type) {
  auto& reg = Registry();
  if (type >= reg.size()) return DB_NO_ENTRY;
  if (reg[type].ShortName()[0] == 0) {
    uint16_t owner = static_cast<uint16_t>(reg[type].Word(CR_MODULE));
    // The owner must be another record with a name of its own, so the redirection ends after one
    // step.
    if (owner >= reg.size() || owner == type || reg[owner].ShortName()[0] == 0) return DB_DRIVER_UNUSABLE;
    return LoadTypeDriver(owner);
  }
  CategoryRecord& r = reg[type];
  SavedDirectory saved;
  if (EnterDirectory(g_programDir.c_str(), &saved) != 0) return DB_DOS;
  // The library is loaded by its full path in the program directory, never searched for.
  const std::string path = g_programDir + r.ShortName();
  HINSTANCE lib = LoadLibrary(path.c_str());
  LeaveDirectory(saved);
  // LoadLibrary reports failure as a value below 32, not only as null; 0 stands for lack of
  // memory.
  if (reinterpret_cast<uintptr_t>(lib) < 32) {
    r.SetWord(CR_MODULE, 0);
    return lib == nullptr ? DB_NO_MEMORY : DB_DRIVER_UNUSABLE;
  }
  r.library = lib;
  r.SetWord(CR_MODULE, MODULE_LOADED);
  auto info = reinterpret_cast<DbInfoProc>(GetProcAddress(lib, "DBInfo"));
  int16_t rc = DB_DRIVER_UNUSABLE;
  uint16_t number = 0;
  if (info) {
    HWND mainWindow = nullptr, ownerWindow = nullptr;
    uint16_t n = 0;
    info(nullptr, LayerInstance(), &mainWindow, &ownerWindow, 1, &n);
    rc = AllocEntryTable(&number);
  }
  if (rc == 0) {
    BindDriverEntries(type, number);
    DriverEntryTable* t = EntryTable(static_cast<int16_t>(number));
    // The marker is set before InitDB runs and taken back if that fails, so a failed library does
    // not keep the table.
    t->slot[SLOT_IN_USE] = reinterpret_cast<FARPROC>(&DriverServices);
    if (FARPROC init = t->slot[SLOT_InitDB])
      rc = reinterpret_cast<DbInitProc>(init)(reinterpret_cast<FARPROC>(&DriverServices));
    if (rc != 0) t->slot[SLOT_IN_USE] = nullptr;
  }
  if (rc != 0) {
    FreeLibrary(lib);
    r.library = nullptr;
    r.SetWord(CR_MODULE, 0);
    return rc;
  }
  // The nameless records up to the next named one share the table: loading type 4 with 5 and 6
  // nameless sets 4 to 6 and stops at 7.
  for (size_t i = type; i < reg.size(); ++i) {
    if (i != type && reg[i].ShortName()[0] != 0) break;
    reg[i].SetEntryIndex(static_cast<int16_t>(number));
    reg[i].SetWord(CR_USE_COUNT, 0);
    SetEntryCapabilities(&reg[i], number);
  }
  return 0;
}

void DriversExit() {
  auto& reg = Registry();
  for (size_t i = 4; i < reg.size(); ++i) {
    CategoryRecord& r = reg[i];
    // Only the named record holds the library handle, so each library is ended once, however many
    // types it has.
    if (r.ShortName()[0] == 0 || !r.library || r.Word(CR_ORIGIN) != 1) continue;
    EndLibrary(r);
  }
}
