// The clipboard: formats with global-memory blocks (or bitmaps for CF_BITMAP), owned by
// the clipboard from SetClipboardData until it is emptied; registered format names.
#include <map>

#include "user/internal.h"

namespace {

struct Clipboard {
  bool open = false;
  HWND openedBy = nullptr;
  HWND owner = nullptr;
  std::vector<std::pair<UINT, HANDLE>> formats;  // in the order they were set
  std::vector<std::string> names;                 // format 0xC000 + i
  // At program end the memory blocks still on the clipboard are freed.
  ~Clipboard() {
    for (auto& f : formats)
      if (f.first != CF_BITMAP && f.first != CF_PALETTE && f.second) GlobalFree(f.second);
  }
};

Clipboard& C() {
  // The global heap is made first so that it is still there when the clipboard goes.
  static const UINT heapFirst = GlobalFlags(nullptr);
  static Clipboard c;
  (void)heapFirst;
  return c;
}

void Free(UINT format, HANDLE h) {
  if (!h) return;
  if (format == CF_BITMAP || format == CF_PALETTE) DeleteObject(reinterpret_cast<HGDIOBJ>(h));
  else GlobalFree(h);
}

}  // namespace

UINT RegisterClipboardFormat(LPCSTR name) {
  if (!name || !*name) return 0;
  auto& names = C().names;
  for (size_t i = 0; i < names.size(); ++i)
    if (user::SameText(names[i], name)) return static_cast<UINT>(0xC000 + i);
  if (names.size() >= 0x4000) return 0;
  names.push_back(name);
  return static_cast<UINT>(0xC000 + names.size() - 1);
}

int GetClipboardFormatName(UINT format, LPSTR buf, int size) {
  auto& names = C().names;
  if (format < 0xC000 || format - 0xC000 >= names.size() || !buf || size <= 0) return 0;
  const std::string& n = names[format - 0xC000];
  int len = std::min<int>(size - 1, static_cast<int>(n.size()));
  n.copy(buf, len);
  buf[len] = 0;
  return len;
}

BOOL OpenClipboard(HWND owner) {
  Clipboard& c = C();
  if (c.open) return FALSE;
  c.open = true;
  c.openedBy = owner;
  return TRUE;
}

BOOL CloseClipboard() {
  Clipboard& c = C();
  if (!c.open) return FALSE;
  c.open = false;
  return TRUE;
}

BOOL EmptyClipboard() {
  Clipboard& c = C();
  if (!c.open) return FALSE;
  if (c.owner && c.owner != c.openedBy && IsWindow(c.owner)) SendMessage(c.owner, WM_DESTROYCLIPBOARD, 0, 0);
  for (auto& f : c.formats) Free(f.first, f.second);
  c.formats.clear();
  c.owner = c.openedBy;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  Clipboard& c = C();
  if (!c.open || !format) return nullptr;
  for (auto& f : c.formats)
    if (f.first == format) {
      if (f.second != data) Free(format, f.second);
      f.second = data;
      return data;
    }
  c.formats.emplace_back(format, data);
  return data;
}

HANDLE GetClipboardData(UINT format) {
  Clipboard& c = C();
  if (!c.open) return nullptr;
  for (auto& f : c.formats)
    if (f.first == format) return f.second;
  return nullptr;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  for (auto& f : C().formats)
    if (f.first == format) return TRUE;
  return FALSE;
}

int CountClipboardFormats() { return static_cast<int>(C().formats.size()); }

UINT EnumClipboardFormats(UINT format) {
  Clipboard& c = C();
  if (!c.open) return 0;
  if (format == 0) return c.formats.empty() ? 0 : c.formats.front().first;
  for (size_t i = 0; i + 1 < c.formats.size(); ++i)
    if (c.formats[i].first == format) return c.formats[i + 1].first;
  return 0;
}

HWND GetClipboardOwner() { return C().owner && IsWindow(C().owner) ? C().owner : nullptr; }
