// What the maps use of the statistics database: whether it is open, the object cache
// (Manage Map lists it, the add-to-map action looks objects up) and the connection
// cache (a node added to a map is connected to the nodes it has connections with).
//
// The program's source reaches the application's statistics database; tests install a
// double with SetMapDatabase. Entries belong to the caches and are only read.
#pragma once

#include "monitor/netobj/xobject.h"

class CMapDatabase {
 public:
  virtual ~CMapDatabase() = default;
  // TRUE when the statistics database is open or could be reopened (with bShowMsg a
  // failure has been shown).
  virtual BOOL EnsureOpen(BOOL bShowMsg);
  // The connection entry of the pair (either order), or null.
  virtual const ConnectionCacheEntry* FindConnection(DWORD id1, DWORD id2);
  // The object cache in its order.
  virtual int GetObjectCount();
  virtual const ObjectCacheEntry* GetObjectAt(int index);
  // The entry of that name (compared upper-cased) / id, or null.
  virtual const ObjectCacheEntry* FindObjectByName(LPCSTR name);
  virtual const ObjectCacheEntry* FindObjectById(DWORD id);
};

// The source in use: the program's own unless a test installed another.
CMapDatabase* GetMapDatabase();
// Installs source (not owned); nullptr restores the program's own.
void SetMapDatabase(CMapDatabase* source);
