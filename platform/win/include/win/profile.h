// Profile (INI) files and the Windows directory.
//
// An INI file is lines of text: "[section]" heads, "key=value" entries, and anything else
// (blank lines, ";" comments), which is kept as it stands. Reading follows these rules:
//   - section and key names compare without regard to case (1252 case folding), after
//     trimming blanks and tabs around them;
//   - the first section of a name counts, and in it the first entry of a key;
//   - a value is the text after the first "=", trimmed of blanks and tabs at both ends;
//   - a file that does not exist, or a missing section or key, reads as the default.
//
// The Windows directory (WIN.INI, SYSTEM.INI, TALWIEW.INI, korvane.ini, odbc.ini) is the
// directory that $BRISLE_WINDIR names, by default ~/.config/brisle; the first write creates
// it with mode 0700. A file name without a directory means a file there; one with a
// directory goes through WinHostPath.
//
// Writing replaces the whole file at once: the new text goes into a temporary file in the
// same directory, is flushed to disk and renamed over the old file, so a reader never sees
// half a file. The file keeps its permission bits; a new file is made readable by its owner
// only (0600). Lines the write does not touch keep their bytes and line ends.
#pragma once

#include <string>

#include "win/types.h"

// Copies the value of key in section into buf (at most size-1 characters and a NUL) and
// returns the number of characters copied. Without the key (or the file) copies def (null:
// ""). With key null, copies the names of all keys of the section, with section null the
// names of all sections: each name ends with a NUL and the list with a second one; the
// result counts the characters without the final NUL, and is size-2 when the list was cut.
int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, int size, LPCSTR file);

// The leading decimal number of the value (an optional sign, then digits; "12ab" is 12, a
// value without digits 0); def when the key is missing or its value is empty.
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int def, LPCSTR file);

// Sets key in section to value, adding the section (at the end of the file) and the key (at
// the end of the section) when they are missing. A null value deletes the key, a null key
// deletes the section with all its entries; every occurrence goes, so that no later one
// comes to light. Returns FALSE when the file could not be written (or section is null).
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);

// The number of profile files this process has rewritten so far: a caller that keeps a
// setting it read can tell whether it may have changed here since.
unsigned WinProfileWrites();

// The same on WIN.INI.
int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, int size);
UINT GetProfileInt(LPCSTR section, LPCSTR key, int def);
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value);

// The Windows directory in DOS form ("\home\me\.config\brisle"), and its SYSTEM
// subdirectory. Copy at most size-1 characters and a NUL; return the length of the whole
// path, which is size or more when buf was too small, and 0 when there is no directory.
UINT GetWindowsDirectory(LPSTR buf, UINT size);
UINT GetSystemDirectory(LPSTR buf, UINT size);

// The Linux path of the Windows directory, and of a profile file as the functions above
// find it (a bare name lives in the Windows directory).
const char* WinWindowsDirectory();
std::string WinProfilePath(LPCSTR file);
