// Fresh memory made ready for writing before it is written: a help from the operating system,
// not a Win32 call, for gdi32's sections, layered pictures and the Wayland backend's buffers.
#pragma once

#include <cstddef>

namespace platform::os {

// Faults in the whole pages of [start, start + size) for writing, in one call: a page fault
// taken per page costs about twice as much, several milliseconds for the pictures of a start.
// Blocks above 16 MiB are left alone, so that a section sized by an untrusted header costs only
// what is written into it. Best effort: systems without the call fault lazily as before.
void PrefaultForWrite(void* start, size_t size);

// Blocks up to that same size come from the heap, not from mappings of their own, from now on:
// a freed block's pages stay faulted in for the next. The band frees its decoded artwork just
// before its picture is copied for the window, and the copy then costs no page faults.
void KeepPicturesInTheHeap();

}  // namespace platform::os
