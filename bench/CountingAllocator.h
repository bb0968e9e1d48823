#pragma once
// Replaces the program's allocator with one that counts its calls, for benches that report heap
// allocations. Include it in exactly one file of a bench program.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // GCC cannot see that the operators below pair
#include <atomic>
#include <cstdlib>
#include <new>

namespace bench_support {
/// Calls of operator new since the program started.
inline std::atomic<long> allocations{0};
}  // namespace bench_support

void* operator new(std::size_t size) {
  bench_support::allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
