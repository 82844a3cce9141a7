// The global allocation functions of one test program, replaced so that the
// program can count or refuse its allocations. Every form of operator new
// asks replaced_allocation(size, alignment), which the one file of the
// program that includes this header defines; from_malloc hands out the
// memory, and every operator delete takes it back with free.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

// Defined by the including file: throws std::bad_alloc where the program
// refuses an allocation, else returns from_malloc(size, alignment).
void* replaced_allocation(std::size_t size, std::size_t alignment);

namespace vorozo::test {

inline void* from_malloc(std::size_t size, std::size_t alignment) {
  if (size == 0) size = 1;
  void* p = nullptr;
  if (alignment > alignof(std::max_align_t)) {
    if (posix_memalign(&p, alignment, size) != 0) p = nullptr;
  } else {
    p = std::malloc(size);
  }
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace vorozo::test

// gcc sees free called on what new returned once they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  return replaced_allocation(size, 0);
}
void* operator new[](std::size_t size) {
  return replaced_allocation(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return replaced_allocation(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return replaced_allocation(size, static_cast<std::size_t>(alignment));
}
// The no-throw forms too (the library's temporary buffers take them):
// what one of them hands out, the replaced deletes take back.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return replaced_allocation(size, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return replaced_allocation(size, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop
