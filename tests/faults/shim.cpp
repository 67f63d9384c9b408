// Preloaded into the real program by the fault tests (LD_PRELOAD):
//   TOVAMIR_SHIM_NO_SLEEP  pauses return at once, so a whole session takes milliseconds;
//   TOVAMIR_SHIM_SLEEP_FROM the first N pauses return at once, the later ones are real;
//                          a pause is a sleep of half a second or more, whatever call makes
//                          it, so that the lock's polling, in hundredths of a second, stays real;
//                          the monotonic clock then runs ahead by the pauses skipped;
//   TOVAMIR_SHIM_ENOSPC    writes to any file but the standard streams fail as on a full disk,
//                          and so does reserving room for one;
//   TOVAMIR_SHIM_SAVE_OVER the file it names is renamed over ranking.txt when a file is first
//                          cut to length, as an editor saves while the board is written in place;
//   TOVAMIR_SHIM_SAVE_AFTER the file it names is renamed over ranking.txt just after a file is
//                          first renamed there, as a classmate's or an editor's file may land
//                          on the name the moment the new board took it;
//   TOVAMIR_SHIM_SAVE_TORN the first write of more bytes than it names to a file stops after
//                          that many, and a copy of ranking.txt as it is then is renamed over
//                          it, as an editor saves that read the board half-way through a write;
//   TOVAMIR_SHIM_NO_LOCKS  flock fails with ENOLCK, as on a file system that has no locks;
//   TOVAMIR_SHIM_NFS_LOCKS an exclusive flock on a descriptor not open for writing fails with
//                          EBADF, as Linux's NFS client answers, which takes flock as a lock on
//                          the whole file's bytes;
//   TOVAMIR_SHIM_HANG_UP   the signal of this number is raised as a file is renamed or cut to
//                          length: SIGHUP as if the terminal closed while the board is
//                          written, SIGINT as if Ctrl-C were pressed then, SIGTERM as if
//                          `kill` were run;
//   TOVAMIR_SHIM_SLOW_SYNC every fsync and fdatasync takes this many milliseconds more, as on
//                          an SD card, a USB stick or a busy file server;
//   TOVAMIR_SHIM_SLOW_RENAME a file renamed over ranking.txt is there at once, but the rename
//                          returns this many milliseconds later, as a busy file server answers;
//   TOVAMIR_SHIM_CLOCK     the calendar clock reads the second it names at its first look and
//                          one second more at each look after, as a second passes between questions;
//   TOVAMIR_SHIM_NO_RESERVE reserving room without lengthening a file fails with EOPNOTSUPP, as
//                          on a file system that cannot;
//   TOVAMIR_SHIM_FAST_CLOCK the monotonic clock runs this many times as fast from its first
//                          look, so a wait measured on it passes without sleeping it through;
//   TOVAMIR_SHIM_CALLS     each write, reservation, cut, sync and rename of a file is added as a
//                          line to the file it names: the call, then each file's full path, the
//                          descriptor's as /proc tells it;
//   TOVAMIR_SHIM_HOLD_READ while the file it names exists, a read of ranking.txt from its first
//                          byte removes that file and never returns, as a read of a board that
//                          goes on for hours: a signal the program does not hold ends it there;
//   TOVAMIR_SHIM_LOOK_AWAY each open of ranking.txt to write it is added as a line to the file it
//                          names; every other one fails as if the board were replaced between
//                          the look and the open, and each one between opens it and renames a
//                          copy over it, so that its lock guards nothing: a board that moves
//                          under every look;
//   TOVAMIR_SHIM_PROTECTED_HARDLINKS /proc/sys/fs/protected_hardlinks reads as this value (0 or 1)
//                          whatever the machine's, as the kernel's own default or systemd's sets
//                          it: the real setting is machine-wide, and tests run side by side.

// The plain declarations, whatever the build defines: the shim defines both
// names of each call that has a 64-bit variant, each with its own types.
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board_name.h"

namespace {

bool enabled(const char* name) { return std::getenv(name) != nullptr; }

void note(const char* call, int fd);
void save_copy_over_board();
void note_paths(const char* call, const char* from, const char* to);
void note_paths(const char* call, int from_at, const char* from, int to_at, const char* to);
void path_of(int fd, char (&path)[PATH_MAX]);

// A timespec with 64-bit seconds, as 32-bit systems pass it to the calls
// named ..._time64 or ...64.
struct Timespec64 {
  std::int64_t tv_sec;
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  std::int32_t padding;
  std::int32_t tv_nsec;
#else
  std::int32_t tv_nsec;
  std::int32_t padding;
#endif
};

// Looked up on first use; plain pointers, so the shim needs no C++ runtime.
using ClockTime = int (*)(clockid_t, timespec*);
using ClockTime64 = int (*)(clockid_t, Timespec64*);
using ClockSleep = int (*)(clockid_t, int, const timespec*, timespec*);
using ClockSleep64 = int (*)(clockid_t, int, const Timespec64*, Timespec64*);
using Sleep = int (*)(const timespec*, timespec*);
using Sleep64 = int (*)(const Timespec64*, Timespec64*);
using SleepSeconds = unsigned (*)(unsigned);
using SleepMicroseconds = int (*)(useconds_t);
using Read = ssize_t (*)(int, void*, size_t);
using Write = ssize_t (*)(int, const void*, size_t);
using Reserve = int (*)(int, off_t, off_t);
using Reserve64 = int (*)(int, off64_t, off64_t);
using Truncate = int (*)(int, off_t);
using Truncate64 = int (*)(int, off64_t);
using Lock = int (*)(int, int);
using Sync = int (*)(int);
using Rename = int (*)(const char*, const char*);
using RenameAt = int (*)(int, const char*, int, const char*);
ClockTime real_clock_time = nullptr;
ClockTime64 real_clock_time64 = nullptr;
ClockSleep real_clock_sleep = nullptr;
ClockSleep64 real_clock_sleep64 = nullptr;
Sleep real_sleep = nullptr;
Sleep64 real_sleep64 = nullptr;
SleepSeconds real_sleep_seconds = nullptr;
SleepMicroseconds real_sleep_microseconds = nullptr;
Read real_read = nullptr;
Write real_write = nullptr;
Reserve real_reserve = nullptr;
Reserve64 real_reserve64 = nullptr;
Truncate real_truncate = nullptr;
Truncate64 real_truncate64 = nullptr;
Lock real_lock = nullptr;
Sync real_fsync = nullptr;
Sync real_fdatasync = nullptr;
Rename real_rename = nullptr;
RenameAt real_renameat = nullptr;
bool saved_over = false;
int pauses = 0;

template <typename Function>
Function next(Function& real, const char* name) {
  if (real == nullptr) real = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
  return real;
}

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
// The program's pauses last a second or more; the lock's polling sleeps for
// hundredths of a second and must stay real, or a copy waiting for the lock
// gives up at once.
constexpr std::int64_t kPauseFromNanoseconds = kNanosecondsPerSecond / 2;

// The sleeps skipped so far. The monotonic clocks, as the program reads
// them, run ahead by as much: a pause that sleeps until a deadline, and
// sleeps again after a sleep that returned early, finds its deadline passed.
std::int64_t skipped_total = 0;

bool shifted(clockid_t clock) {
  return clock == CLOCK_MONOTONIC || clock == CLOCK_MONOTONIC_RAW || clock == CLOCK_MONOTONIC_COARSE ||
         clock == CLOCK_BOOTTIME;
}

template <typename Time>
std::int64_t nanoseconds(const Time& time) {
  return static_cast<std::int64_t>(time.tv_sec) * kNanosecondsPerSecond + time.tv_nsec;
}

template <typename Time>
Time time_of(std::int64_t nanoseconds) {
  Time time{};
  time.tv_sec = static_cast<decltype(time.tv_sec)>(nanoseconds / kNanosecondsPerSecond);
  time.tv_nsec = static_cast<decltype(time.tv_nsec)>(nanoseconds % kNanosecondsPerSecond);
  return time;
}

// The monotonic clocks as TOVAMIR_SHIM_FAST_CLOCK runs them, from the first
// look on: `seen` from the real time, `real_of` back.
std::int64_t first_look = -1;
std::int64_t speed() {
  const char* fast = std::getenv("TOVAMIR_SHIM_FAST_CLOCK");
  return fast == nullptr ? 1 : std::atoll(fast);
}
std::int64_t seen(std::int64_t real) {
  if (first_look < 0) first_look = real;
  return first_look + (real - first_look) * speed() + skipped_total;
}
std::int64_t real_of(std::int64_t shown) {
  return first_look < 0 ? shown - skipped_total : first_look + (shown - skipped_total - first_look) / speed();
}

// Now on `clock` as the program sees it.
std::int64_t now_on(clockid_t clock) {
  timespec now{};
  next(real_clock_time, "clock_gettime")(clock, &now);
  return shifted(clock) ? seen(nanoseconds(now)) : nanoseconds(now);
}

// Whether a sleep of `nanoseconds` returns at once; the clocks then move on
// by as much.
bool skipped(std::int64_t nanoseconds) {
  if (nanoseconds < kPauseFromNanoseconds) return false;
  const char* from = std::getenv("TOVAMIR_SHIM_SLEEP_FROM");
  if (!enabled("TOVAMIR_SHIM_NO_SLEEP") && !(from != nullptr && pauses++ < std::atoi(from))) return false;
  skipped_total += nanoseconds;
  return true;
}

// clock_nanosleep under either name: skipped, or slept on the real clock.
template <typename Time, typename Real>
int sleep_on(clockid_t clock, int flags, const Time* request, Time* remain, Real real) {
  const std::int64_t asked = nanoseconds(*request);
  const bool until = (flags & TIMER_ABSTIME) != 0;
  if (skipped(until ? asked - now_on(clock) : asked)) return 0;
  if (!until || !shifted(clock)) return real(clock, flags, request, remain);
  const Time deadline = time_of<Time>(real_of(asked));
  return real(clock, flags, &deadline, remain);
}

template <typename Time>
int read_clock(clockid_t clock, Time* now, int got) {
  if (got == 0 && shifted(clock)) *now = time_of<Time>(seen(nanoseconds(*now)));
  return got;
}

// The delay that `setting` asks for, slept for real whatever the other settings.
void slow(const char* setting) {
  const char* delay = std::getenv(setting);
  if (delay == nullptr) return;
  const long milliseconds = std::atol(delay);
  const timespec pause{milliseconds / 1000, milliseconds % 1000 * 1'000'000};
  next(real_clock_sleep, "clock_nanosleep")(CLOCK_MONOTONIC, 0, &pause, nullptr);
}

// Whether `fd` is the board, about to be read from its first byte.
bool reading_board_from_front(int fd) {
  if (fd <= 2 || lseek(fd, 0, SEEK_CUR) != 0) return false;
  char path[PATH_MAX];
  path_of(fd, path);
  const char* const name = std::strrchr(path, '/');
  return name != nullptr && std::strcmp(name + 1, testing_support::kBoardFile) == 0;
}

}  // namespace

extern "C" {

// Every call that reads the clock or sleeps, under each of its names: with
// 64-bit time a 32-bit program calls the ..._time64 and ...64 ones.
int clock_gettime(clockid_t clock, timespec* now) {
  return read_clock(clock, now, next(real_clock_time, "clock_gettime")(clock, now));
}

int clock_nanosleep(clockid_t clock, int flags, const timespec* request, timespec* remain) {
  return sleep_on(clock, flags, request, remain, next(real_clock_sleep, "clock_nanosleep"));
}

int nanosleep(const timespec* request, timespec* remain) {
  if (skipped(nanoseconds(*request))) return 0;
  return next(real_sleep, "nanosleep")(request, remain);
}

#if __TIMESIZE == 32
int __clock_gettime64(clockid_t clock, Timespec64* now) {
  return read_clock(clock, now, next(real_clock_time64, "__clock_gettime64")(clock, now));
}

int __clock_nanosleep_time64(clockid_t clock, int flags, const Timespec64* request, Timespec64* remain) {
  return sleep_on(clock, flags, request, remain, next(real_clock_sleep64, "__clock_nanosleep_time64"));
}

int __nanosleep64(const Timespec64* request, Timespec64* remain) {
  if (skipped(nanoseconds(*request))) return 0;
  return next(real_sleep64, "__nanosleep64")(request, remain);
}
#endif

unsigned sleep(unsigned seconds) {
  if (skipped(std::int64_t{seconds} * kNanosecondsPerSecond)) return 0;
  return next(real_sleep_seconds, "sleep")(seconds);
}

int usleep(useconds_t microseconds) {
  if (skipped(std::int64_t{microseconds} * 1000)) return 0;
  return next(real_sleep_microseconds, "usleep")(microseconds);
}

ssize_t read(int fd, void* bytes, size_t count) {
  const char* hold = std::getenv("TOVAMIR_SHIM_HOLD_READ");
  // Removing the file tells the test that the read is held, and holds one read only.
  if (hold != nullptr && reading_board_from_front(fd) && unlink(hold) == 0)
    for (;;) pause();
  return next(real_read, "read")(fd, bytes, count);
}

ssize_t write(int fd, const void* bytes, size_t count) {
  if (fd > 2 && enabled("TOVAMIR_SHIM_ENOSPC")) {
    errno = ENOSPC;
    return -1;
  }
  if (fd > 2) note("write", fd);
  const char* torn = std::getenv("TOVAMIR_SHIM_SAVE_TORN");
  const size_t part = torn == nullptr ? 0 : static_cast<size_t>(std::atol(torn));
  if (fd > 2 && torn != nullptr && !saved_over && count > part) {
    saved_over = true;
    const ssize_t wrote = next(real_write, "write")(fd, bytes, part);
    save_copy_over_board();
    return wrote;
  }
  return next(real_write, "write")(fd, bytes, count);
}

// Both names: with 64-bit file offsets the program calls the second.
int posix_fallocate(int fd, off_t offset, off_t size) {
  if (enabled("TOVAMIR_SHIM_ENOSPC")) return ENOSPC;
  note("reserve", fd);
  return next(real_reserve, "posix_fallocate")(fd, offset, size);
}
int posix_fallocate64(int fd, off64_t offset, off64_t size) {
  if (enabled("TOVAMIR_SHIM_ENOSPC")) return ENOSPC;
  note("reserve", fd);
  return next(real_reserve64, "posix_fallocate64")(fd, offset, size);
}

// The signal TOVAMIR_SHIM_HANG_UP names, raised while the board is written.
void hang_up() {
  const char* signal = std::getenv("TOVAMIR_SHIM_HANG_UP");
  if (signal != nullptr) raise(std::atoi(signal));
}

// What cutting the board to length brings about, under either name.
void cutting() {
  hang_up();
  const char* saved = std::getenv("TOVAMIR_SHIM_SAVE_OVER");
  if (saved != nullptr && !saved_over) {
    saved_over = true;
    std::rename(saved, testing_support::kBoardFile);
  }
}

// Both names, as for posix_fallocate.
int ftruncate(int fd, off_t size) {
  cutting();
  note("cut", fd);
  return next(real_truncate, "ftruncate")(fd, size);
}
int ftruncate64(int fd, off64_t size) {
  cutting();
  note("cut", fd);
  return next(real_truncate64, "ftruncate64")(fd, size);
}

int rename(const char* from, const char* to) {
  hang_up();
  note_paths("rename", from, to);
  return next(real_rename, "rename")(from, to);
}

// The store renames relative to the board's folder.
int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  hang_up();
  note_paths("rename", from_folder, from, to_folder, to);
  const int renamed = next(real_renameat, "renameat")(from_folder, from, to_folder, to);
  const char* after = std::getenv("TOVAMIR_SHIM_SAVE_AFTER");
  const bool onto_board = renamed == 0 && std::strcmp(to, testing_support::kBoardFile) == 0;
  if (onto_board && after != nullptr && !saved_over) {
    saved_over = true;
    next(real_rename, "rename")(after, testing_support::kBoardFile);
  }
  if (onto_board) slow("TOVAMIR_SHIM_SLOW_RENAME");
  return renamed;
}

int flock(int fd, int operation) {
  if (enabled("TOVAMIR_SHIM_NO_LOCKS")) {
    errno = ENOLCK;
    return -1;
  }
  if (enabled("TOVAMIR_SHIM_NFS_LOCKS") && (operation & LOCK_EX) != 0 &&
      (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
    errno = EBADF;
    return -1;
  }
  return next(real_lock, "flock")(fd, operation);
}

int fsync(int fd) {
  note("sync", fd);
  slow("TOVAMIR_SHIM_SLOW_SYNC");
  return next(real_fsync, "fsync")(fd);
}

int fdatasync(int fd) {
  note("sync", fd);
  slow("TOVAMIR_SHIM_SLOW_SYNC");
  return next(real_fdatasync, "fdatasync")(fd);
}

}  // extern "C"

namespace {

using Allocate = int (*)(int, int, off_t, off_t);
using Allocate64 = int (*)(int, int, off64_t, off64_t);
using RenameAt2 = int (*)(int, const char*, int, const char*, unsigned);
using Clock = time_t (*)(time_t*);
using Clock64 = std::int64_t (*)(std::int64_t*);
Allocate real_allocate = nullptr;
Allocate64 real_allocate64 = nullptr;
RenameAt2 real_renameat2 = nullptr;
using Open = int (*)(const char*, int, ...);
Open real_open = nullptr;
Open real_open64 = nullptr;
using OpenAt = int (*)(int, const char*, int, ...);
OpenAt real_openat = nullptr;
OpenAt real_openat64 = nullptr;
using CheckedOpenAt = int (*)(int, const char*, int);
CheckedOpenAt real_checked_openat = nullptr;
CheckedOpenAt real_checked_openat64 = nullptr;
int looks_log = -1;
long board_opens = 0;
Clock real_time = nullptr;
Clock64 real_time64 = nullptr;
long long looks = 0;

// The calendar clock as TOVAMIR_SHIM_CLOCK sets it, or as `real` reads it.
template <typename Seconds, typename Real>
Seconds calendar(Seconds* now, Real real) {
  const char* clock = std::getenv("TOVAMIR_SHIM_CLOCK");
  const Seconds seconds =
      clock == nullptr ? real(nullptr) : static_cast<Seconds>(std::strtoll(clock, nullptr, 10) + looks++);
  if (now != nullptr) *now = seconds;
  return seconds;
}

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

void save_copy_over_board() {
  static char copy[1 << 16];
  const int from = ::open("ranking.txt", O_RDONLY | O_CLOEXEC);
  if (from < 0) return;
  const ssize_t size = ::read(from, copy, sizeof copy);
  ::close(from);
  const int to = ::open("ranking.txt.torn", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (to < 0) return;
  if (size > 0) pass_write(to, copy, static_cast<size_t>(size));
  ::close(to);
  next(real_rename, "rename")("ranking.txt.torn", "ranking.txt");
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

// The kernel's hard-link setting as TOVAMIR_SHIM_PROTECTED_HARDLINKS says, on
// a pipe that holds it; every other file opened as asked.
int open_as(const char* path, int flags, mode_t mode, Open real) {
  const char* protection = std::getenv("TOVAMIR_SHIM_PROTECTED_HARDLINKS");
  if (protection == nullptr || std::strcmp(path, "/proc/sys/fs/protected_hardlinks") != 0)
    return real(path, flags, mode);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  char value[] = {protection[0], '\n'};
  pass_write(ends[1], value, sizeof value);
  ::close(ends[1]);
  return ends[0];
}

// An open in a folder, the board's for writing moved as TOVAMIR_SHIM_LOOK_AWAY says.
template <typename Real>
int open_at_as(int folder, const char* name, int flags, mode_t mode, Real real) {
  const char* looks = std::getenv("TOVAMIR_SHIM_LOOK_AWAY");
  const bool writing = (flags & O_ACCMODE) != O_RDONLY && (flags & (O_PATH | O_CREAT)) == 0;
  if (looks == nullptr || !writing || std::strcmp(name, testing_support::kBoardFile) != 0)
    return real(folder, name, flags, mode);
  if (looks_log < 0) looks_log = ::open(looks, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  pass_write(looks_log, "open\n", 5);
  if (board_opens++ % 2 == 0) {
    errno = ENOENT;
    return -1;
  }
  const int fd = real(folder, name, flags, mode);
  save_copy_over_board();
  return fd;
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
int fallocate64(int fd, int mode, off64_t offset, off64_t length) {
  if (enabled("TOVAMIR_SHIM_ENOSPC") || enabled("TOVAMIR_SHIM_NO_RESERVE")) {
    errno = enabled("TOVAMIR_SHIM_ENOSPC") ? ENOSPC : EOPNOTSUPP;
    return -1;
  }
  note("reserve", fd);
  return next(real_allocate64, "fallocate64")(fd, mode, offset, length);
}

int renameat2(int from_at, const char* from, int to_at, const char* to, unsigned flags) {
  note_paths("rename", from_at, from, to_at, to);
  if (real_renameat2 == nullptr) real_renameat2 = reinterpret_cast<RenameAt2>(dlsym(RTLD_NEXT, "renameat2"));
  return real_renameat2(from_at, from, to_at, to, flags);
}

// Both names, as for posix_fallocate.
int open(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(rest, int)) : 0;
  va_end(rest);
  return open_as(path, flags, mode, next(real_open, "open"));
}
int open64(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(rest, int)) : 0;
  va_end(rest);
  return open_as(path, flags, mode, next(real_open64, "open64"));
}

// Both names, as for posix_fallocate.
int openat(int folder, const char* name, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(rest, int)) : 0;
  va_end(rest);
  return open_at_as(folder, name, flags, mode, next(real_openat, "openat"));
}
int openat64(int folder, const char* name, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(rest, int)) : 0;
  va_end(rest);
  return open_at_as(folder, name, flags, mode, next(real_openat64, "openat64"));
}

// The names a fortified build calls where an open passes no mode: the C
// library's own, so reserved.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
int __openat_2(int folder, const char* name, int flags) {
  const CheckedOpenAt real = next(real_checked_openat, "__openat_2");
  return open_at_as(folder, name, flags, 0,
                    [real](int at, const char* path, int how, mode_t) { return real(at, path, how); });
}
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
int __openat64_2(int folder, const char* name, int flags) {
  const CheckedOpenAt real = next(real_checked_openat64, "__openat64_2");
  return open_at_as(folder, name, flags, 0,
                    [real](int at, const char* path, int how, mode_t) { return real(at, path, how); });
}

// Under both names, as for the sleeps.
time_t time(time_t* now) { return calendar(now, next(real_time, "time")); }
#if __TIMESIZE == 32
std::int64_t __time64(std::int64_t* now) { return calendar(now, next(real_time64, "__time64")); }
#endif

}  // extern "C"
