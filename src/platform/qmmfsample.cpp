// Native stand-in for mfplat's samples and memory buffers: the behaviour portable code and its
// tests rely on, checked against the real platform by the same tests in the windows build.
#include "qmmfsample.h"

#ifndef _WIN32

#include "qmsync.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// The interlocked count and the interface table of one object.
template <class Derived, class Interface, class Base = Interface> class RefCounted : public Interface {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(const IID &Iid, void **Object) override {
    // The table's offsets are measured from Derived, so the search must start from a Derived
    // pointer.
    return QISearch(static_cast<Derived *>(this), Derived::Interfaces, Iid, Object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(Count.AddRef()); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(Count.Release(this)); }

protected:
  // Virtual because the interfaces' own destructors are not: deleting through this base must still
  // run Derived's cleanup.
  virtual ~RefCounted() = default;

private:
  // The destructors are not public; friendship lets the count reach this one when Release is
  // handed the object.
  friend class ::InterlockedRefCount;
  // Starts at 1 for the creator, so the creating functions hand out a new object without AddRef.
  InterlockedRefCount Count{1};
};

// One heap block of fixed capacity with a movable length. The bytes start uninitialised, and the
// length says how many are in use.
class MemoryBuffer final : public RefCounted<MemoryBuffer, IMFMediaBuffer> {
public:
  static const QITAB Interfaces[];

  // Null when the bytes cannot be allocated.
  static MemoryBuffer *Create(DWORD MaxLength) {
    MemoryBuffer *Buffer = new (std::nothrow) MemoryBuffer;
    if (!Buffer) return nullptr;
    // A zero-length buffer still has an address to hand out.
    Buffer->Data = new (std::nothrow) BYTE[MaxLength ? MaxLength : 1];
    if (!Buffer->Data) {
      // Drops the only reference; the destructor copes with Data still being null.
      Buffer->Release();
      return nullptr;
    }
    Buffer->Max = MaxLength;
    return Buffer;
  }

  HRESULT STDMETHODCALLTYPE Lock(BYTE **Buffer, DWORD *MaxLength, DWORD *CurrentLength) override {
    if (!Buffer) return E_POINTER;
    *Buffer = Data;
    if (MaxLength) *MaxLength = Max;
    if (CurrentLength) *CurrentLength = Current;
    return S_OK;
  }
  // Lock keeps no state, so there is nothing to undo and locks may overlap. The address stays
  // valid until the buffer's last reference goes.
  HRESULT STDMETHODCALLTYPE Unlock() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD *Length) override {
    if (!Length) return E_POINTER;
    *Length = Current;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD Length) override {
    // Keeps Current within the allocation; a length equal to Max is allowed. Only the number
    // changes, not the bytes.
    if (Length > Max) return E_INVALIDARG;
    Current = Length;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD *Length) override {
    if (!Length) return E_POINTER;
    *Length = Max;
    return S_OK;
  }

private:
  MemoryBuffer() = default;
  ~MemoryBuffer() override { delete[] Data; }

  BYTE *Data = nullptr; // never null once created
  DWORD Max = 0;
  DWORD Current = 0;    // Current <= Max
};

// Holds attributes, two optional stamps and an ordered list of buffers. Only the reference count
// is interlocked: the lists and stamps have no lock, so threads sharing a sample must take turns.
class Sample final : public RefCounted<Sample, IMFSample> {
public:
  static const QITAB Interfaces[];

  HRESULT STDMETHODCALLTYPE GetUINT32(REFGUID Key, UINT32 *Value) override {
    if (!Value) return E_POINTER;
    for (const Attribute &Item : Attributes)
      if (Item.Key == Key) {
        *Value = Item.Value;
        return S_OK;
      }
    return MF_E_ATTRIBUTENOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE SetUINT32(REFGUID Key, UINT32 Value) override {
    // Overwriting an existing key keeps keys unique, so GetCount gives the number of different
    // keys.
    for (Attribute &Item : Attributes)
      if (Item.Key == Key) {
        Item.Value = Value;
        return S_OK;
      }
    // Exceptions must not cross a COM interface, so a failed allocation becomes an HRESULT.
    try {
      Attributes.push_back({Key, Value});
    } catch (const std::bad_alloc &) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCount(UINT32 *Count) override {
    if (!Count) return E_POINTER;
    *Count = static_cast<UINT32>(Attributes.size());
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetSampleTime(LONGLONG *Value) override {
    // A time that was never set gives its own error, which keeps it apart from a time of 0.
    return Time.Get(Value, MF_E_NO_SAMPLE_TIMESTAMP);
  }
  HRESULT STDMETHODCALLTYPE SetSampleTime(LONGLONG Value) override { return Time.Put(Value); }
  HRESULT STDMETHODCALLTYPE GetSampleDuration(LONGLONG *Value) override {
    return Duration.Get(Value, MF_E_NO_SAMPLE_DURATION);
  }
  HRESULT STDMETHODCALLTYPE SetSampleDuration(LONGLONG Value) override { return Duration.Put(Value); }

  HRESULT STDMETHODCALLTYPE GetBufferCount(DWORD *Count) override {
    if (!Count) return E_POINTER;
    *Count = static_cast<DWORD>(Buffers.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBufferByIndex(DWORD Index, IMFMediaBuffer **Buffer) override {
    if (!Buffer) return E_POINTER;
    if (Index >= Buffers.size()) return E_INVALIDARG;
    *Buffer = Buffers[Index];
    (*Buffer)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ConvertToContiguousBuffer(IMFMediaBuffer **Buffer) override;
  HRESULT STDMETHODCALLTYPE AddBuffer(IMFMediaBuffer *Buffer) override {
    if (!Buffer) return E_INVALIDARG;
    try {
      // Stored before AddRef, so a failed push leaves the caller's count unchanged. A buffer added
      // twice takes two places and two references.
      Buffers.push_back(Buffer);
    } catch (const std::bad_alloc &) {
      return E_OUTOFMEMORY;
    }
    Buffer->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveAllBuffers() override {
    // Gives back the one reference each list entry owns; the destructor relies on this as well.
    for (IMFMediaBuffer *Buffer : Buffers) Buffer->Release();
    Buffers.clear();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTotalLength(DWORD *Length) override;

private:
  struct Attribute {
    GUID Key;
    UINT32 Value;
  };

  ~Sample() override { RemoveAllBuffers(); }

  // A time or duration: absent until set.
  struct Stamp {
    LONGLONG Value = 0;
    bool Set = false;
    HRESULT Get(LONGLONG *Out, HRESULT Absent) const {
      if (!Out) return E_POINTER;
      if (!Set) return Absent;
      *Out = Value;
      return S_OK;
    }
    HRESULT Put(LONGLONG New) {
      Value = New;
      Set = true;
      return S_OK;
    }
  };

  std::vector<Attribute> Attributes;
  std::vector<IMFMediaBuffer *> Buffers; // one reference each
  Stamp Time, Duration;
};

const QITAB MemoryBuffer::Interfaces[] = {QITABENT(MemoryBuffer, IMFMediaBuffer), {nullptr, 0}};
// The IMFSample row comes first and so also answers IUnknown. IMFAttributes is reached via
// IMFSample, which derives from it singly and shares its address.
const QITAB Sample::Interfaces[] = {QITABENT(Sample, IMFSample), QITABENTMULTI(Sample, IMFAttributes, IMFSample),
                                    {nullptr, 0}};

HRESULT Sample::GetTotalLength(DWORD *Length) {
  if (!Length) return E_POINTER;
  // Summed in 64 bits because 32 would wrap: two buffers of 0x80000000 bytes would total 0,
  // whereas here they exceed the limit and fail.
  uint64_t Total = 0;
  for (IMFMediaBuffer *Buffer : Buffers) {
    DWORD Current = 0;
    HRESULT Result = Buffer->GetCurrentLength(&Current);
    if (FAILED(Result)) return Result;
    Total += Current;
  }
  if (Total > UINT32_MAX) return E_UNEXPECTED;
  *Length = static_cast<DWORD>(Total);
  return S_OK;
}

// Copies into a new buffer first and swaps the list last, so a failure leaves the sample as it
// was. Parts of 3 and 5 bytes give a Total of 8, with the second copied to offset 3.
HRESULT Sample::ConvertToContiguousBuffer(IMFMediaBuffer **Buffer) {
  if (!Buffer) return E_POINTER;
  *Buffer = nullptr;
  if (Buffers.empty()) return E_UNEXPECTED;
  // No copy is needed; the caller shares the sample's buffer and gets a reference to it.
  if (Buffers.size() == 1) {
    *Buffer = Buffers[0];
    (*Buffer)->AddRef();
    return S_OK;
  }
  DWORD Total = 0;
  HRESULT Result = GetTotalLength(&Total);
  if (FAILED(Result)) return Result;
  MemoryBuffer *Joined = MemoryBuffer::Create(Total);
  if (!Joined) return E_OUTOFMEMORY;
  BYTE *Target = nullptr;
  Joined->Lock(&Target, nullptr, nullptr);
  DWORD Done = 0;
  for (IMFMediaBuffer *Part : Buffers) {
    BYTE *Source = nullptr;
    DWORD Current = 0;
    Result = Part->Lock(&Source, nullptr, &Current);
    // Leaves before Unlock, as this part was not locked; the earlier parts have already been
    // unlocked.
    if (FAILED(Result)) break;
    // Total was taken before the parts were locked. With Total 8 and Done 3, a part now 7 bytes
    // long gives only 5, which keeps the copy inside Joined.
    if (Current > Total - Done) Current = Total - Done; // a part that grew meanwhile
    std::memcpy(Target + Done, Source, Current);
    Done += Current;
    Part->Unlock();
  }
  Joined->Unlock();
  if (FAILED(Result)) {
    Joined->Release();
    return Result;
  }
  // Done rather than Total, as a part may also have shrunk; a new buffer's length is 0 until set.
  Joined->SetCurrentLength(Done);
  RemoveAllBuffers();
  Buffers.push_back(Joined); // capacity is left from the parts just removed
  // The creation reference now belongs to the list, so the caller needs a second one.
  Joined->AddRef();
  *Buffer = Joined;
  return S_OK;
}

// Failures still to be served, shared by all threads and therefore changed only by interlocked
// calls.
volatile LONG BuffersToFail = 0;

} // namespace

void qmplatform::FailNextMemoryBuffers(unsigned Count) {
  // Replaces what is left of an earlier count instead of adding to it; 0 switches the hook off.
  InterlockedExchange(&BuffersToFail, static_cast<LONG>(Count));
}

HRESULT MFCreateSample(IMFSample **Result) {
  if (!Result) return E_POINTER;
  *Result = new (std::nothrow) Sample;
  return *Result ? S_OK : E_OUTOFMEMORY;
}

HRESULT MFCreateMemoryBuffer(DWORD MaxLength, IMFMediaBuffer **Result) {
  if (!Result) return E_POINTER;
  *Result = nullptr;
  // Takes one failure off the count atomically; if another thread changed it in between, the loop
  // reads it again. With 2 set, three simultaneous calls see exactly two forced failures.
  // ConvertToContiguousBuffer creates its buffer directly and bypasses this.
  for (LONG Left = BuffersToFail; Left > 0; Left = BuffersToFail)
    if (InterlockedCompareExchange(&BuffersToFail, Left - 1, Left) == Left) return E_OUTOFMEMORY;
  *Result = MemoryBuffer::Create(MaxLength);
  return *Result ? S_OK : E_OUTOFMEMORY;
}

#endif
