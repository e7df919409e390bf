// The DirectShow media-type, subtype, format and time-format GUIDs for portable code: uuids.h
// in the windows build, the rows of qmconstants.h natively.
//
// Beside them the subtypes that are a FourCC or a wave format tag in the platform's base GUID
// {XXXXXXXX-0000-0010-8000-00AA00389B71} and that the DirectShow headers do not name: ours,
// declared alike in both builds. The windows-build constants test compares each with the name
// another platform header gives it, where one does.
#pragma once

#include "qmplatform.h"

#ifdef _WIN32
#include <uuids.h>
#endif

// The code of four characters, first character in the low byte (as the platform's FourCCs).
constexpr uint32_t MakeFourCC(char A, char B, char C, char D) {
  return static_cast<uint32_t>(static_cast<uint8_t>(A)) | static_cast<uint32_t>(static_cast<uint8_t>(B)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(C)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(D)) << 24;
}

constexpr GUID FourCCGuid(uint32_t Code) {
  return GUID{Code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// X(name, code)
#define QM_FOURCC_SUBTYPES(X)                  \
  X(QMSUBTYPE_ALAW, 0x00000006)                \
  X(QMSUBTYPE_MP3, 0x00000055)                 \
  X(QMSUBTYPE_MP4V, MakeFourCC('M', 'P', '4', 'V')) \
  X(QMSUBTYPE_H264, MakeFourCC('h', '2', '6', '4')) \
  X(QMSUBTYPE_QJ2K, MakeFourCC('Q', 'J', '2', 'K'))

#define QM_DECLARE_FOURCC_SUBTYPE(name, code) constexpr GUID name = FourCCGuid(code);
QM_FOURCC_SUBTYPES(QM_DECLARE_FOURCC_SUBTYPE)
#undef QM_DECLARE_FOURCC_SUBTYPE
