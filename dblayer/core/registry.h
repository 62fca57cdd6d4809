// The table-type registry and the driver entry tables.
//
// CategoryRecord is the 534-byte record of one table type. Its bytes are the interface
// with driver libraries (DBInfo fills them) and the image stored in the driver cache, so
// they are kept as an exact little-endian image:
//
//   offset size  field
//      0   112   eight field-type property blocks (types 0..7), seven 16-bit words each
//    112     4   type id (1 dBASE III+, 7 dBASE IV, 9 FoxPro, 10 Query, 4, 13, 5, 6 foreign)
//    116     2   module word (0 not loaded; -1 foreign / built-in in use; for further types
//                of a library the registry index of its first type; >= 32 loaded library)
//    118     2   entry-table index (-1 not loaded, -2 built-in engine, else table number)
//    120     2   use count
//    122   112   property words (128: 32 for dBASE III+/IV, 0 FoxPro)
//    214    20   property words (216: origin 1 built-in/driver library, 2 foreign type)
//    234     2   option word (type id 8: setting 39000)
//    236    21   zero for the built-in types
//    257    13   short name ("dbase3", ...; a driver library's file name; empty for its
//                further types)
//    270    64   display name
//    334     4   extension list pointer (always zero in the image; see `extension`)
//    338     4   inline extension text ("dbf")
//    342     2   property word (255 built-in, -1 text types)
//    344     4   cleared for the foreign types
//    348    80   description
//    428     4   index file extension ("ndx", "mdx", "idx")
//    432    64   second text
//    496     4   third text pointer (zero in the image; see `thirdText`)
//    500     8   driver library version, most then least significant 32 bits
//    508     8   driver library file time, date (DOS format) and size
//    516     4   driver text pointer (zero in the image; see `driverText`)
//    520    12   entry map: slot n is bit 0x80 >> (n % 8) of byte n / 8
//    532     2   unused
//
// The image never holds a pointer or a handle: the three pointer fields stay zero and the
// native pointers live beside the image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dblayer.h"
#include "slots.h"
#include "le.h"

enum : uint16_t {
  CR_SIZE = 534,
  CR_TYPE_ID = 112,
  CR_MODULE = 116,
  CR_ENTRY_INDEX = 118,
  CR_USE_COUNT = 120,
  CR_ORIGIN = 216,
  CR_OPTION = 234,
  CR_SHORT_NAME = 257,
  CR_SHORT_NAME_LEN = 13,
  CR_DISPLAY_NAME = 270,
  CR_DISPLAY_NAME_LEN = 64,
  CR_EXT_PTR = 334,
  CR_EXT_INLINE = 338,
  CR_DESCRIPTION = 348,
  CR_DESCRIPTION_LEN = 80,
  CR_INDEX_EXT = 428,
  CR_SECOND_TEXT = 432,
  CR_SECOND_TEXT_LEN = 64,
  CR_THIRD_PTR = 496,
  CR_VERSION_MS = 500,
  CR_VERSION_LS = 504,
  CR_FILE_TIME = 508,
  CR_FILE_DATE = 510,
  CR_FILE_SIZE = 512,
  CR_DRIVER_TEXT_PTR = 516,
  CR_ENTRY_MAP = 520,
};

enum : int16_t { ENTRY_NOT_LOADED = -1, ENTRY_BUILTIN = -2 };
enum : uint16_t { MODULE_LOADED = 32 };  // module word of a loaded library's first type

struct CategoryRecord {
  uint8_t image[CR_SIZE];      // the exact image; pointer and handle fields zero
  char* extension = nullptr;   // an allocated extension list, or null: the inline text at 338
  char* thirdText = nullptr;   // allocated 180-byte text of the built-in dBASE types
  char* driverText = nullptr;  // allocated text supplied by a driver library, or null
  HINSTANCE library = nullptr; // the loaded driver library (first type of a library only)

  uint32_t TypeId() const { return LeGet32(image + CR_TYPE_ID); }
  void SetTypeId(uint32_t id) { LePut32(image + CR_TYPE_ID, id); }
  int16_t Word(uint16_t off) const { return static_cast<int16_t>(LeGet16(image + off)); }
  void SetWord(uint16_t off, int16_t v) { LePut16(image + off, static_cast<uint16_t>(v)); }
  int16_t EntryIndex() const { return Word(CR_ENTRY_INDEX); }
  void SetEntryIndex(int16_t v) { SetWord(CR_ENTRY_INDEX, v); }
  char* ShortName() { return reinterpret_cast<char*>(image + CR_SHORT_NAME); }
  const char* ShortName() const { return reinterpret_cast<const char*>(image + CR_SHORT_NAME); }
  const char* Extension() const {
    return extension ? extension : reinterpret_cast<const char*>(image + CR_EXT_INLINE);
  }
  // Copies text into the image field at off, cut to size - 1 characters and terminated.
  void SetText(uint16_t off, uint16_t size, const char* text);
};

// The registry: the records (index = type index of the public interface).
std::vector<CategoryRecord>& Registry();
uint16_t RegistryCount();

// A driver entry table: 93 function pointers in slot order.
struct DriverEntryTable {
  FARPROC slot[DRIVER_SLOT_COUNT];
};
// The entry table of a number, or nullptr when there is none.
DriverEntryTable* EntryTable(int16_t number);

int16_t RegisterBuiltinTypes();
int16_t RegisterFileTypes();
int16_t AllocEntryTable(uint16_t* number);
void BindDriverEntries(uint16_t type, uint16_t number);
void SetEntryCapabilities(CategoryRecord* record, uint16_t number);
int TestCapabilityBit(const uint8_t* map, uint16_t slot);
int16_t DriverServices(HINSTANCE instance, FARPROC* table);
// Frees every record's texts and the entry tables and empties the registry.
void RegistryFree();

// The built-in type initialisers (engine) and the foreign ones (foreign types).
int16_t InitDbase3Type(CategoryRecord* record);
int16_t InitDbase4Type(CategoryRecord* record);
int16_t InitFoxproType(CategoryRecord* record);

// The expression library's environment of the layer (null before DbLayerInit).
struct ExprEnv;
ExprEnv* LayerExprEnv();

// The owner instance given to DbLayerInit, used for LoadString and written into handles.
HINSTANCE LayerInstance();
// Loads a type's driver on first use (built-in types are only marked built-in).
int16_t LoadTypeDriver(uint16_t type);

// Driver libraries (drivers.cpp): the scan of the program directory at start-up, the
// loading of a driver type's library, and the end of every loaded library.
int16_t DriverScan();
// Takes the program directory from the program's file name; -5 when it cannot be entered.
int16_t FindProgramDirectory();
const std::string& ProgramDirectory();
// Changes the current drive and directory of the DOS services to path and back.
struct SavedDirectory {
  int16_t drive;        // the drive to go back to, -1 none
  char directory[145];  // the directory to go back to
};
int16_t EnterDirectory(const char* path, SavedDirectory* saved);
int16_t LeaveDirectory(const SavedDirectory& saved);
int16_t DriverLoad(uint16_t type);
void DriversExit();
