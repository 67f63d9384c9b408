// Preloaded into the real program by the fault tests (LD_PRELOAD):
//   TOVAMIR_SHIM_NO_SLEEP  pauses return at once, so a whole session takes milliseconds;
//   TOVAMIR_SHIM_SLEEP_FROM the first N pauses return at once, the later ones are real;
//   TOVAMIR_SHIM_ENOSPC    writes to any file but the standard streams fail as on a full disk,
//                          and so does reserving room for one;
//   TOVAMIR_SHIM_SAVE_OVER the file it names is renamed over ranking.txt when a file is first
//                          cut to length, as an editor saves while the board is written in place;
//   TOVAMIR_SHIM_NO_LOCKS  flock fails with ENOLCK, as on a file system that has no locks;
//   TOVAMIR_SHIM_HANG_UP   SIGHUP is raised as a file is renamed or cut to length, as if the
//                          terminal closed while the board is written;
//   TOVAMIR_SHIM_SLOW_SYNC every fsync and fdatasync takes this many milliseconds more, as on
//                          an SD card, a USB stick or a busy file server.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

bool enabled(const char* name) { return std::getenv(name) != nullptr; }

// Looked up on first use; plain pointers, so the shim needs no C++ runtime.
using Sleep = int (*)(clockid_t, int, const timespec*, timespec*);
using Write = ssize_t (*)(int, const void*, size_t);
using Reserve = int (*)(int, off_t, off_t);
using Truncate = int (*)(int, off_t);
using Lock = int (*)(int, int);
using Sync = int (*)(int);
using Rename = int (*)(const char*, const char*);
using RenameAt = int (*)(int, const char*, int, const char*);
Sleep real_sleep = nullptr;
Write real_write = nullptr;
Reserve real_reserve = nullptr;
Truncate real_truncate = nullptr;
Lock real_lock = nullptr;
Sync real_fsync = nullptr;
Sync real_fdatasync = nullptr;
Rename real_rename = nullptr;
RenameAt real_renameat = nullptr;
bool saved_over = false;
int pauses = 0;

// The delay TOVAMIR_SHIM_SLOW_SYNC asks for, slept for real whatever the other settings.
void slow_sync() {
  const char* delay = std::getenv("TOVAMIR_SHIM_SLOW_SYNC");
  if (delay == nullptr) return;
  const long milliseconds = std::atol(delay);
  const timespec pause{milliseconds / 1000, milliseconds % 1000 * 1'000'000};
  if (real_sleep == nullptr) real_sleep = reinterpret_cast<Sleep>(dlsym(RTLD_NEXT, "clock_nanosleep"));
  real_sleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
}

}  // namespace

extern "C" {

int clock_nanosleep(clockid_t clock, int flags, const timespec* request, timespec* remain) {
  if (enabled("TOVAMIR_SHIM_NO_SLEEP")) return 0;
  const char* from = std::getenv("TOVAMIR_SHIM_SLEEP_FROM");
  if (from != nullptr && pauses++ < std::atoi(from)) return 0;
  if (real_sleep == nullptr) real_sleep = reinterpret_cast<Sleep>(dlsym(RTLD_NEXT, "clock_nanosleep"));
  return real_sleep(clock, flags, request, remain);
}

ssize_t write(int fd, const void* bytes, size_t count) {
  if (fd > 2 && enabled("TOVAMIR_SHIM_ENOSPC")) {
    errno = ENOSPC;
    return -1;
  }
  if (real_write == nullptr) real_write = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  return real_write(fd, bytes, count);
}

// Both names: with 64-bit file offsets the program calls the second.
int posix_fallocate(int fd, off_t offset, off_t length) {
  if (enabled("TOVAMIR_SHIM_ENOSPC")) return ENOSPC;
  if (real_reserve == nullptr) real_reserve = reinterpret_cast<Reserve>(dlsym(RTLD_NEXT, "posix_fallocate"));
  return real_reserve(fd, offset, length);
}
int posix_fallocate64(int fd, off_t offset, off_t length) { return posix_fallocate(fd, offset, length); }

// Both names, as for posix_fallocate.
int ftruncate(int fd, off_t length) {
  if (enabled("TOVAMIR_SHIM_HANG_UP")) raise(SIGHUP);
  const char* saved = std::getenv("TOVAMIR_SHIM_SAVE_OVER");
  if (saved != nullptr && !saved_over) {
    saved_over = true;
    std::rename(saved, "ranking.txt");
  }
  if (real_truncate == nullptr) real_truncate = reinterpret_cast<Truncate>(dlsym(RTLD_NEXT, "ftruncate"));
  return real_truncate(fd, length);
}
int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

int rename(const char* from, const char* to) {
  if (enabled("TOVAMIR_SHIM_HANG_UP")) raise(SIGHUP);
  if (real_rename == nullptr) real_rename = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  return real_rename(from, to);
}

// The store renames relative to the board's folder.
int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  if (enabled("TOVAMIR_SHIM_HANG_UP")) raise(SIGHUP);
  if (real_renameat == nullptr) real_renameat = reinterpret_cast<RenameAt>(dlsym(RTLD_NEXT, "renameat"));
  return real_renameat(from_folder, from, to_folder, to);
}

int flock(int fd, int operation) {
  if (enabled("TOVAMIR_SHIM_NO_LOCKS")) {
    errno = ENOLCK;
    return -1;
  }
  if (real_lock == nullptr) real_lock = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "flock"));
  return real_lock(fd, operation);
}

int fsync(int fd) {
  slow_sync();
  if (real_fsync == nullptr) real_fsync = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
  return real_fsync(fd);
}

int fdatasync(int fd) {
  slow_sync();
  if (real_fdatasync == nullptr) real_fdatasync = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fdatasync"));
  return real_fdatasync(fd);
}

}  // extern "C"
