// Media Foundation media types from the demultiplexer's DirectShow media-type records.
#pragma once

#include <mfapi.h>
#include <mfidl.h>
#include <strmif.h>

// The platform's conversion (MFInitMediaTypeFromAMMediaType) first; where it answers E_NOTIMPL
// (Wine does for every format block but FORMAT_VideoInfo), FillMediaTypeFromAMMediaType. A
// platform result without a subtype gets the record's.
HRESULT InitMediaTypeFromRecord(IMFMediaType *Type, const AM_MEDIA_TYPE *Record);

// Our own conversion, with the attributes the platform documents for each format block:
// major type, subtype, sample flags and size; WAVEFORMATEX through
// MFInitMediaTypeFromWaveFormatEx; the video headers' frame size, rate, pixel aspect, interlace
// mode and bit rates; the MPEG sequence header, profile, level and flags; the DV packs; the
// bytes after a video header as user data. Format blocks shorter than their header are refused
// with E_INVALIDARG.
HRESULT FillMediaTypeFromAMMediaType(IMFMediaType *Type, const AM_MEDIA_TYPE *Record);
