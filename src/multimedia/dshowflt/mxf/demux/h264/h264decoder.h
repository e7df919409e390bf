// The H.264 parameter-set library ("H264StaticLib"): decodes one sequence parameter set NAL unit
// into the picture facts a media type needs. It allocates with the zeroing heap allocator,
// reports through its traces and never throws.
#pragma once

#include "h264sps.h"
#include "pictureinfo.h"

#include <cstdint>

struct NalUnit {
  int32_t StartCodeLength; // 3
  int32_t NalLength;       // bytes from the header byte; shortened by NalUnitToRbsp
  int32_t MaxSize;         // bytes of NalBuffer
  int32_t NalUnitType;
  int32_t NalReferenceIdc;
  int32_t ForbiddenBit;
  uint8_t *NalBuffer; // owned
};

// A NAL unit record with a zeroed buffer of MaxSize bytes, or null; FreeNalBuffer frees both.
NalUnit *AllocNalUnit(int32_t MaxSize);
void FreeNalBuffer(NalUnit *Nal);

struct DataPartition {
  Bitstream *Stream;
};

constexpr int32_t MaxStoredSpsId = 31;

struct Q264DecoderObject {
  SeqParameterSet SeqParameterSets[MaxStoredSpsId + 1];
};

// Results of ParseSpsNalUnit.
constexpr int32_t Q264_Parsed = 1;
constexpr int32_t Q264_OutOfMemory = -2;
constexpr int32_t Q264_UnsupportedProfile = -3;
// A picture size outside 1 to 2^31 - 1 (crop beyond the picture, sizes beyond any level), or a
// NAL unit longer than the stream buffer.
constexpr int32_t Q264_BadParameterSet = -4;

Q264DecoderObject *Q264_CreateDecoderObject();
void Q264_FreeDecoderObject(Q264DecoderObject *Decoder);

// Removes emulation prevention from byte 1 on (the header byte stays) and stores the new length.
void NalUnitToRbsp(NalUnit *Nal);

// Decodes the SPS in Nal (emulation prevention already removed) into Info, which is zeroed first.
int32_t ParseSpsNalUnit(Q264DecoderObject *Decoder, const NalUnit *Nal, PictureInfo *Info);

DataPartition *AllocPartition(int32_t Count);
void ReleaseDataPartitions(DataPartition *Partitions, int32_t Count);
SeqParameterSet *AllocSPS();
void FreeSPS(SeqParameterSet *Sps);
// Keeps a copy under ids 0 to 31; other ids are not stored.
void StoreSeqParameterSet(Q264DecoderObject *Decoder, int32_t Id, const SeqParameterSet *Sps);
