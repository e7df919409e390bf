// What the module's entry points share: the module handle kept at attach and the class id of
// the one creatable class, the byte-stream handler.
#pragma once

#include <windows.h>

// {6E81AFEA-32F7-4178-BF9C-0B222BA4306B}
inline constexpr CLSID CLSID_MXFByteStreamHandler = {
    0x6E81AFEA, 0x32F7, 0x4178, {0xBF, 0x9C, 0x0B, 0x22, 0x2B, 0xA4, 0x30, 0x6B}};

// The module that holds this code, as DllMain was given it (null before attach).
HMODULE ModuleHandle();
