// The diagnostic traces of the H.264 parameter-set library ("H264StaticLib").
#pragma once

#if defined(__GNUC__)
#define QM_H264_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define QM_H264_PRINTF(f, a)
#endif

// Every trace of the library passes here, printf-style.
void H264Trace(const char *Format, ...) QM_H264_PRINTF(1, 2);

// Formats into a 1024-byte text and traces it as "---------------------- <text>\n"; a null
// format traces "szFormat is NULL!!!\n". Level is kept for the callers' sake and not used.
void ReportH264Error(int Level, const char *Format, ...) QM_H264_PRINTF(2, 3);

// "Could not allocate memory: <What>".
void ReportAllocationFailure(const char *What);
