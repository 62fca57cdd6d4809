// Resource ids of the program: strings, menus, accelerators and dialog templates
// (compiled in by resources.cpp).
#pragma once

enum : unsigned {
  IDR_MAINFRAME = 2,            // main menu, accelerators, title "Brisle View"
  IDR_MAPTYPE = 3,              // map menu, template string
  IDR_TEST = 283,               // the "Test" menu of the developers
  IDS_NOT_SUPPORTED = 752,
  IDS_ARCHIVE_EXCEPTION = 753,
  IDS_RESOURCE_EXCEPTION = 755,
  IDS_INTERNAL_ERROR = 756,
  IDS_DATABASE_CLOSED = 761,
  IDS_NO_DATABASE_PATH = 765,
  IDS_FILE_CAUSE_BASE = 1120,   // 1120 + cause of a file exception, causes 0..14
  IDS_MEMORY_EXCEPTION = 61706,
  IDD_SYSTEM_OPTIONS = 116,
};

struct WinModuleDescriptor;
// The program's module: register it with WinSetProgramModule before anything loads a
// resource.
const WinModuleDescriptor* TalwiewModule();
