// What the parts of the DOS services share: the last error, the errno mapping, the path
// conversion and the DOS time packing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

// Remembers code as the thread's last extended error and returns it (0 is returned
// without touching the last error).
uint16_t DosFail(uint16_t code);

// The DOS code for a failed system call's errno. A missing file whose directory is missing
// too is 3 rather than 2; hostPath names the file for that test (may be empty).
uint16_t DosCodeForErrno(int err, const std::string& hostPath = std::string());
// DosFail(DosCodeForErrno(errno, hostPath)).
uint16_t DosFailErrno(const std::string& hostPath = std::string());

// The Linux path of a DOS path in OEM text (virtual current directory applied).
std::string DosHostPath(const char* path);
// The directory part of a DOS path ("C:\A\B.DBF" -> "C:\A\", "C:X" -> "C:", "X" -> "") and
// its last component.
void DosSplitPath(const std::string& path, std::string* dir, std::string* name);
// A name as Linux holds it (UTF-8) in OEM text, or false when it has no exact OEM form
// (the name could not be reached again through a DOS path).
bool DosOemName(const std::string& hostName, std::string* oem);
// OEM text to ANSI text.
std::string DosOemToAnsi(const std::string& oem);

// DOS packed local time and date of a moment, clamped to 1980..2107.
void DosPackTime(time_t when, uint16_t* time, uint16_t* date);
// The moment of a packed local time and date; false when mktime refuses it.
bool DosUnpackTime(uint16_t time, uint16_t date, time_t* when);

// Before a rename, deletion or creation at hostPath: when the write journal covers the
// file's directory, what it holds is made lasting in the files first.
void DosJournalBeforeChange(const std::string& hostPath);

// Counts a file-changing call for the crash hook (Int21ArmCrash) before the call acts; ends
// the process when the armed count is reached.
void DosCountChange();
