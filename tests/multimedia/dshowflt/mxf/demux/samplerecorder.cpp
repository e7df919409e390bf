/*
 * Turns each sample handed to a stream sink into a row of plain values that outlives the sample.
 * AddSample reads stamps and flags, hashes the bytes and lowers the budget that WantsMoreSamples
 * checks. Once EndAllStreams has run, the added streams want nothing, whatever budget is left.
 */
#include "samplerecorder.h"

#include <cinttypes>
#include <cstdio>

namespace qmtest {

uint64_t HashBytes(const uint8_t *Bytes, size_t Count) {
  uint64_t Hash = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < Count; i++) {
    Hash ^= Bytes[i];
    Hash *= 0x100000001B3ull;
  }
  return Hash;
}

std::string RecordedSample::Describe() const {
  char Text[160];
  std::snprintf(Text, sizeof(Text), "time %s%" PRId64 " duration %s%" PRId64 " size %" PRIu32 " clean %d discontinuity %d",
                HasTime ? "" : "(none)", Time, HasDuration ? "" : "(none)", Duration, Size, CleanPoint, Discontinuity);
  return Text;
}

namespace {

int ReadFlag(IMFSample *Sample, const GUID &Key) {
  UINT32 Value = 0;
  return SUCCEEDED(Sample->GetUINT32(Key, &Value)) ? static_cast<int>(Value) : -1;
}

} // namespace

HRESULT RecordingStreamSink::AddSample(IMFSample *Sample) {
  // One-shot: the refusal is cleared before returning, and neither rows nor budget change, so the
  // same sample can be offered again.
  if (Refusal != S_OK) {
    HRESULT Status = Refusal;
    Refusal = S_OK;
    return Status;
  }
  RecordedSample Row;
  LONGLONG Value = 0;
  if (SUCCEEDED(Sample->GetSampleTime(&Value))) {
    Row.HasTime = true;
    Row.Time = Value;
  }
  if (SUCCEEDED(Sample->GetSampleDuration(&Value))) {
    Row.HasDuration = true;
    Row.Duration = Value;
  }
  Row.CleanPoint = ReadFlag(Sample, MFSampleExtension_CleanPoint);
  Row.Discontinuity = ReadFlag(Sample, MFSampleExtension_Discontinuity);

  HRESULT Result = S_OK;
  DWORD Total = 0;
  if (SUCCEEDED(Result = Sample->GetTotalLength(&Total))) Row.Size = Total;
  IMFMediaBuffer *Buffer = nullptr;
  if (SUCCEEDED(Result) && SUCCEEDED(Result = Sample->ConvertToContiguousBuffer(&Buffer))) {
    BYTE *Data = nullptr;
    DWORD Current = 0;
    DWORD Max = 0;
    if (SUCCEEDED(Result = Buffer->Lock(&Data, &Max, &Current))) {
      Row.BufferBytes = Max;
      // Hashes up to the current length, not Max, so spare bytes at the buffer's end cannot change
      // the result.
      Row.Hash = HashBytes(Data, Current);
      Result = Buffer->Unlock();
    }
    Buffer->Release();
  }
  if (FAILED(Result) && FirstFailure == S_OK) FirstFailure = Result;

  Recorded.push_back(Row);
  // Unlimited is not counted down. A budget of 0 must stay there, as one more decrement would wrap
  // to Unlimited.
  if (Wanted != Unlimited && Wanted > 0) Wanted--;
  return S_OK;
}

bool RecordingStreamSink::WantsMoreSamples() { return !Ended && Wanted > 0; }

HRESULT RecordingSourceSink::EndAllStreams() {
  Ends++;
  for (RecordingStreamSink *Stream : Streams) Stream->End();
  return S_OK;
}

} // namespace qmtest
