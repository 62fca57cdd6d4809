// The resources of the foreign table types, which the layer finds in its host's module
// (the instance given to DbLayerInit): the character tables of worksheet files and the
// two questions that opening a spreadsheet asks. A host lists them in its resource table
// with BRISLE_FOREIGN_RESOURCES.
//
//   RCDATA 26988  256 bytes: an ANSI byte to the wk1 character set (labels written to .WK1)
//   RCDATA 26989  256 bytes: a wk1 byte to ANSI (files of version 0x0406)
//   RCDATA 26990  the group tables of three-dimensional worksheet files: a head of 32
//                 little-endian words, one per character group, each the offset of the
//                 group's 256-byte table after the 64-byte head (0xFFFF: no table); then
//                 the tables. Groups 0 and 1 share one table; the others have none.
//   RCDATA 26998  the 60 bytes that end a created Excel worksheet (excel.h): WINDOW2, GUTS,
//                 the print settings, EOF
//   RCDATA 26999  the 1177 bytes that begin it: a BIFF4 worksheet's BOF, calculation and
//                 page settings, code page 1252, fonts, the built-in formats and a date
//                 format, XF records (0 to 14 styles; 15 general, 19 date, 20 time cells),
//                 the Normal style, column widths and DIMENSIONS (offset 1163, patched)
//   DIALOG 26394  "does the first row hold the field names": check box 100, OK, Cancel
//   DIALOG 26395  the same with list box 101 of the sheets and named ranges of a file
//
// The wk1 character set is taken as code page 850, as the worksheet readers of other
// programs read it; characters that a set lacks become the nearest letter or '?'.
#pragma once

#include <cstdint>

#include "win/module.h"
#include "win/user.h"

// A 256-byte character table: bytes below 0x80 stay, the upper half is given.
struct CharTable {
  explicit CharTable(const uint8_t* high);
  uint8_t bytes[256];
};
struct GroupTables {
  GroupTables();
  uint8_t bytes[64 + 256];
};
// The head and trailer of a created Excel worksheet, built record by record.
struct ExcelHead {
  ExcelHead();
  uint8_t bytes[1177];
};
struct ExcelTrailer {
  ExcelTrailer();
  uint8_t bytes[60];
};
extern const CharTable kWk1FromAnsi;
extern const CharTable kAnsiFromWk1;
extern const GroupTables kWorksheetGroups;
extern const ExcelHead kExcelHead;
extern const ExcelTrailer kExcelTrailer;
extern const WinDialogTemplate kNamesRowDialog;
extern const WinDialogTemplate kSheetChoiceDialog;

// The ids of the foreign types' resources and of the controls of their dialogs.
enum : uint16_t {
  IDR_WK1_FROM_ANSI = 26988,
  IDR_ANSI_FROM_WK1 = 26989,
  IDR_WORKSHEET_GROUPS = 26990,
  IDR_EXCEL_TRAILER = 26998,
  IDR_EXCEL_HEAD = 26999,
  IDD_NAMES_ROW = 26394,
  IDD_SHEET_CHOICE = 26395,
  IDC_NAMES_ROW = 100,
  IDC_SHEET_LIST = 101,
};

#define BRISLE_FOREIGN_RESOURCES                                                        \
  {RT_RCDATA, MAKEINTRESOURCE(IDR_WK1_FROM_ANSI), kWk1FromAnsi.bytes, 256},             \
  {RT_RCDATA, MAKEINTRESOURCE(IDR_ANSI_FROM_WK1), kAnsiFromWk1.bytes, 256},             \
  {RT_RCDATA, MAKEINTRESOURCE(IDR_WORKSHEET_GROUPS), kWorksheetGroups.bytes, 64 + 256},  \
  {RT_DIALOG, MAKEINTRESOURCE(IDD_NAMES_ROW), &kNamesRowDialog, sizeof kNamesRowDialog}, \
  {RT_DIALOG, MAKEINTRESOURCE(IDD_SHEET_CHOICE), &kSheetChoiceDialog, sizeof kSheetChoiceDialog}, \
  {RT_RCDATA, MAKEINTRESOURCE(IDR_EXCEL_TRAILER), kExcelTrailer.bytes, sizeof kExcelTrailer.bytes}, \
  {RT_RCDATA, MAKEINTRESOURCE(IDR_EXCEL_HEAD), kExcelHead.bytes, sizeof kExcelHead.bytes}
