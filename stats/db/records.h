// Every record class of the statistics tables.
#pragma once

#include "stats/db/conntable.h"
#include "stats/db/kyvtable.h"
#include "stats/db/objtables.h"
#include "stats/db/queuepo.h"
#include "stats/db/statustable.h"
