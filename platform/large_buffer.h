// Memory for the large buffers of a decode (a picture's pixels, the blocks a
// round of threads decodes), not initialised. A buffer of 2 MiB or more goes
// on huge pages where the system lends them: each fresh page costs a fault
// when it is first written, a thousand small ones for every 4 MiB (about
// 2 ms), and a fault taken by several threads at once holds them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace platform {

struct FreeLarge {
  void operator()(void* memory) const;
};
template <typename T>
using LargeBuffer = std::unique_ptr<T[], FreeLarge>;

// Room for `bytes` bytes (at least one); std::bad_alloc where there is none.
// FreeLarge frees it, and std::realloc may resize it.
void* AllocateLarge(size_t bytes);
// The memory AllocateLarge(bytes) may hold once it is written: a buffer on
// huge pages takes whole ones.
size_t LargeAllocationBytes(size_t bytes);

// Room for n objects of a type that needs no construction.
template <typename T>
LargeBuffer<T> AllocateLargeArray(size_t n) {
  if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
  return LargeBuffer<T>(static_cast<T*>(AllocateLarge(n * sizeof(T))));
}

// Room for `bytes` bytes that read as zero, as std::calloc gives it (fresh
// pages for a large buffer, which take memory only once written), the
// whole huge pages within it on huge pages where the system lends them;
// null where there is none. std::free frees it.
void* AllocateZeroed(size_t bytes);

// Makes the pages of [memory, memory + bytes) resident and writable in one
// call, on the calling thread, where the system can; else they fault where
// they are first written. The memory's contents are not touched.
void PopulatePages(void* memory, size_t bytes);

}  // namespace platform
