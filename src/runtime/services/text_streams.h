// The text streams ILF code opens by RT_OPEN_STREAM: buffered text files of
// the C library, named to the application by a 32-bit handle it keeps in a
// field and passes back.
//
// The handles come from the core's registry (core/object_handles.h, kind
// stream), registered at the system level: a stream lives until ILF code
// closes it or the run ends. A handle kept after RT_CLOSE_STREAM, one never
// given out, one naming another kind of object or any other number is
// answered with "no stream" (the routine gives 0) rather than reaching a
// closed or foreign object.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace vorn {

// The open modes of the C library's text streams: "r", "w" or "a", then
// optionally "+" and "b" or "t" in either order. Anything else is refused.
bool stream_mode_valid(std::string_view mode);

// Opens the file; the new handle, or 0 when it could not be opened.
uint32_t stream_open(const char* path, std::string_view mode);
// The stream a handle names, or null.
std::FILE* stream_of(uint32_t handle);
// Closes the stream; false for an unknown handle or a failed close (the
// handle is gone either way).
bool stream_close(uint32_t handle);

}  // namespace vorn
