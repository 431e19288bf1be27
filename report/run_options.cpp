/*
 * Defines the shared options, which start with the struct's defaults.
 */
#include "report/run_options.h"

TRunOptions RunOptions;
