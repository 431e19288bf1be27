#include "dedupe/read_stats.h"

TReadStats DedupeReadStats;
