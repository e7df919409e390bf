// Access to the real MXF files under tests/fixtures and to the ffprobe views beside them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qmtest {

// Every MXF fixture, by base name.
const std::vector<std::string> &FixtureNames();

// Whether a set key of a fixture's header metadata is one the built-in dictionary does not
// define (byte 7 aside): ffmpeg's AVC sub-descriptor in h264.mxf. Such sets read as Unknown.
bool IsUndefinedFixtureSet(const uint8_t *Key);

std::string FixturePath(const std::string &FileName);
std::vector<uint8_t> ReadFixtureBytes(const std::string &FileName);
std::string ReadFixtureText(const std::string &FileName);

// An ffprobe "-of flat" view: key -> value, quotes removed.
std::map<std::string, std::string> ReadFlatView(const std::string &FileName);

// One row of an ffprobe packet view (<base>.packets.csv: stream_index,pts,dts,duration,size,pos,flags).
// A field ffprobe leaves empty or writes as N/A is NoValue (a Stream of -1).
struct FfprobePacket {
  static constexpr int64_t NoValue = INT64_MIN;
  int Stream;
  int64_t Pts, Dts, Duration, Size, Pos;
  std::string Flags;
  bool Key() const { return !Flags.empty() && Flags[0] == 'K'; }
};

// The packets of BaseName.packets.csv in file order; rows with fewer than six fields are skipped,
// a field that is not a number throws.
std::vector<FfprobePacket> ReadFfprobePackets(const std::string &BaseName);

// A scratch path for a test file, unique to this process and name.
std::string ScratchPath(const std::string &FileName);
void WriteFile(const std::string &Path, const std::vector<uint8_t> &Bytes);

} // namespace qmtest
