// The one input of the demultiplexer's fuzz targets: a byte buffer opened through the core's
// input side, as the media source opens a file.
#pragma once

#include "bufferreader.h"

#include "core/dictionary.h"
#include "dmxcore.h"
#include "inputpin.h"

#include <cstddef>
#include <cstdint>

// Installs the dictionary (once a process), opens Data through a core and calls Use(Core) when
// it connects; 0, the value libFuzzer wants.
template <class Visitor> int OpenThroughCore(const uint8_t *Data, size_t Size, Visitor Use) {
  static const int Installed = mxfcore::InstallDictionaryTables(mxfcore::BuiltInDictionary, mxfcore::DefaultSymbolSpace());
  (void)Installed;
  BufferReader Reader(Data, Size);
  CQMMxfDmxCore Core(nullptr);
  if (SUCCEEDED(Core.GetInputPin()->Connect(&Reader))) Use(Core);
  Core.GetInputPin()->Disconnect();
  return 0;
}
