// A file handler factory over bytes in memory, reached through an "object:" name.
#pragma once

#include "file/filehandler.h"

#include <cstdint>
#include <vector>

namespace qmtest {

class MemoryFileFactory : public mxfcore::FileHandlerFactory {
public:
  explicit MemoryFileFactory(std::vector<uint8_t> Bytes) : Data(std::move(Bytes)) {}
  mxfcore::FileHandler *Open(const char *Name) override;
  mxfcore::FileHandler *OpenRead(const char *Name) override;
  mxfcore::FileHandler *Create(const char *Name) override;
  bool Exists(const char *) override { return true; }

  std::vector<uint8_t> Data;
  // Faults to simulate: a stream whose end cannot be found, and reads that fail.
  bool FailSeekEnd = false;
  bool FailReads = false;
  // Reads give at most this many bytes, as a handler may before the end (0: as many as asked).
  uint64_t MaxRead = 0;
  // Reads that reached the bytes, and the bytes they gave.
  int Reads = 0;
  uint64_t BytesRead = 0;
  // The names the factory was asked to open.
  std::vector<std::string> Opened;
  int OpenHandlers = 0;
};

} // namespace qmtest
