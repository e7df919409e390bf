// Access to the real MXF files under tests/fixtures and to the ffprobe views beside them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qmtest {

// Every MXF fixture, by base name.
const std::vector<std::string> &FixtureNames();

std::string FixturePath(const std::string &FileName);
std::vector<uint8_t> ReadFixtureBytes(const std::string &FileName);
std::string ReadFixtureText(const std::string &FileName);

// An ffprobe "-of flat" view: key -> value, quotes removed.
std::map<std::string, std::string> ReadFlatView(const std::string &FileName);

// A scratch path for a test file, unique to this process and name.
std::string ScratchPath(const std::string &FileName);
void WriteFile(const std::string &Path, const std::vector<uint8_t> &Bytes);

} // namespace qmtest
