// The POSIX terminal and file system: the only place that knows terminal
// control sequences (ECMA-48) and POSIX calls.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console.h"
#include "files.h"

namespace tovamir {
namespace {

// Control sequences only for a terminal that understands them.
bool wants_control_sequences() {
  if (!isatty(STDOUT_FILENO)) return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

// Sleeps until a deadline on the monotonic clock, so a signal or a clock step
// never makes a pause shorter than asked.
void sleep_for(int milliseconds) {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

class Terminal final : public Console {
 public:
  Terminal() : controls_(wants_control_sequences()) {
    // One write per screen: the output is flushed before every wait.
    static char output[1 << 14];
    std::setvbuf(stdout, output, _IOFBF, sizeof output);
  }

  void write(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  // Cursor home, erase the screen, erase the scrollback, as clear(1) does.
  void clear() override { send("\033[H\033[2J\033[3J"); }
  // Black on bright white, then the blank screen repainted in it.
  void colour() override { send("\033[30;107m\033[2J"); }
  void pause(int milliseconds) override {
    std::fflush(stdout);
    sleep_for(milliseconds);
  }
  Encoding encoding() const override { return Encoding::utf8; }

  // Leaves the terminal in its normal colours, the shell prompt on a line of its own.
  void restore() {
    if (input_ended()) send("\n");
    send("\033[0m");
    std::fflush(stdout);
  }

 private:
  void send(std::string_view sequence) {
    if (controls_) write(sequence);
  }

  std::size_t read_raw(char* buffer, std::size_t capacity) override {
    std::fflush(stdout);
    for (;;) {
      const ssize_t got = ::read(STDIN_FILENO, buffer, capacity);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return 0;
    }
  }

  bool controls_;
};

// Signals that a closed terminal or an impatient key sends; held back while a
// file is replaced so that no temporary file is left behind.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGPIPE})
      sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~HeldSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// Where `path` really lives: the file a symbolic link points at, so that
// replacing it keeps the link.
bool real_target(const char* path, char (&target)[PATH_MAX]) {
  struct stat link {};
  if (lstat(path, &link) != 0 || !S_ISLNK(link.st_mode)) {
    if (std::strlen(path) >= sizeof target) return false;
    std::strcpy(target, path);
    return true;
  }
  return realpath(path, target) != nullptr;
}

// The directory that holds `target`.
void directory_of(const char* target, char (&directory)[PATH_MAX]) {
  const char* slash = std::strrchr(target, '/');
  if (slash == nullptr)
    std::strcpy(directory, ".");
  else
    std::snprintf(directory, sizeof directory, "%.*s", static_cast<int>(slash - target + 1), target);
}

// A hidden name beside `target` for the new file, one per process and attempt.
using TemporaryName = char[PATH_MAX + 32];
void temporary_name(const char* target, unsigned attempt, TemporaryName& name) {
  const char* slash = std::strrchr(target, '/');
  const int directory = slash == nullptr ? 0 : static_cast<int>(slash - target + 1);
  std::snprintf(name, sizeof name, "%.*s.%s.%ld.%u", directory, target, target + directory,
                static_cast<long>(getpid()), attempt);
}

// A file without a name in the directory of `target`, where the system has
// them: even a SIGKILL while it is written leaves nothing behind. -1 if not.
int open_unnamed(const char* target) {
#ifdef O_TMPFILE
  char directory[PATH_MAX];
  directory_of(target, directory);
  return ::open(directory, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
  (void)target;
  return -1;
#endif
}

// Gives the unnamed file `fd` a temporary name, for the rename.
bool name_unnamed(int fd, const char* target, TemporaryName& name) {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temporary_name(target, attempt, name);
    if (linkat(AT_FDCWD, self, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// A fresh named file beside `target`, made with mode 0666 less the umask.
int create_named(const char* target, TemporaryName& name) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temporary_name(target, attempt, name);
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Makes a rename in the directory of `target` survive a power cut.
void sync_directory(const char* target) {
  char directory[PATH_MAX];
  directory_of(target, directory);
  const int fd = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  ::close(fd);
}

}  // namespace

int run_on_terminal(int (*session)(Console&)) {
  Terminal terminal;
  const int status = session(terminal);
  terminal.restore();
  return status;
}

StoredFile::StoredFile(const char* path) {
  // Not blocking on a FIFO put in the file's place; regular files ignore the flag.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
      stream_ = fdopen(fd, "r");
    if (stream_ == nullptr) ::close(fd);
    // Read straight into the caller's block, with no buffer of its own.
    if (stream_ != nullptr) std::setvbuf(stream_, nullptr, _IONBF, 0);
    state_ = stream_ != nullptr ? State::readable : State::unreadable;
    return;
  }
  if (errno != ENOENT) {
    state_ = State::unreadable;
    return;
  }
  // Missing, or a symbolic link to nothing: only the first may be created.
  const int created = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (created >= 0) ::close(created);
  state_ = created < 0 && errno == EEXIST ? State::unreadable : State::absent;
}

bool replace_file(const char* path, std::string_view bytes) {
  char target[PATH_MAX];
  if (!real_target(path, target)) return false;
  struct stat old {};
  const bool existed = stat(target, &old) == 0;

  const HeldSignals held;
  TemporaryName temporary;
  int fd = open_unnamed(target);
  const bool unnamed = fd >= 0;
  if (!unnamed) fd = create_named(target, temporary);
  if (fd < 0) return false;
  bool named = !unnamed;
  bool written = (!existed || fchmod(fd, old.st_mode & 07777) == 0) && write_all(fd, bytes) &&
                 fsync(fd) == 0;
  if (written && unnamed) named = written = name_unnamed(fd, target, temporary);
  written = ::close(fd) == 0 && written;
  if (!written || std::rename(temporary, target) != 0) {
    if (named) unlink(temporary);
    return false;
  }
  sync_directory(target);
  return true;
}

}  // namespace tovamir
