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

// The DOS form of a Linux path: slashes become backslashes.
std::string WinDosPath(const std::string& hostPath);
