/*
 * Allocates from the C heap, so free releases every buffer, and advises huge pages for large ones;
 * a refused madvise is ignored and leaves ordinary pages.
 */
#include "platform/large_buffer.h"

#include <sys/mman.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace platform {

void FreeLarge::operator()(void* memory) const { std::free(memory); }

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// The upper bound keeps the rounding up to whole huge pages from overflowing size_t.
bool OnHugePages(size_t bytes) { return bytes >= kHugePage && bytes <= SIZE_MAX - kHugePage; }

}  // namespace

size_t LargeAllocationBytes(size_t bytes) {
  // 3 MiB becomes 4 MiB; 1 MiB stays as it is.
  return OnHugePages(bytes) ? (bytes + kHugePage - 1) / kHugePage * kHugePage : bytes;
}

void* AllocateLarge(size_t bytes) {
  bytes = std::max<size_t>(bytes, 1);
  void* memory = nullptr;
  if (OnHugePages(bytes)) {
    const size_t whole = LargeAllocationBytes(bytes);
    memory = std::aligned_alloc(kHugePage, whole);
#ifdef MADV_HUGEPAGE
    if (memory != nullptr) madvise(memory, whole, MADV_HUGEPAGE);
#endif
  } else {
    memory = std::malloc(bytes);
  }
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void* AllocateZeroed(size_t bytes) {
  void* memory = std::calloc(std::max<size_t>(bytes, 1), 1);
#ifdef MADV_HUGEPAGE
  if (memory != nullptr && OnHugePages(bytes)) {
    const auto start = reinterpret_cast<uintptr_t>(memory);
    // The memory need not start on a huge page boundary, so only whole huge pages inside it are
    // advised: 5 MiB starting at 1 MiB gives 2 to 6 MiB.
    const uintptr_t first = (start + kHugePage - 1) / kHugePage * kHugePage, end = (start + bytes) / kHugePage * kHugePage;
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
  }
#endif
  return memory;
}

void PopulatePages(void* memory, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  static const auto kPage = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  if (bytes == 0 || kPage == 0) return;
  const auto start = reinterpret_cast<uintptr_t>(memory);
  // madvise needs a page-aligned start, so the length grows by the distance moved back.
  const uintptr_t first = start / kPage * kPage;
  madvise(reinterpret_cast<void*>(first), bytes + (start - first), MADV_POPULATE_WRITE);
#else
  static_cast<void>(memory);
  static_cast<void>(bytes);
#endif
}

}  // namespace platform
