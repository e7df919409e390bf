// The demultiplexer's input side: the file's bytes come from a reader (IStreamReader), which
// the library reaches through an "object:" name naming an AsyncFileHandler over it.
#pragma once

#include "istreamreader.h"
#include "qmmedia.h"

#include "core/refcount.h"
#include "file/filehandler.h"
#include "file/mxffile.h"

class CQMMxfDmxCore;

// One handler serves as the file's stream and as the factory that opens it; its own count
// keeps it alive from the open until the file closes it. Reads never go past the reader's
// length, and nothing is ever written.
class AsyncFileHandler : public mxfcore::FileHandler,
                         public mxfcore::FileHandlerFactory,
                         public mxfcore::RefCount<AsyncFileHandler> {
public:
  // Takes its own reference to the reader; the size is the reader's total length (0 when the
  // reader cannot tell it).
  explicit AsyncFileHandler(IStreamReader *Source);
  AsyncFileHandler(const AsyncFileHandler &) = delete;
  AsyncFileHandler &operator=(const AsyncFileHandler &) = delete;
  ~AsyncFileHandler() override;

  int Seek(mxfcore::Position Pos) override;
  int SeekEnd() override;
  mxfcore::Length Read(mxfcore::UInt8 *Buffer, mxfcore::UInt64 Size) override;
  mxfcore::Length Write(const mxfcore::UInt8 *Buffer, mxfcore::UInt64 Size) override;
  bool Eof() override;
  mxfcore::Position Tell() override;
  // Gives back the file's reference.
  void Close() override;

  mxfcore::FileHandler *Open(const char *Name) override;
  // The handler itself, with a reference for the file.
  mxfcore::FileHandler *OpenRead(const char *Name) override;
  mxfcore::FileHandler *Create(const char *Name) override;
  bool Exists(const char *Name) override;

  mxfcore::Position Position = 0;
  mxfcore::Int64 Size = 0;
  IStreamReader *Reader = nullptr;
};

class CQMMxfDmxInputPin {
public:
  explicit CQMMxfDmxInputPin(CQMMxfDmxCore *Owner) : Core(Owner) {}
  CQMMxfDmxInputPin(const CQMMxfDmxInputPin &) = delete;
  CQMMxfDmxInputPin &operator=(const CQMMxfDmxInputPin &) = delete;
  virtual ~CQMMxfDmxInputPin() {}

  // S_OK for a stream of MXF: major type MEDIATYPE_Stream with our own subtype or the FourCC
  // one {66786D20-0000-0010-8000-00AA00389B71}, whatever the format; else S_FALSE (E_POINTER
  // for none).
  virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE *MediaType);
  // Leaves no file structure, no output pins and no file; always S_OK.
  virtual HRESULT Disconnect();
  // Opens the file, reads its structure and builds the output pins; the first failure is
  // returned and nothing is undone.
  virtual HRESULT Connect(IStreamReader *Reader);

  HRESULT OpenFile(IStreamReader *Reader);

  mxfcore::MXFFilePtr File;
  CQMMxfDmxCore *Core;
};

// The subtype of an MXF byte stream that is the system's own.
constexpr GUID MEDIASUBTYPE_QMMxfStream = {0x7433F47C, 0xF022, 0x46CC, {0x95, 0x7F, 0x1A, 0x36, 0xE2, 0xC3, 0x95, 0x5E}};
// The FourCC-based subtype of "mxf " streams.
constexpr GUID MEDIASUBTYPE_MxfFourCC = {0x66786D20, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
