// Native stand-in for ole32's CoCreateGuid: random (version 4) GUIDs from the kernel's generator.
#include "qmplatform.h"

#ifndef _WIN32

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/random.h>

namespace {

bool RandomBytes(uint8_t *Bytes, size_t Count) {
  size_t Done = 0;
  while (Done < Count) {
    ssize_t Got = getrandom(Bytes + Done, Count - Done, 0);
    if (Got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    Done += static_cast<size_t>(Got);
  }
  if (Done == Count) return true;
  // Kernels without getrandom still have the device.
  FILE *Device = std::fopen("/dev/urandom", "rb");
  if (!Device) return false;
  bool Ok = std::fread(Bytes, 1, Count, Device) == Count;
  std::fclose(Device);
  return Ok;
}

} // namespace

HRESULT CoCreateGuid(GUID *Guid) {
  if (!Guid) return E_INVALIDARG;
  uint8_t Bytes[16];
  if (!RandomBytes(Bytes, sizeof(Bytes))) return E_FAIL;
  std::memcpy(Guid, Bytes, sizeof(Bytes));
  // RFC 4122: version 4 in the top nibble of Data3, variant 10 in the top bits of Data4[0].
  Guid->Data3 = static_cast<uint16_t>((Guid->Data3 & 0x0FFF) | 0x4000);
  Guid->Data4[0] = static_cast<uint8_t>((Guid->Data4[0] & 0x3F) | 0x80);
  return S_OK;
}

#endif
