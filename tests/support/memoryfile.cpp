/*
 * Serves file handlers from one byte vector held by the factory. Every handler keeps its own
 * position but shares the data, fault switches and counters, so a write through one is visible to
 * the rest. The factory must outlive its handlers, since they hold a reference to it.
 */
#include "memoryfile.h"

#include <algorithm>
#include <cstring>

namespace qmtest {

namespace {

class MemoryFileHandler : public mxfcore::FileHandler {
public:
  explicit MemoryFileHandler(MemoryFileFactory &Owner) : Factory(Owner) { Factory.OpenHandlers++; }
  int Seek(mxfcore::Position Pos) override {
    // Only negative positions are refused; one past the end is accepted, and reads there give 0
    // bytes.
    if (Pos < 0) return -1;
    Here = Pos;
    return 0;
  }
  int SeekEnd() override {
    if (Factory.FailSeekEnd) return -1;
    Here = static_cast<mxfcore::Position>(Factory.Data.size());
    return 0;
  }
  mxfcore::Length Read(uint8_t *Buffer, uint64_t Size) override {
    if (Factory.FailReads) return -1;
    mxfcore::Position End = static_cast<mxfcore::Position>(Factory.Data.size());
    if (Here >= End) return 0;
    uint64_t Count = std::min<uint64_t>(Size, static_cast<uint64_t>(End - Here));
    // With 10 bytes left, a request for 8 and a MaxRead of 3, the read gives 3.
    if (Factory.MaxRead) Count = std::min(Count, Factory.MaxRead);
    std::memcpy(Buffer, Factory.Data.data() + Here, Count);
    Here += static_cast<mxfcore::Position>(Count);
    // Failed reads and reads at the end have already returned, so they are not counted.
    Factory.Reads++;
    Factory.BytesRead += Count;
    return static_cast<mxfcore::Length>(Count);
  }
  mxfcore::Length Write(const uint8_t *Buffer, uint64_t Size) override {
    size_t End = static_cast<size_t>(Here + static_cast<mxfcore::Position>(Size));
    // Writing past the end grows the data, and resize fills any gap with zeros.
    if (Factory.Data.size() < End) Factory.Data.resize(End);
    std::memcpy(Factory.Data.data() + Here, Buffer, Size);
    Here = static_cast<mxfcore::Position>(End);
    return static_cast<mxfcore::Length>(Size);
  }
  bool Eof() override { return Here >= static_cast<mxfcore::Position>(Factory.Data.size()); }
  mxfcore::Position Tell() override { return Here; }
  void Close() override {
    Factory.OpenHandlers--;
    // The handler frees itself, so its pointer must not be used after Close.
    delete this;
  }
  virtual ~MemoryFileHandler() {}

private:
  MemoryFileFactory &Factory;
  mxfcore::Position Here = 0;
};

} // namespace

mxfcore::FileHandler *MemoryFileFactory::Open(const char *Name) {
  Opened.push_back(Name);
  return new MemoryFileHandler(*this);
}

mxfcore::FileHandler *MemoryFileFactory::OpenRead(const char *Name) {
  Opened.push_back(Name);
  return new MemoryFileHandler(*this);
}

mxfcore::FileHandler *MemoryFileFactory::Create(const char *Name) {
  Opened.push_back(Name);
  // Creating empties the shared data, also for handlers already open; the other two ways of
  // opening keep it.
  Data.clear();
  return new MemoryFileHandler(*this);
}

} // namespace qmtest
