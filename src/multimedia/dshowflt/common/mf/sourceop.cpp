#include "sourceop.h"

#include <mferror.h>
#include <shlwapi.h>

SourceOp::SourceOp(int Op, DWORD StreamId) : ComObject<IUnknown>(1), Code(Op), Stream(StreamId) {
  PropVariantInit(&Value);
}

SourceOp::~SourceOp() { PropVariantClear(&Value); }

SourceOp *SourceOp::Create(int Op, DWORD StreamId) { return new SourceOp(Op, StreamId); }

STDMETHODIMP SourceOp::QueryInterface(REFIID Iid, void **Object) {
  // Only IUnknown.
  static const QITAB Interfaces[] = {{nullptr, 0}};
  return QISearch(this, Interfaces, Iid, Object);
}

HRESULT SourceOp::SetData(const PROPVARIANT &Data) {
  PropVariantClear(&Value);
  return PropVariantCopy(&Value, &Data);
}

StartOp::StartOp(IMFPresentationDescriptor *Descriptor) : SourceOp(OP_START), Descriptor(Descriptor) {
  if (Descriptor) Descriptor->AddRef();
}

StartOp::~StartOp() {
  if (Descriptor) Descriptor->Release();
}

StartOp *StartOp::Create(IMFPresentationDescriptor *Descriptor, const PROPVARIANT *Position) {
  StartOp *Made = new StartOp(Descriptor);
  if (!Made) return nullptr;
  if (Position && FAILED(Made->SetData(*Position))) {
    Made->Release();
    return nullptr;
  }
  return Made;
}

HRESULT StartOp::GetPresentationDescriptor(IMFPresentationDescriptor **Out) const {
  if (!Out) return E_POINTER;
  *Out = Descriptor;
  if (!Descriptor) return MF_E_INVALIDREQUEST;
  Descriptor->AddRef();
  return S_OK;
}
