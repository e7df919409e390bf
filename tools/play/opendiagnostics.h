// The MXF library's messages about a file, for --verbose: which check failed and where, and why
// a track gets no stream.
#pragma once

#include <string>

// Opens Path in this process the way the media source does (the same library and
// demultiplexer, not the module's copy) and prints each message of that open to stderr.
void PrintOpenDiagnostics(const std::wstring &Path);
