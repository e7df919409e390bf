/*
 * Turns a Media Foundation media type into one line of text, and its subtype GUID into a codec
 * name or a file extension. Both lookups try two constant tables in the same order: first by the
 * 32-bit code inside the GUID, then by the whole GUID. A subtype in neither table still gets a
 * readable name and the extension .bin. Nothing is kept between calls, so they may come in any
 * order.
 */
#include "mediadescription.h"

#include <mfapi.h>
#include <uuids.h>

#include <cstdio>

namespace {

// Subtypes made from a FourCC or a WAVE format tag: {XXXXXXXX-0000-0010-8000-00AA00389B71}.
bool FourCCOf(const GUID &Subtype, DWORD *Code) {
  static const BYTE Tail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  // All but Data1 must match the common pattern. H264 is {34363248-0000-0010-8000-00AA00389B71}
  // and gives 0x34363248, its first letter in the low byte. On false, Code is not written.
  if (Subtype.Data2 != 0 || Subtype.Data3 != 0x10 || memcmp(Subtype.Data4, Tail, 8) != 0) return false;
  *Code = Subtype.Data1;
  return true;
}

// Codes are compared exactly, so each upper or lower case spelling needs a row of its own. Wave
// marks the codes IsWaveAudio accepts.
struct CodecRow {
  DWORD Code;
  const char *Name;
  const char *Extension;
  bool Wave;
};

const CodecRow FourCCCodecs[] = {
    {0x0001, "PCM", ".wav", true},
    {0x0003, "PCM float", ".wav", true},
    {0x0006, "A-law", ".wav", true},
    {0x0050, "MPEG audio", ".mp2", false},
    {0x0055, "MP3", ".mp3", false},
    {0x2000, "AC-3", ".ac3", false},
    {MAKEFOURCC('H', '2', '6', '4'), "H.264", ".h264", false},
    {MAKEFOURCC('h', '2', '6', '4'), "H.264", ".h264", false},
    {MAKEFOURCC('a', 'v', 'c', '1'), "H.264", ".h264", false},
    {MAKEFOURCC('d', 'v', 's', 'd'), "DV (dvsd)", ".dv", false},
    {MAKEFOURCC('d', 'v', '2', '5'), "DVCPRO 25", ".dv", false},
    {MAKEFOURCC('d', 'v', '5', '0'), "DVCPRO 50", ".dv", false},
    {MAKEFOURCC('d', 'v', 'h', '1'), "DVCPRO HD", ".dv", false},
    {MAKEFOURCC('Q', 'J', '2', 'K'), "JPEG 2000", ".j2c", false},
    {MAKEFOURCC('M', 'P', '4', 'V'), "MPEG-4 Visual", ".m4v", false},
    {MAKEFOURCC('m', 'p', '4', 'v'), "MPEG-4 Visual", ".m4v", false},
    {MAKEFOURCC('M', 'P', 'G', '1'), "MPEG-1 video", ".m1v", false},
    {MAKEFOURCC('M', 'P', 'G', '2'), "MPEG-2 video", ".m2v", false},
};

// For subtypes told apart by their whole GUID rather than by a code.
struct GuidRow {
  const GUID *Subtype;
  const char *Name;
  const char *Extension;
};

const GuidRow GuidCodecs[] = {
    {&MEDIASUBTYPE_MPEG2_VIDEO, "MPEG-2 video", ".m2v"},
    {&MEDIASUBTYPE_MPEG1Payload, "MPEG-1 video", ".m1v"},
    {&MEDIASUBTYPE_MPEG1Video, "MPEG-1 video", ".m1v"},
    {&MEDIASUBTYPE_MPEG2_AUDIO, "MPEG-2 audio", ".mp2"},
    {&MEDIASUBTYPE_MPEG1AudioPayload, "MPEG-1 audio", ".mp2"},
    {&MEDIASUBTYPE_DOLBY_AC3, "AC-3", ".ac3"},
};

const CodecRow *FindFourCC(const GUID &Subtype) {
  DWORD Code = 0;
  if (!FourCCOf(Subtype, &Code)) return nullptr;
  for (const CodecRow &Row : FourCCCodecs)
    if (Row.Code == Code) return &Row;
  return nullptr;
}

const GuidRow *FindGuid(const GUID &Subtype) {
  for (const GuidRow &Row : GuidCodecs)
    if (IsEqualGUID(*Row.Subtype, Subtype)) return &Row;
  return nullptr;
}

std::string GuidText(const GUID &Value) {
  // The text takes 38 characters and the ending null.
  char Text[64];
  snprintf(Text, sizeof(Text), "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
           static_cast<unsigned long>(Value.Data1), Value.Data2, Value.Data3, Value.Data4[0], Value.Data4[1],
           Value.Data4[2], Value.Data4[3], Value.Data4[4], Value.Data4[5], Value.Data4[6], Value.Data4[7]);
  return Text;
}

} // namespace

std::string CodecName(const GUID &Subtype) {
  // The code table is asked first, so its row wins for a GUID that both tables hold. DumpExtension
  // keeps the same order, so name and extension come from the same row.
  if (const CodecRow *Row = FindFourCC(Subtype)) return Row->Name;
  if (const GuidRow *Row = FindGuid(Subtype)) return Row->Name;
  DWORD Code = 0;
  if (FourCCOf(Subtype, &Code)) {
    char Text[32];
    // WAVE format tags have 16 bits, so a larger code is read as four characters, low byte first:
    // 0x31435641 gives FourCC 'AVC1', while 0x0161 gives format tag 0x0161.
    if (Code > 0xFFFF) {
      snprintf(Text, sizeof(Text), "FourCC '%c%c%c%c'", static_cast<char>(Code & 0xFF), static_cast<char>((Code >> 8) & 0xFF),
               static_cast<char>((Code >> 16) & 0xFF), static_cast<char>(Code >> 24));
    } else {
      snprintf(Text, sizeof(Text), "format tag 0x%04lX", static_cast<unsigned long>(Code));
    }
    return Text;
  }
  return GuidText(Subtype);
}

const char *DumpExtension(const GUID &, const GUID &Subtype) {
  if (const CodecRow *Row = FindFourCC(Subtype)) return Row->Extension;
  if (const GuidRow *Row = FindGuid(Subtype)) return Row->Extension;
  return ".bin";
}

// Both the major type and the row must agree: PCM under a video major type is refused, and so is
// MP3 under audio, as its row has Wave false. A subtype without a code row gives false too.
bool IsWaveAudio(const GUID &Major, const GUID &Subtype) {
  const CodecRow *Row = FindFourCC(Subtype);
  return IsEqualGUID(Major, MFMediaType_Audio) && Row && Row->Wave;
}

// Type must not be null. Frame size, frame rate and bit depth are left out of the line when they
// are zero, while sample rate and channel count are printed even then.
std::string DescribeMediaType(IMFMediaType *Type) {
  GUID Major = GUID_NULL, Subtype = GUID_NULL;
  Type->GetGUID(MF_MT_MAJOR_TYPE, &Major);
  Type->GetGUID(MF_MT_SUBTYPE, &Subtype);
  char Text[256];
  // DV comes as interleaved audio and video, described by its picture.
  const bool Interleaved = IsEqualGUID(Major, MEDIATYPE_Interleaved);
  if (IsEqualGUID(Major, MFMediaType_Video) || Interleaved) {
    UINT32 Width = 0, Height = 0, Numerator = 0, Denominator = 0;
    MFGetAttributeSize(Type, MF_MT_FRAME_SIZE, &Width, &Height);
    MFGetAttributeRatio(Type, MF_MT_FRAME_RATE, &Numerator, &Denominator);
    std::string Line = std::string(Interleaved ? "interleaved" : "video") + "  " + CodecName(Subtype);
    if (Width && Height) {
      snprintf(Text, sizeof(Text), "  %ux%u", Width, Height);
      Line += Text;
    }
    // Testing the denominator also keeps the division below from dividing by zero. 30000/1001
    // prints as 29.970 fps.
    if (Numerator && Denominator) {
      snprintf(Text, sizeof(Text), "  %.3f fps", static_cast<double>(Numerator) / Denominator);
      Line += Text;
    }
    return Line;
  }
  if (IsEqualGUID(Major, MFMediaType_Audio)) {
    const UINT32 Rate = MFGetAttributeUINT32(Type, MF_MT_AUDIO_SAMPLES_PER_SECOND, 0);
    const UINT32 Channels = MFGetAttributeUINT32(Type, MF_MT_AUDIO_NUM_CHANNELS, 0);
    const UINT32 Bits = MFGetAttributeUINT32(Type, MF_MT_AUDIO_BITS_PER_SAMPLE, 0);
    // 48000 Hz stereo PCM with 24 bits becomes "audio  PCM  48000 Hz  2 ch  24 bit".
    snprintf(Text, sizeof(Text), "audio  %s  %u Hz  %u ch", CodecName(Subtype).c_str(), Rate, Channels);
    std::string Line = Text;
    if (Bits) Line += "  " + std::to_string(Bits) + " bit";
    return Line;
  }
  // The major type has no name table here, so it is shown as a GUID.
  return "other  " + GuidText(Major) + "  " + CodecName(Subtype);
}
