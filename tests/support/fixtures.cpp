/*
 * Finds and reads fixture files, parses the text views beside them and writes scratch files. The
 * parsers work on the whole file text from ReadFixtureText, which rests on ReadFixtureBytes, so a
 * missing fixture throws from any of them.
 */
#include "fixtures.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qmtest {

const std::vector<std::string> &FixtureNames() {
  static const std::vector<std::string> Names = {
      "mpeg2_longgop_pcm", "mpeg2_intra",  "dv25",     "d10_aes3",         "opatom_pcm", "runin100",
      "runin65535",        "norip",        "dv50",     "j2k_1080",         "pcm24",      "d10_8ch",
      "mpeg2_interlaced",  "h264",         "opatom_mpeg2", "identification_utf8",   "openheader",
      // GStreamer's mxfmux
      "gst_mpeg1", "gst_mpeg4_mp3", "gst_mpeg2_ac3", "gst_h264_mp2", "gst_j2k_alaw", "gst_bwf", "gst_dv"};
  return Names;
}

bool IsUndefinedFixtureSet(const uint8_t *Key) {
  static const uint8_t AVCSubDescriptor[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                               0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x6E, 0x00};
  // Byte 7 is left out of the comparison, so keys that differ only there still match.
  for (int i = 0; i < 16; i++)
    if (i != 7 && Key[i] != AVCSubDescriptor[i]) return false;
  return true;
}

std::string FixturePath(const std::string &FileName) { return std::string(QM_FIXTURE_DIR) + "/" + FileName; }

std::vector<uint8_t> ReadFixtureBytes(const std::string &FileName) {
  std::ifstream In(FixturePath(FileName), std::ios::binary);
  if (!In) throw std::runtime_error("missing fixture " + FileName);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

std::string ReadFixtureText(const std::string &FileName) {
  std::vector<uint8_t> Bytes = ReadFixtureBytes(FileName);
  return std::string(Bytes.begin(), Bytes.end());
}

std::map<std::string, std::string> ReadFlatView(const std::string &FileName) {
  std::map<std::string, std::string> View;
  std::istringstream In(ReadFixtureText(FileName));
  std::string Line;
  while (std::getline(In, Line)) {
    // The file is read in binary mode, so a CR LF ending leaves its CR on the line.
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    // Splitting at the first '=' keeps any later ones in the value; lines without one are skipped.
    size_t Eq = Line.find('=');
    if (Eq == std::string::npos) continue;
    std::string Value = Line.substr(Eq + 1);
    // The size test keeps a value that is a single quote mark from counting as both opening and
    // closing quote.
    if (Value.size() >= 2 && Value.front() == '"' && Value.back() == '"') Value = Value.substr(1, Value.size() - 2);
    // A repeated key keeps its last value.
    View[Line.substr(0, Eq)] = Value;
  }
  return View;
}

namespace {

int64_t PacketField(const std::string &Field, const std::string &Line) {
  if (Field.empty() || Field == "N/A") return FfprobePacket::NoValue;
  char *End = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would
  // otherwise look like a bad field.
  errno = 0;
  long long Value = std::strtoll(Field.c_str(), &End, 10);
  // The whole field must be a number: "12x" stops at the x and throws.
  if (errno != 0 || *End != '\0') throw std::runtime_error("bad ffprobe packet row: " + Line);
  return static_cast<int64_t>(Value);
}

} // namespace

std::vector<FfprobePacket> ReadFfprobePackets(const std::string &BaseName) {
  std::vector<FfprobePacket> Packets;
  std::istringstream In(ReadFixtureText(BaseName + ".packets.csv"));
  std::string Line;
  while (std::getline(In, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    std::vector<std::string> Fields;
    std::istringstream Row(Line);
    std::string Field;
    while (std::getline(Row, Field, ',')) Fields.push_back(Field);
    // Blank and short rows end here, before any field is parsed.
    if (Fields.size() < 6) continue;
    const int64_t Stream = PacketField(Fields[0], Line);
    FfprobePacket P;
    // NoValue must be caught before the cast: the low 32 bits of INT64_MIN are zero, which would
    // pass for stream 0.
    P.Stream = Stream == FfprobePacket::NoValue ? -1 : static_cast<int>(Stream);
    P.Pts = PacketField(Fields[1], Line);
    P.Dts = PacketField(Fields[2], Line);
    P.Duration = PacketField(Fields[3], Line);
    P.Size = PacketField(Fields[4], Line);
    P.Pos = PacketField(Fields[5], Line);
    // getline yields no field after a trailing comma, so a row with empty flags has only six
    // fields and Flags stays empty.
    if (Fields.size() > 6) P.Flags = Fields[6];
    Packets.push_back(P);
  }
  return Packets;
}

std::string ScratchPath(const std::string &FileName) {
  // The prefix comes from the static's own address and is made once, so asking again for the same
  // name in one process gives the same path.
  static const std::string Stamp = std::to_string(reinterpret_cast<uintptr_t>(&Stamp) & 0xFFFFFF);
  return std::string(QM_SCRATCH_DIR) + "/" + Stamp + "_" + FileName;
}

void WriteFile(const std::string &Path, const std::vector<uint8_t> &Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  if (!Out) throw std::runtime_error("cannot write " + Path);
  Out.write(reinterpret_cast<const char *>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

} // namespace qmtest
