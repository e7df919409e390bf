// DirectShow media-type records and their format blocks: the real headers in the windows build,
// the same names and layouts natively. Both builds check the layouts the format blocks are read
// and written with.
#pragma once

#include "qmcom.h"

#include <cstddef>

#ifdef _WIN32

#include <mmreg.h>
#include <amvideo.h>
#include <dvdmedia.h>

#else

// BOOL is also declared in qmmemory.h and WORD in qmoleaut.h. C++ accepts the repeats only while
// they name the same type, so change them together.
typedef int BOOL;
typedef uint16_t WORD;
// Counted in units of 100 nanoseconds: 400000 is 40 ms, one frame at 25 frames a second.
typedef LONGLONG REFERENCE_TIME;

// The format block lies outside the record: pbFormat points to cbFormat bytes, and formattype
// tells which of the structures below they hold. Check both before casting.
struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IUnknown *pUnk;
  ULONG cbFormat;
  BYTE *pbFormat;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

// The wave formats are byte-packed in the platform's headers.
#pragma pack(push, 1)
struct WAVEFORMATEX {
  // The fields add up to 18 bytes; without the packing the DWORDs' alignment would pad the
  // structure to 20 and shift what follows it in MPEG1WAVEFORMAT.
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  // Counts the extra format bytes after this structure, not the 18 bytes of the structure itself.
  WORD cbSize;
};

struct MPEG1WAVEFORMAT {
  WAVEFORMATEX wfx;
  WORD fwHeadLayer;
  DWORD dwHeadBitrate;
  WORD fwHeadMode;
  WORD fwHeadModeExt;
  WORD wHeadEmphasis;
  WORD fwHeadFlags;
  DWORD dwPTSLow;
  DWORD dwPTSHigh;
};
#pragma pack(pop)

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  // For uncompressed RGB a positive height means rows stored bottom-up, a negative one top-down,
  // so take the absolute value for sizes.
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
};

// Matches VIDEOINFOHEADER up to AvgTimePerFrame, then puts 24 more bytes before bmiHeader, which
// moves from 48 to 72. Code must know the format type before it reads the bitmap header.
struct VIDEOINFOHEADER2 {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  DWORD dwInterlaceFlags;
  DWORD dwCopyProtectFlags;
  DWORD dwPictAspectRatioX;
  DWORD dwPictAspectRatioY;
  // Both names read the same 4 bytes, so the union adds nothing to the layout.
  union {
    DWORD dwControlFlags;
    DWORD dwReserved1;
  };
  DWORD dwReserved2;
  BITMAPINFOHEADER bmiHeader;
};

struct MPEG1VIDEOINFO {
  VIDEOINFOHEADER hdr;
  DWORD dwStartTimeCode;
  DWORD cbSequenceHeader;
  // First byte of a header that runs on for cbSequenceHeader bytes. Size a block from this field's
  // offset, not from sizeof, which includes padding: a 140-byte header needs 96 + 140 = 236 bytes.
  BYTE bSequenceHeader[1];
};

struct MPEG2VIDEOINFO {
  VIDEOINFOHEADER2 hdr;
  DWORD dwStartTimeCode;
  DWORD cbSequenceHeader;
  DWORD dwProfile;
  DWORD dwLevel;
  DWORD dwFlags;
  // Declared as DWORDs, yet cbSequenceHeader still counts bytes; the data starts at 132.
  DWORD dwSequenceHeader[1];
};

struct DVINFO {
  DWORD dwDVAAuxSrc;
  DWORD dwDVAAuxCtl;
  DWORD dwDVAAuxSrc1;
  DWORD dwDVAAuxCtl1;
  DWORD dwDVVAuxSrc;
  DWORD dwDVVAuxCtl;
  DWORD dwDVReserved[2];
};

#endif

// Layouts of the format blocks, the same in both builds (no pointers inside).
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX layout");
static_assert(sizeof(MPEG1WAVEFORMAT) == 40, "MPEG1WAVEFORMAT layout");
static_assert(offsetof(MPEG1WAVEFORMAT, dwHeadBitrate) == 20, "MPEG1WAVEFORMAT layout");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER layout");
static_assert(sizeof(VIDEOINFOHEADER) == 88, "VIDEOINFOHEADER layout");
static_assert(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == 40, "VIDEOINFOHEADER layout");
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48, "VIDEOINFOHEADER layout");
static_assert(sizeof(VIDEOINFOHEADER2) == 112, "VIDEOINFOHEADER2 layout");
static_assert(offsetof(VIDEOINFOHEADER2, AvgTimePerFrame) == 40, "VIDEOINFOHEADER2 layout");
static_assert(offsetof(VIDEOINFOHEADER2, dwControlFlags) == 64, "VIDEOINFOHEADER2 layout");
static_assert(offsetof(VIDEOINFOHEADER2, bmiHeader) == 72, "VIDEOINFOHEADER2 layout");
// The variable-length formats are checked by offset, because their sizeof includes the placeholder
// element and so is not the length of a real block.
static_assert(offsetof(MPEG1VIDEOINFO, cbSequenceHeader) == 92, "MPEG1VIDEOINFO layout");
static_assert(offsetof(MPEG1VIDEOINFO, bSequenceHeader) == 96, "MPEG1VIDEOINFO layout");
static_assert(offsetof(MPEG2VIDEOINFO, cbSequenceHeader) == 116, "MPEG2VIDEOINFO layout");
static_assert(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) == 132, "MPEG2VIDEOINFO layout");
static_assert(sizeof(DVINFO) == 32, "DVINFO layout");
// The media-type record holds two pointers; on the 32-bit target it is 72 bytes.
static_assert(offsetof(AM_MEDIA_TYPE, formattype) == 44, "AM_MEDIA_TYPE layout");
// With 8-byte pointers pUnk is aligned to 64 and the record grows to 88 bytes, so these two checks
// bind only where pointers have 4 bytes.
static_assert(sizeof(void *) != 4 || offsetof(AM_MEDIA_TYPE, pUnk) == 60, "AM_MEDIA_TYPE layout");
static_assert(sizeof(void *) != 4 || sizeof(AM_MEDIA_TYPE) == 72, "AM_MEDIA_TYPE layout");
