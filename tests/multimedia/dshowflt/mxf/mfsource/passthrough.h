// A transform of ours for the media session's topologies: one input and one output stream, any
// media type (the output's is the input's), each sample handed on as it came. Wine's sample
// grabber stops asking for samples after one without a time (predicted pictures, A-law): such a
// sample goes on stamped with the time of the last one before it and a duration of 0, so that
// the grabber takes every sample of the stream; the carried ones are counted.
#pragma once

#include <mftransform.h>

namespace qmtest {

// A new transform with one reference; *Carried (when given) counts the samples it stamped.
HRESULT CreatePassThrough(IMFTransform **Transform, volatile LONG *Carried = nullptr);

} // namespace qmtest
