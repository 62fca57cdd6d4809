// The core of the class library: objects with runtime classes, exceptions, strings,
// times, files and archives.
#pragma once

#include "windows.h"

#include "afx/archive.h"
#include "afx/exception.h"
#include "afx/file.h"
#include "afx/object.h"
#include "afx/string.h"
#include "afx/time.h"
#include "afxtypes.h"
