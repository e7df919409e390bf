/*
 * Opens a new core over a test reader and hands back the core with the result of connecting; the
 * ways in differ only in where the reader gets its bytes.
 */
#include "opencore.h"

#include "fixtures.h"

namespace qmtest {

namespace {

// A null Over leaves Result at E_FAIL, though Core is still set. The hold ends on return, and from
// then on the connection's own reference keeps the reader.
ConnectedCore ConnectReader(TestReader *Over) {
  ConnectedCore Connected;
  Connected.Core.reset(new CQMMxfDmxCore(nullptr));
  TestReaderHold Reader(Over);
  if (Over) Connected.Result = Connected.Core->GetInputPin()->Connect(Reader.Get());
  return Connected;
}

} // namespace

ConnectedCore ConnectBytes(std::vector<uint8_t> Bytes) { return ConnectReader(TestReader::OverMemory(std::move(Bytes))); }

ConnectedCore ConnectFile(const std::string &Path) { return ConnectReader(TestReader::OverFile(Path)); }

ConnectedCore ConnectFixture(const std::string &BaseName) { return ConnectBytes(ReadFixtureBytes(BaseName + ".mxf")); }

std::vector<uint8_t> Spliced(std::vector<uint8_t> Bytes, size_t Offset, size_t Count,
                             const std::vector<uint8_t> &Replacement) {
  // Offset + Count must not pass the end. Replacement may be longer or shorter than Count.
  Bytes.erase(Bytes.begin() + static_cast<std::ptrdiff_t>(Offset),
              Bytes.begin() + static_cast<std::ptrdiff_t>(Offset + Count));
  Bytes.insert(Bytes.begin() + static_cast<std::ptrdiff_t>(Offset), Replacement.begin(), Replacement.end());
  return Bytes;
}

} // namespace qmtest
