// Preloaded into the real program by the fault tests (LD_PRELOAD):
//   TOVAMIR_SHIM_NO_SLEEP  pauses return at once, so a whole session takes milliseconds;
//   TOVAMIR_SHIM_ENOSPC    writes to any file but the standard streams fail as on a full disk.

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

bool enabled(const char* name) { return std::getenv(name) != nullptr; }

}  // namespace

extern "C" {

int clock_nanosleep(clockid_t clock, int flags, const timespec* request, timespec* remain) {
  using Real = int (*)(clockid_t, int, const timespec*, timespec*);
  if (enabled("TOVAMIR_SHIM_NO_SLEEP")) return 0;
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "clock_nanosleep"));
  return real(clock, flags, request, remain);
}

ssize_t write(int fd, const void* bytes, size_t count) {
  using Real = ssize_t (*)(int, const void*, size_t);
  if (fd > 2 && enabled("TOVAMIR_SHIM_ENOSPC")) {
    errno = ENOSPC;
    return -1;
  }
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "write"));
  return real(fd, bytes, count);
}

}  // extern "C"
