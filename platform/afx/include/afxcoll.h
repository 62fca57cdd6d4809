// The collections of the class library: lists and arrays.
#pragma once

#include "afx.h"
#include "afx/array.h"
#include "afx/list.h"
