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
//                          an SD card, a USB stick or a busy file server;
//   TOVAMIR_SHIM_CLOCK     the calendar clock reads the second it names at its first look and
//                          one second more at each look after, as a second passes between questions;
//   TOVAMIR_SHIM_NO_RESERVE reserving room without lengthening a file fails with EOPNOTSUPP, as
//                          on a file system that cannot;
//   TOVAMIR_SHIM_CALLS     each write, reservation, cut, sync and rename of a file is added as a
//                          line to the file it names: the call, then each file's full path, the
//                          descriptor's as /proc tells it.

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board_name.h"

namespace {

bool enabled(const char* name) { return std::getenv(name) != nullptr; }

void note(const char* call, int fd);
void note_paths(const char* call, const char* from, const char* to);
void note_paths(const char* call, int from_at, const char* from, int to_at, const char* to);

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
  if (fd > 2) note("write", fd);
  if (real_write == nullptr) real_write = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  return real_write(fd, bytes, count);
}

// Both names: with 64-bit file offsets the program calls the second.
int posix_fallocate(int fd, off_t offset, off_t length) {
  if (enabled("TOVAMIR_SHIM_ENOSPC")) return ENOSPC;
  note("reserve", fd);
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
    std::rename(saved, testing_support::kBoardFile);
  }
  note("cut", fd);
  if (real_truncate == nullptr) real_truncate = reinterpret_cast<Truncate>(dlsym(RTLD_NEXT, "ftruncate"));
  return real_truncate(fd, length);
}
int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

int rename(const char* from, const char* to) {
  if (enabled("TOVAMIR_SHIM_HANG_UP")) raise(SIGHUP);
  note_paths("rename", from, to);
  if (real_rename == nullptr) real_rename = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  return real_rename(from, to);
}

// The store renames relative to the board's folder.
int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  if (enabled("TOVAMIR_SHIM_HANG_UP")) raise(SIGHUP);
  note_paths("rename", from_folder, from, to_folder, to);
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
  note("sync", fd);
  slow_sync();
  if (real_fsync == nullptr) real_fsync = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
  return real_fsync(fd);
}

int fdatasync(int fd) {
  note("sync", fd);
  slow_sync();
  if (real_fdatasync == nullptr) real_fdatasync = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fdatasync"));
  return real_fdatasync(fd);
}

}  // extern "C"

namespace {

using Allocate = int (*)(int, int, off_t, off_t);
using RenameAt2 = int (*)(int, const char*, int, const char*, unsigned);
using Clock = time_t (*)(time_t*);
Allocate real_allocate = nullptr;
RenameAt2 real_renameat2 = nullptr;
Clock real_time = nullptr;
long long looks = 0;

ssize_t pass_write(int fd, const void* bytes, size_t count) {
  if (real_write == nullptr) real_write = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  return real_write(fd, bytes, count);
}

// The log of calls, opened on its first line; -1 when none is kept.
int calls_log() {
  static int fd = -2;
  if (fd == -2) {
    const char* path = std::getenv("TOVAMIR_SHIM_CALLS");
    fd = path == nullptr ? -1 : ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  return fd;
}

// The full path of what `fd` is open on, or of `name` seen from the
// directory `at` (AT_FDCWD: the working one).
void path_of(int fd, char (&path)[PATH_MAX]) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  path[length < 0 ? 0 : length] = '\0';
}
void path_of(int at, const char* name, char (&path)[PATH_MAX]) {
  char directory[PATH_MAX] = "";
  if (name[0] != '/') {
    if (at == AT_FDCWD) {
      if (getcwd(directory, sizeof directory) == nullptr) directory[0] = '\0';
    } else {
      path_of(at, directory);
    }
  }
  std::snprintf(path, sizeof path, "%s%s%s", directory, name[0] == '/' ? "" : "/", name);
}

void add_line(const char* call, const char* first, const char* second) {
  char line[2 * PATH_MAX + 32];
  const int length = std::snprintf(line, sizeof line, "%s %s%s%s\n", call, first, *second ? " " : "", second);
  if (length > 0) pass_write(calls_log(), line, std::strlen(line));
}

void note(const char* call, int fd) {
  if (calls_log() < 0) return;
  char path[PATH_MAX];
  path_of(fd, path);
  add_line(call, path, "");
}

void note_paths(const char* call, int from_at, const char* from, int to_at, const char* to) {
  if (calls_log() < 0) return;
  char first[PATH_MAX], second[PATH_MAX];
  path_of(from_at, from, first);
  path_of(to_at, to, second);
  add_line(call, first, second);
}

void note_paths(const char* call, const char* from, const char* to) {
  note_paths(call, AT_FDCWD, from, AT_FDCWD, to);
}

}  // namespace

extern "C" {

// Both names, as for posix_fallocate.
int fallocate(int fd, int mode, off_t offset, off_t length) {
  if (enabled("TOVAMIR_SHIM_ENOSPC") || enabled("TOVAMIR_SHIM_NO_RESERVE")) {
    errno = enabled("TOVAMIR_SHIM_ENOSPC") ? ENOSPC : EOPNOTSUPP;
    return -1;
  }
  note("reserve", fd);
  if (real_allocate == nullptr) real_allocate = reinterpret_cast<Allocate>(dlsym(RTLD_NEXT, "fallocate"));
  return real_allocate(fd, mode, offset, length);
}
int fallocate64(int fd, int mode, off_t offset, off_t length) { return fallocate(fd, mode, offset, length); }

int renameat2(int from_at, const char* from, int to_at, const char* to, unsigned flags) {
  note_paths("rename", from_at, from, to_at, to);
  if (real_renameat2 == nullptr) real_renameat2 = reinterpret_cast<RenameAt2>(dlsym(RTLD_NEXT, "renameat2"));
  return real_renameat2(from_at, from, to_at, to, flags);
}

time_t time(time_t* now) {
  const char* clock = std::getenv("TOVAMIR_SHIM_CLOCK");
  if (real_time == nullptr) real_time = reinterpret_cast<Clock>(dlsym(RTLD_NEXT, "time"));
  const time_t seconds =
      clock == nullptr ? real_time(nullptr) : static_cast<time_t>(std::strtoll(clock, nullptr, 10) + looks++);
  if (now != nullptr) *now = seconds;
  return seconds;
}

}  // extern "C"
