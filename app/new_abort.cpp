// The global allocation functions of the static ARMv6 program: memory from
// malloc, and the program ends at once where there is none. libc++'s own
// throw std::bad_alloc, which nothing in a program built without exceptions
// catches, and bring the C++ library's exception machinery and its demangler
// into the static program.
#include <cstdlib>
#include <new>

void* operator new(std::size_t size) {
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  std::abort();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
