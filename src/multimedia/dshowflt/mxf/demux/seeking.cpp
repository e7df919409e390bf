// Seeking: the IMediaSeeking method set of the core in media time (100 ns, relative to the
// file's start). Each pin's move through the index tables is in pinseek.cpp.
#include "dmxcore.h"

#include "outputpin.h"

#include "qmmediaguids.h"
#include "qmseeking.h"

using namespace mxfcore;

namespace {

// Seeks to any place, either way, and tells the stop and the duration (55).
const DWORD SeekingCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                  AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetStopPos |
                                  AM_SEEKING_CanGetDuration;

// Dereferences Format unchecked, so callers test for null first.
bool IsMediaTime(const GUID *Format) { return *Format == TIME_FORMAT_MEDIA_TIME; }

} // namespace

HRESULT CQMMxfDmxCore::GetCapabilities(DWORD *Capabilities) {
  if (!Capabilities) return E_POINTER;
  *Capabilities = SeekingCapabilities;
  return S_OK;
}

HRESULT CQMMxfDmxCore::CheckCapabilities(DWORD *Capabilities) {
  if (!Capabilities) return E_POINTER;
  // Had keeps the asked bits that are supported. Asking for 9 (absolute seeking 1, current
  // position 8) leaves 1 and gives S_FALSE; 8 alone leaves 0 and gives E_FAIL; asking for nothing
  // gives S_OK.
  const DWORD Asked = *Capabilities, Had = Asked & SeekingCapabilities;
  if (Had == Asked) return S_OK;
  return Had ? S_FALSE : E_FAIL;
}

HRESULT CQMMxfDmxCore::IsFormatSupported(const GUID *Format) {
  if (!Format) return E_POINTER;
  return IsMediaTime(Format) ? S_OK : S_FALSE;
}

HRESULT CQMMxfDmxCore::QueryPreferredFormat(GUID *Format) {
  if (!Format) return E_POINTER;
  *Format = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

HRESULT CQMMxfDmxCore::GetTimeFormat(GUID *Format) { return QueryPreferredFormat(Format); }

HRESULT CQMMxfDmxCore::IsUsingTimeFormat(const GUID *Format) { return IsFormatSupported(Format); }

// Stores nothing: media time is the sole format accepted, which is why GetTimeFormat can answer
// with the preferred one.
HRESULT CQMMxfDmxCore::SetTimeFormat(const GUID *Format) {
  if (!Format) return E_POINTER;
  return IsMediaTime(Format) ? S_OK : E_INVALIDARG;
}

// Field comes by reference so that it is read under PositionLock; passed by value, it would be
// read before the lock is taken.
HRESULT CQMMxfDmxCore::ReadPosition(const Int64 &Field, LONGLONG *Out) {
  if (!Out) return E_POINTER;
  ScopedLock Hold(&PositionLock);
  *Out = Field;
  return S_OK;
}

HRESULT CQMMxfDmxCore::GetDuration(LONGLONG *Duration) { return ReadPosition(FileDuration, Duration); }
HRESULT CQMMxfDmxCore::GetStopPosition(LONGLONG *Stop) { return ReadPosition(StopPosition, Stop); }
HRESULT CQMMxfDmxCore::GetCurrentPosition(LONGLONG *Current) { return ReadPosition(CurrentPosition, Current); }

HRESULT CQMMxfDmxCore::ConvertTimeFormat(LONGLONG *, const GUID *, LONGLONG, const GUID *) { return E_NOTIMPL; }

HRESULT CQMMxfDmxCore::SetPositions(LONGLONG *Current) {
  ScopedLock HoldSeek(&SeekLock);
  if (!Current) return E_POINTER;
  Int64 Now;
  {
    ScopedLock Hold(&PositionLock);
    Now = CurrentPosition;
  }
  // A request for the present position leaves the pins alone; MoveEveryPin moves them even then.
  if (*Current != Now) MovePinsLocked(*Current);
  ScopedLock Hold(&PositionLock);
  *Current = CurrentPosition;
  return S_OK;
}

HRESULT CQMMxfDmxCore::MoveEveryPin(LONGLONG *Current) {
  ScopedLock HoldSeek(&SeekLock);
  if (!Current) return E_POINTER;
  MovePinsLocked(*Current);
  ScopedLock Hold(&PositionLock);
  *Current = CurrentPosition;
  return S_OK;
}

// The caller holds SeekLock. ProcessLock keeps ProcessRequest from filling samples while the pins
// move. Locks are taken in the order SeekLock, ProcessLock, PositionLock; keep to it, or two
// threads can deadlock.
void CQMMxfDmxCore::MovePinsLocked(Int64 Wanted) {
  ScopedLock HoldProcess(&ProcessLock);
  Int64 Duration, Stop, Start;
  {
    ScopedLock Hold(&PositionLock);
    Duration = FileDuration;
    Stop = StopPosition;
    Start = FileStart;
  }
  if (Wanted < 0) Wanted = 0;
  if (Wanted > Duration) Wanted = Duration;
  // The stop never ends up before the new position, since UpdateCurrentPosition would pull the
  // position back to it. With a duration of 100 and a stop of 60, seeking to 80 raises the stop to
  // 80, while seeking to 20 leaves it at 60.
  const Int64 NewStop = Wanted > Stop ? Wanted : (Stop < Duration ? Stop : Duration);
  // A pin that cannot reach the time sends every pin back to the file's start, which lies at
  // or before every track's start: that pass cannot fail.
  for (size_t i = 0; i < OutputPins.size(); i++)
    if (!OutputPins[i]->SeekTo(Start + Wanted) && Wanted != 0) {
      // Zero also ends the retrying: the loop's condition no longer holds on the second pass,
      // whatever SeekTo returns.
      Wanted = 0;
      // Wraps to the largest size_t, and the loop's increment brings it to 0, so pins already
      // moved are moved again and all share one time.
      i = static_cast<size_t>(-1);
    }
  ScopedLock Hold(&PositionLock);
  // Set directly because UpdateCurrentPosition only moves forward, which would lose a backward
  // seek.
  CurrentPosition = Wanted;
  StopPosition = NewStop;
}

// Moves one pin and leaves CurrentPosition and StopPosition as they are. S_OK is also returned
// when the pin had to fall back to the file's start.
HRESULT CQMMxfDmxCore::SeekPin(CQMMxfDmxOutputPin *Pin, LONGLONG Position) {
  if (!Pin) return E_POINTER;
  ScopedLock HoldSeek(&SeekLock);
  ScopedLock HoldProcess(&ProcessLock);
  Int64 Start, Duration;
  {
    ScopedLock Hold(&PositionLock);
    Start = FileStart;
    Duration = FileDuration;
  }
  if (Position < 0) Position = 0;
  if (Position > Duration) Position = Duration;
  if (!Pin->SeekTo(Start + Position)) Pin->SeekTo(Start);
  return S_OK;
}

HRESULT CQMMxfDmxCore::GetPositions(LONGLONG *Current) {
  ScopedLock Hold(&PositionLock);
  // Either pointer may be null here and in GetAvailable; that value is then skipped.
  if (Current) *Current = CurrentPosition;
  return S_OK;
}

HRESULT CQMMxfDmxCore::GetAvailable(LONGLONG *Earliest, LONGLONG *Latest) {
  ScopedLock Hold(&PositionLock);
  if (Earliest) *Earliest = 0;
  if (Latest) *Latest = FileDuration;
  return S_OK;
}

HRESULT CQMMxfDmxCore::SetRate(double Rate) {
  // Written as a negation so that NaN is refused too; Rate <= 0 would let it through.
  if (!(Rate > 0)) return E_INVALIDARG;
  ScopedLock Hold(&PositionLock);
  PlaybackRate = Rate;
  return S_OK;
}

HRESULT CQMMxfDmxCore::GetRate(double *Rate) {
  if (!Rate) return E_POINTER;
  ScopedLock Hold(&PositionLock);
  *Rate = PlaybackRate;
  return S_OK;
}

HRESULT CQMMxfDmxCore::GetPreroll(LONGLONG *Preroll) {
  if (!Preroll) return E_POINTER;
  *Preroll = 0;
  return S_OK;
}
