// The stored board on a POSIX file system: checked before and after opening,
// locked with flock while it is rewritten, replaced in one step where that
// keeps what the file is, and rewritten in place where it does not.

#include "leaderboard/store.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#if __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#define TOVAMIR_HAS_XATTR 1
#endif

namespace tovamir {

const Encoding kBoardEncoding = Encoding::utf8;

namespace {

// The program reads one file at a time; a static block keeps the stack small.
char block[1 << 16];

// An open file read from where it stands, for the word reader.
class FileSource final : public Scanner::Source {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  std::size_t fill(char* buffer, std::size_t capacity) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, capacity);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) {
        failed_ = true;
        return 0;
      }
    }
  }
  bool failed() const override { return failed_; }

 private:
  int fd_;
  bool failed_ = false;
};

// The entries from the front of `fd`; false on a read error.
bool read_stored(int fd, StoredEntries& entries) {
  if (lseek(fd, 0, SEEK_SET) != 0) return false;
  FileSource source(fd);
  Scanner in(source, block, sizeof block);
  entries = read_entries(in, kBoardEncoding);
  return !in.failed();
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A path the store makes: a link's target, a directory, the temporary file.
struct Path {
  char path[PATH_MAX];
};

// The directory that holds `path`, with its final slash, or "" for the working one.
bool directory_of(const char* path, Path& directory) {
  const char* slash = std::strrchr(path, '/');
  const int length = slash == nullptr ? 0 : static_cast<int>(slash - path + 1);
  return std::snprintf(directory.path, sizeof directory.path, "%.*s", length, path) < PATH_MAX;
}

// The directory as a name to open or stat.
const char* opened_as(const Path& directory) { return *directory.path == '\0' ? "." : directory.path; }

// A symbolic link is followed only where Linux's protected_symlinks would
// follow it in a shared sticky directory: a link of the pupil's own or of the
// directory's owner. A classmate cannot plant one that makes somebody else's
// recording overwrite their files.
bool may_follow(const char* path, const struct stat& link) {
  if (link.st_uid == geteuid()) return true;
  Path directory;
  struct stat holder {};
  return directory_of(path, directory) && stat(opened_as(directory), &holder) == 0 &&
         link.st_uid == holder.st_uid;
}

// Where the link at `link` points, read against the link's own directory.
bool link_target(const char* link, Path& next) {
  Path directory;
  char target[PATH_MAX];
  const ssize_t length = readlink(link, target, sizeof target);
  if (length < 0 || length == sizeof target || !directory_of(link, directory)) return false;
  const char* const base = target[0] == '/' ? "" : directory.path;
  return std::snprintf(next.path, sizeof next.path, "%s%.*s", base, static_cast<int>(length), target) <
         PATH_MAX;
}

// Linux gives up after as many links in a row.
constexpr int kMostLinks = 40;

// Follows the links from `path` one at a time, each only where may_follow
// allows it: a link of the pupil's own may lead to a name where a classmate
// has put a link of theirs. `end` is what the last link points to.
bool follow_links(const char* path, const struct stat& link, struct stat& end) {
  Path at;
  if (std::snprintf(at.path, sizeof at.path, "%s", path) >= PATH_MAX) return false;
  end = link;
  for (int hop = 0; hop < kMostLinks; ++hop) {
    Path next;
    if (!may_follow(at.path, end) || !link_target(at.path, next) || lstat(next.path, &end) != 0) return false;
    if (!S_ISLNK(end.st_mode)) return true;
    at = next;
  }
  return false;
}

// The board as one opening found it.
struct Board_file {
  enum Kind { open, missing, refused, moved } kind;
  int fd = -1;
  bool through_link = false;
  struct stat status {};
};

// Opens the board at `path` with `flags`. What the path names is checked
// before it is opened, so that a device or a FIFO is never opened at all, and
// checked again on the descriptor. `moved` means the file changed between the
// two looks, as when another copy has just replaced it: look again.
Board_file open_checked(const char* path, int flags) {
  struct stat named {};
  if (lstat(path, &named) != 0) return {errno == ENOENT ? Board_file::missing : Board_file::refused};
  Board_file board;
  board.through_link = S_ISLNK(named.st_mode);
  struct stat target = named;
  if (board.through_link && !follow_links(path, named, target))
    return {Board_file::refused};  // a link that may not be followed, or one to nothing
  if (!S_ISREG(target.st_mode)) return {Board_file::refused};

  const int fd = ::open(path, flags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC |
                                  (board.through_link ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    if (errno == ENOENT || errno == ELOOP) return {Board_file::moved};
    return {Board_file::refused};
  }
  struct stat again {};
  const bool unchanged = fstat(fd, &board.status) == 0 && same_file(board.status, target) &&
                         (!board.through_link || (lstat(path, &again) == 0 && same_file(again, named)));
  if (!unchanged) {
    ::close(fd);
    return {Board_file::moved};
  }
  board.kind = Board_file::open;
  board.fd = fd;
  return board;
}

// Creates a missing board, empty; never through a symbolic link to nothing.
// False when it cannot be made; EEXIST when another copy made it first.
bool create_empty(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Opens the board, creating it where it is missing. A board that another copy
// has just created, or just replaced, is simply opened again.
Board_file open_board(const char* path, int flags) {
  for (int look = 0; look < 1000; ++look) {
    const Board_file board = open_checked(path, flags);
    if (board.kind == Board_file::missing && !create_empty(path) && errno != EEXIST)
      return {Board_file::refused};
    if (board.kind == Board_file::open || board.kind == Board_file::refused) return board;
  }
  return {Board_file::refused};
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// Signals that a closed terminal or an impatient key sends are held back while
// the board is written, so that it is finished and unlocked first; a file-size
// limit makes the write fail instead of ending the program.
class WritingSignals {
 public:
  WritingSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGPIPE})
      sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &previous_mask_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous_xfsz_);
  }
  ~WritingSignals() {
    sigaction(SIGXFSZ, &previous_xfsz_, nullptr);
    sigprocmask(SIG_SETMASK, &previous_mask_, nullptr);
  }
  WritingSignals(const WritingSignals&) = delete;
  WritingSignals& operator=(const WritingSignals&) = delete;

 private:
  sigset_t previous_mask_;
  struct sigaction previous_xfsz_ {};
};

// Whether the file carries an access control list, which a new file would not.
bool has_acl(int fd) {
#ifdef TOVAMIR_HAS_XATTR
  return fgetxattr(fd, "system.posix_acl_access", nullptr, 0) >= 0;
#else
  (void)fd;
  return false;
#endif
}

// The one name the new board is written under before it replaces the old.
// Only the holder of the lock uses it, and the next one reuses it, so a copy
// killed while writing leaves nothing behind for long.
bool temporary_for(const char* path, Path& temporary) {
  Path directory;
  if (!directory_of(path, directory)) return false;
  const char* const name = path + std::strlen(directory.path);
  return std::snprintf(temporary.path, sizeof temporary.path, "%s.%s.new", directory.path, name) < PATH_MAX;
}

void sync_directory_of(const char* path) {
  Path directory;
  if (!directory_of(path, directory)) return;
  const int fd = ::open(opened_as(directory), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  ::close(fd);
}

// Writes `bytes` under the temporary name with the old file's owner, group
// and mode, and renames it over `path`. False, with nothing left behind,
// where the directory, the file system or the file's identity forbids it.
bool replace(const char* path, const Board_file& board, std::string_view bytes) {
  if (board.through_link || board.status.st_nlink != 1 || has_acl(board.fd)) return false;
  Path temporary;
  if (!temporary_for(path, temporary)) return false;
  unlink(temporary.path);  // what a killed copy left
  const int fd = ::open(temporary.path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat made {};
  const struct stat& old = board.status;
  bool written = fstat(fd, &made) == 0 &&
                 ((made.st_uid == old.st_uid && made.st_gid == old.st_gid) ||
                  fchown(fd, old.st_uid, old.st_gid) == 0) &&
                 fchmod(fd, old.st_mode & 07777) == 0 && write_all(fd, bytes) && fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (!written || std::rename(temporary.path, path) != 0) {
    unlink(temporary.path);
    return false;
  }
  sync_directory_of(path);
  return true;
}

// Whether a file-size limit lets `size` bytes be written: one below it would
// stop the write part of the way, also over bytes the file already has.
bool within_size_limit(off_t size) {
  rlimit limit{};
  return getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
         static_cast<rlim_t>(size) <= limit.rlim_cur;
}

// Takes room for `size` bytes without lengthening the file, which still reads
// as the old board until the write: false where the disk has none. A file
// system that cannot reserve so (or a system without the call) is written
// without it.
bool reserve_room(int fd, off_t size) {
#ifdef FALLOC_FL_KEEP_SIZE
  while (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0) {
    if (errno == EINTR) continue;
    return errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL;
  }
#else
  (void)fd;
  (void)size;
#endif
  return true;
}

// Overwrites the board from its start and cuts it to the new length. Room is
// taken first, so a full disk or a file-size limit fails before any old byte
// is overwritten; a reader stops after ten entries, so the moment between the
// write and the cut shows the new board.
bool rewrite_in_place(const Board_file& board, std::string_view bytes) {
  const auto size = static_cast<off_t>(bytes.size());
  if (!within_size_limit(size)) return false;
  if (size > board.status.st_size && !reserve_room(board.fd, size)) return false;
  return lseek(board.fd, 0, SEEK_SET) == 0 && write_all(board.fd, bytes) &&
         ftruncate(board.fd, size) == 0 && fsync(board.fd) == 0;
}

// Still the file that `path` names, after waiting for the lock: another copy
// may have replaced it meanwhile, and its lock then guards nothing.
bool still_named(const char* path, const Board_file& board) {
  struct stat now {}, named {};
  return fstat(board.fd, &now) == 0 && now.st_nlink > 0 && stat(path, &named) == 0 &&
         same_file(now, named);
}

// How long a copy waits for the lock: far longer than any copy holds it, so
// that only a lock nobody lets go of (a classmate's `flock ranking.txt sleep
// infinity`, a copy that hangs) runs it out, and the board is then left alone
// instead of waited for forever.
constexpr int kLockWaitSeconds = 5;
constexpr long kLockPollNanoseconds = 10'000'000;

timespec lock_deadline() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  now.tv_sec += kLockWaitSeconds;
  return now;
}

bool passed(const timespec& deadline) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

// False once `deadline` has passed without the lock. File systems without
// locks still get their board written.
bool lock(int fd, int operation, const timespec& deadline) {
  while (flock(fd, operation | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL;
    if (passed(deadline)) return false;
    const timespec poll{0, kLockPollNanoseconds};
    nanosleep(&poll, nullptr);
  }
  return true;
}

// What became of one writing of the board.
enum class Written { no, yes, saved_over };

Written write_board(const char* path, const Board_file& board, std::string_view bytes) {
  if (replace(path, board, bytes)) return Written::yes;
  if (!rewrite_in_place(board, bytes)) return Written::no;
  // An editor that renamed its copy over the board meanwhile took the old
  // file away, and the record with it.
  return still_named(path, board) ? Written::yes : Written::saved_over;
}

}  // namespace

Loaded load_board(const char* path) {
  Loaded loaded{true, {}};
  const Board_file board = open_board(path, O_RDONLY);
  if (board.kind != Board_file::open) {
    loaded.readable = false;
    return loaded;
  }
  // Shared, so that a board being rewritten in place is read whole.
  loaded.readable = lock(board.fd, LOCK_SH, lock_deadline()) && read_stored(board.fd, loaded.entries);
  if (!loaded.readable) loaded.entries = {};
  ::close(board.fd);
  return loaded;
}

bool update_board(const char* path, BoardUpdate& update) {
  const timespec deadline = lock_deadline();
  for (int look = 0; look < 1000; ++look) {
    Board_file board = open_board(path, O_RDWR);
    if (board.kind != Board_file::open) return false;
    if (!lock(board.fd, LOCK_EX, deadline)) {
      ::close(board.fd);
      return false;
    }
    if (!still_named(path, board)) {
      ::close(board.fd);
      continue;
    }
    // Not before: a signal while waiting for the lock ends a program that has written nothing.
    const WritingSignals signals;
    StoredEntries stored;
    Written written = Written::no;
    if (fstat(board.fd, &board.status) == 0 && read_stored(board.fd, stored))
      written = write_board(path, board, update.text(stored).view());
    ::close(board.fd);  // and with it the lock
    if (written != Written::saved_over) return written == Written::yes;
  }
  return false;
}

}  // namespace tovamir
