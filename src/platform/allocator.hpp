#pragma once
// The C library's allocator, set for a program that moves a lot of data:
// download buffers of a few hundred KiB are made and freed all the time, on
// several threads. By default each one above 128 KiB becomes a mapping of its
// own and freed memory goes back to the system at once, so every new buffer
// pays for fresh pages (faults, zeroing, and the address-space lock that all
// threads share). Here buffers up to 1 MiB stay in the heap and up to 32 MiB
// of free heap is kept for reuse. All threads share one heap: a buffer is
// made on one thread and freed on another, and with a heap per thread each
// would keep its own stock of free buffers (a 16-connection download peaked
// about 20 MiB higher). Small blocks still come from each thread's own cache.
//
// Threads: call tune_allocator once, at the start of main, before other
// threads exist; trim_memory from any thread.

namespace tov::platform {

void tune_allocator();

// Hands the free memory the heap keeps back to the system (the 32 MiB kept
// for reuse included): what a program that sits hidden for a long while
// does now and then.
void trim_memory();

} // namespace tov::platform
