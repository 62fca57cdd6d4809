// TALWIEWM.CFG: the main window's placement and every open map, in the database directory.
//
// The file is an archive of the class library (byte conventions in
// platform/afx/src/archive.cpp; classes and objects share one index counter from 1
// across the whole file), little-endian, with no header of its own:
//
//   offset  size  field
//   0       1     BYTE version, 3
//   1       20    the main window's placement record
//   21      2     WORD number of maps N
//   23      ...   N map records, in the order of the map template's documents
//
// Placement record (20 bytes): DWORD show command | WORD x, y of the minimised position |
// WORD x, y of the maximised position | WORD left, top, right, bottom of the normal
// position (16-bit signed window coordinates).
//
// Map record: the document's part (vdoc.h: objects, properties, title, extent, group
// counter), then its first view's record (vview.h: the frame's placement and active
// byte, zoom, scroll position).
//
// Reading is in two stages: the version and the main window's placement before the main
// window is shown (LoadConfig), the maps after the splash (LoadMapList); the open file is
// held between them. A damaged map is discarded whole and reading stops there; the maps
// read before it stay. A file that could not be read (other than a missing one) is copied
// to TALWIEWM.BAK before it is first written over (an existing copy is never replaced).
//
// Writing (SaveConfig) goes to TALWIEWM.TMP in the same directory, which is flushed to
// the disk and then put in place of TALWIEWM.CFG in one step: a failed save leaves the
// previous file as it was, and says so.
#pragma once

#include <memory>

#include "afxwin.h"

class CMonitorApp;
class CVoskDoc;
class CViewProperties;

// The map template: the class library's template for the maps (document CVoskDoc,
// frame CMDIHelpWnd, view CVoskView), whose Serialize reads and writes the list of maps.
class CMapDocTemplate : public CMultiDocTemplate {
  DECLARE_DYNAMIC(CMapDocTemplate)
 public:
  CMapDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                  CRuntimeClass* pViewClass);
  // Storing: WORD count and each map's record. Loading: each map with its frame; the
  // application's m_mapsRead counts the maps read whole. A map that fails is destroyed
  // and the exception passes on.
  void Serialize(CArchive& ar) override;
};

// The open file between the two reading stages.
struct ConfigFile {
  CFile m_file;
  std::unique_ptr<CArchive> m_pArchive;
  CString m_path;
  ~ConfigFile();
};

// Writes the whole file (see above); TRUE when it is in place. Failures are reported and
// leave the maps marked modified, so that the next save tries again.
BOOL SaveConfig(CMonitorApp* app);
// Stage 1: opens the file, checks the version and places pMainWnd. Null when there is no
// file (no message), or it could not be read (reported).
ConfigFile* LoadConfig(CMonitorApp* app, CWnd* pMainWnd);
// Stage 2: reads the maps, closes the file and frees the holder. TRUE when at least one
// map was read. A damaged map is reported.
BOOL LoadMapList(ConfigFile* holder, CMonitorApp* app);

// The placement record of a window: written from GetWindowPlacement (a failure throws the
// archive's generic exception), read and applied with SetWindowPlacement.
void SerializeWindowPlacement(CArchive& ar, CWnd* pWnd);
void WriteWindowPlacement(CArchive& ar, const WINDOWPLACEMENT& wp);
WINDOWPLACEMENT ReadWindowPlacement(CArchive& ar);

// A new map with its frame and view, shown; null when it could not be made (reported).
CVoskDoc* CreateMapFrame(CDocTemplate* pTemplate, const CViewProperties* properties);
// The initial update of a frame made while reading: its view reads its record from the
// document's load archive. A record that could not be read is thrown here.
void RestoreMapFrame(CFrameWnd* pFrame, CVoskDoc* pDoc, BOOL bMakeVisible, CDocTemplate* pTemplate);
void SetAllModified(BOOL modified, CDocTemplate* pTemplate);
BOOL AnyMapModified(CDocTemplate* pTemplate);
// Flashes the window of every alerted map; TRUE when there was one.
BOOL FlashAlertedMaps(CDocTemplate* pTemplate);
// The first open map named name (exact case), or null.
CVoskDoc* FindMapByName(CDocTemplate* pTemplate, LPCSTR name);

// File names in the database directory.
inline constexpr char kMapFileName[] = "TALWIEWM.CFG";
inline constexpr char kMapTempName[] = "TALWIEWM.TMP";
inline constexpr char kMapBackupName[] = "TALWIEWM.BAK";
inline constexpr BYTE kMapFileVersion = 3;
