// The module's own trace is fixed off when it is built, so it cannot carry the library's
// messages to a user at run time: the client opens the file once more itself, through the same
// code, with an observer of the messages.
#include "opendiagnostics.h"

#include "core/diagnostic.h"
#include "core/dictionary.h"
#include "dmxcore.h"
#include "filereader.h"
#include "inputpin.h"
#include "mxfsource.h"

#include <cstdio>
#include <cstring>

namespace {

// The library also reports its progress through the same sink (the partitions, sets and primer
// entries it reads, index entries in pieces of a line); those say nothing about the file.
const char *const ProgressFormats[] = {
    "Adding a partition to a RIP\n",
    "Generating new PartitionInfo\n",
    "BodySID = 0x%04x, ByteOffset = %s\n",
    "Found %s at 0x%s\n",
    "Adding %s for BodySID 0x%04x at 0x%s\n",
    "Reading set at 0x%s\n",
    "Reading pack at 0x%s\n",
    "Reading Primer\n",
    "  %s -> %s\n",
    "\nAddIndexEntries() %d, %d:\n",
    " %3d: %2d %3d  0x%02x  0x",
    "%02x",
    " 0x",
    "\n",
};

bool IsProgress(const char *Format) {
  for (const char *Progress : ProgressFormats)
    if (std::strcmp(Format, Progress) == 0) return true;
  return false;
}

void PrintMessage(const char *Format, const char *Text) {
  if (IsProgress(Format)) return;
  const size_t Length = std::strlen(Text);
  fprintf(stderr, "mxf: %s%s", Text, Length && Text[Length - 1] == '\n' ? "" : "\n");
}

} // namespace

void PrintOpenDiagnostics(const std::wstring &Path) {
  fflush(stdout);
  mxfcore::InstallDictionaryTables(mxfcore::BuiltInDictionary, mxfcore::DefaultSymbolSpace());
  CFileReader *Reader = CFileReader::Open(Path.c_str());
  if (!Reader) return;
  mxfcore::SetDiagnosticObserver(PrintMessage);
  {
    CQMMxfDmxCore Core(nullptr);
    CQMMxfDmxInputPin *Input = Core.GetInputPin();
    if (Reader->IsOpen() && Input && SUCCEEDED(Input->Connect(Reader))) {
      const long Streams = Core.GetPinCount();
      fprintf(stderr, "mxf: %ld of the material package's %u tracks of essence or timecode get a stream\n", Streams,
              static_cast<unsigned>(Core.PackageTracks.size()));
      if (Streams > MXFSource::MaxStreams)
        fprintf(stderr, "mxf: a media source holds at most %d streams: the file is refused\n", MXFSource::MaxStreams);
    }
    if (Input) Input->Disconnect();
  }
  mxfcore::SetDiagnosticObserver(nullptr);
  Reader->Release();
  fflush(stderr);
}
