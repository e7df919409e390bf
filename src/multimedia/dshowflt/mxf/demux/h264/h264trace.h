// The diagnostic traces of the H.264 parameter-set library ("H264StaticLib").
// Every trace of the library goes to TracePrintf, whose output is off as built.
#pragma once

#include "trace.h"

// Formats into a 1024-byte text and traces it as "---------------------- <text>\n"; a null
// format traces "szFormat is NULL!!!\n". Level is kept for the callers' sake and not used.
void ReportH264Error(int Level, const char *Format, ...) QM_TRACE_PRINTF_FORMAT(2, 3);

// "Could not allocate memory: <What>".
void ReportAllocationFailure(const char *What);
