// The one place where a DOS-style path of the system becomes a Linux path.
//
// The system builds paths as the original did ("dir" + "\" + "STATUS.LOG"). WinHostPath
// turns backslashes into slashes, maps a drive letter ("C:") to the directory that the
// environment variable BRISLE_DRIVE_<letter> names (no such variable: the drive is the
// root), and matches each component to an existing directory entry without regard to
// case; components that do not exist keep the case given, so a new file keeps it too.
// The bytes of a name are kept as they are: text of the system that is not ASCII goes
// through WinAnsiToUtf8 (win/text.h) before it becomes part of a path.
#pragma once

#include <string>

// The Linux path for a DOS-style (or already Linux-style) path. Relative paths stay
// relative. Never fails; the result may name a file that does not exist.
std::string WinHostPath(const char* dosPath);

// The Linux path of the entry name (one component, no separators) in the Linux directory
// hostDir (empty: the current directory, and the result stays relative), matched as
// WinHostPath matches a component: for callers that keep a directory they have already
// matched and name many files in it. WinHostPath(dir + "\\" + name) gives the same path
// while dir still matches as it did.
std::string WinHostPathIn(const std::string& hostDir, const char* name);

// The DOS form of a Linux path: slashes become backslashes.
std::string WinDosPath(const std::string& hostPath);
