// The stored board on a POSIX file system, in the order of a recording: find
// the board one component of its path at a time, following only the links
// that may be followed; lock it; read it again; decide how to write it
// (replaced in one step where it is the running user's own plain file in a
// folder where nobody else may rename it, in place otherwise); write it; sync
// it.

#include "leaderboard/store.h"
#include "leaderboard/environment.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

// Access control lists: macOS reads them through its own calls (its
// <sys/xattr.h> is another interface than Linux's).
#if defined(__APPLE__)
#include <sys/acl.h>
#elif __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#define TOVAMIR_HAS_XATTR 1
#endif

namespace tovamir {

const char* path_from_environment(const char* name) {
  const char* const value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

namespace {

// The program reads one file at a time; a static block keeps the stack small.
char block[1 << 16];

// An open descriptor, closed when its owner goes out of scope.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Descriptor() { close(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes it now, for the one caller that needs to know: a write the cache
  // has not stored yet can fail here.
  bool close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_ = -1;
};

// One name in a folder.
using FileName = char[NAME_MAX + 1];

// Calls `call` again for as long as a signal interrupts it.
template <typename Call>
auto uninterrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// ---- Finding the board ----

// Linux gives up after as many links in a row.
constexpr int kMostLinks = 40;

// The link rule. A link decides where the board is written, so it may send
// the pupil only where its owner could have put a board anyway. A copy
// running as root follows only root's links. Any other copy follows its own
// links and root's; a link of anyone else only where everything it leads to,
// each folder after it and the board, is that owner's or root's, so that a
// classmate's link never leads into a file of the pupil's or of anyone else.
// Who owns the folder a link sits in, or the one the walk starts in, counts
// for nothing: any pupil can make a folder and be started in it.
class LinkRule {
 public:
  // Whether the walk goes on through a name of `owner`'s: a link to follow,
  // a folder to enter or the board.
  bool allows(uid_t owner, bool link) {
    if (guest_ != kNobody && owner != guest_ && owner != 0) return false;
    if (!link) return true;
    if (self_ == 0) return owner == 0;
    if (owner != self_ && owner != 0) guest_ = owner;
    return true;
  }
  // A missing board is made only where no link of anyone else's led.
  bool makes_missing() const { return guest_ == kNobody; }

 private:
  static constexpr uid_t kNobody = static_cast<uid_t>(-1);
  uid_t self_ = geteuid();
  uid_t guest_ = kNobody;  // the owner of the first link of someone else's followed
};

// Where a second name for a file needs the right to write it (Linux with
// fs.protected_hardlinks at 1), whoever made it could have written the board
// anyway. Elsewhere anyone may give a file of the pupil's, or of root's, a
// name in a folder of theirs; so there, a board or a link with several names
// is treated as a link planted by someone else. Read where such a file is
// met, which is seldom; a system without the setting has no such file.
bool second_names_vouched_for() {
  const Descriptor setting(::open("/proc/sys/fs/protected_hardlinks", O_RDONLY | O_CLOEXEC));
  char value = '0';
  return setting.valid() && uninterrupted([&] { return ::read(setting.get(), &value, 1); }) == 1 && value == '1';
}

// Whether a link or a board of `status` has names that someone else may have made.
bool named_by_anyone(const struct stat& status) { return status.st_nlink > 1 && !second_names_vouched_for(); }

// A path being walked: what is left of it, from `at` on.
struct Path {
  char text[PATH_MAX];
  std::size_t at = 0;
};

// Takes the next component off `path` into `name`; false when there is none
// or it is too long. `last` tells whether anything follows it; a path that
// ends in a slash names a folder, never the board.
bool next_component(Path& path, FileName& name, bool& last) {
  while (path.text[path.at] == '/') ++path.at;
  const char* const begin = path.text + path.at;
  const std::size_t length = std::strcspn(begin, "/");
  if (length == 0 || length > NAME_MAX) return false;
  std::memcpy(name, begin, length);
  name[length] = '\0';
  path.at += length;
  last = path.text[path.at] == '\0';
  return true;
}

// Puts the link's target in front of what is left of the path.
bool splice(Path& path, const char* target) {
  Path joined;
  const int length = std::snprintf(joined.text, sizeof joined.text, "%s%s", target, path.text + path.at);
  if (length < 0 || length >= PATH_MAX) return false;
  path = joined;
  return true;
}

// Looking at a folder, a name in it and a link without opening them for
// reading: with O_PATH on Linux. macOS has none: a folder is opened to read
// it there (a folder on the way must be readable, not only searchable), and
// a name is looked at first and opened only where it is a folder, a plain
// file or a link (O_SYMLINK opens the link itself), so that a FIFO or a
// device is never opened; the file opened must be the one looked at.
#if defined(__APPLE__)
Descriptor open_folder(const char* path) { return Descriptor(::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

Descriptor look_at(int folder, const char* name) {
  struct stat named {}, opened {};
  if (fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return Descriptor();
  if (!S_ISDIR(named.st_mode) && !S_ISREG(named.st_mode) && !S_ISLNK(named.st_mode)) {
    errno = EPERM;
    return Descriptor();
  }
  Descriptor step(openat(folder, name, O_RDONLY | O_SYMLINK | O_NONBLOCK | O_CLOEXEC));
  if (step.valid() && (fstat(step.get(), &opened) != 0 || !same_file(opened, named))) {
    errno = EAGAIN;
    return Descriptor();
  }
  return step;
}

// The target of the link `link`, opened with O_SYMLINK: read through the
// descriptor (macOS 13 and later), so that no link swapped in under its name
// is read in its place.
ssize_t read_link(int link, char* target, std::size_t size) { return freadlink(link, target, size); }

const timespec& changed_at(const struct stat& status) { return status.st_ctimespec; }
#else
Descriptor open_folder(const char* path) { return Descriptor(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC)); }

Descriptor look_at(int folder, const char* name) {
  return Descriptor(openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
}

ssize_t read_link(int link, char* target, std::size_t size) { return readlinkat(link, "", target, size); }

const timespec& changed_at(const struct stat& status) { return status.st_ctim; }
#endif

// A folder held open for looking names up in, which needs no permission to
// read it.
Descriptor start_folder(bool absolute) { return open_folder(absolute ? "/" : "."); }

// Where a walk of the board's path ended.
struct Located {
  enum Kind { file, missing, refused } kind = refused;
  Descriptor folder;          // the folder that holds the last component
  FileName name{};            // the last component
  struct stat status {};      // of the file
  bool through_link = false;  // the board's own name was a link
};

// Walks `path` from the working folder (from the root for an absolute one),
// each component looked up in the folder held open before it, without
// following links: a link is checked and read through the descriptor that was
// checked, so a folder or a link swapped after its check cannot redirect the
// walk. A FIFO or a device at the end is looked at, never opened.
Located locate(const char* path) {
  Located found;
  Path rest;
  if (std::snprintf(rest.text, sizeof rest.text, "%s", path) >= PATH_MAX) return found;
  Descriptor folder = start_folder(path[0] == '/');
  if (!folder.valid()) return found;
  LinkRule rule;
  int links = 0;
  FileName name;
  bool last = false;
  while (next_component(rest, name, last)) {
    Descriptor step = look_at(folder.get(), name);
    struct stat status {};
    if (!step.valid()) {
      // A missing board is made, but never through a link to nothing.
      if (last && errno == ENOENT && !found.through_link && rule.makes_missing()) {
        found.kind = Located::missing;
        found.folder = std::move(folder);
        std::memcpy(found.name, name, sizeof name);
      }
      return found;
    }
    if (fstat(step.get(), &status) != 0) return found;
    if (!rule.allows(status.st_uid, S_ISLNK(status.st_mode))) return found;
    if (!S_ISDIR(status.st_mode) && named_by_anyone(status)) return found;
    if (S_ISLNK(status.st_mode)) {
      char target[PATH_MAX];
      if (++links > kMostLinks) return found;
      const ssize_t length = read_link(step.get(), target, sizeof target - 1);
      if (length <= 0) return found;
      target[length] = '\0';
      if (!splice(rest, target)) return found;
      if (target[0] == '/') folder = start_folder(true);
      if (!folder.valid()) return found;
      found.through_link = found.through_link || last;
      continue;
    }
    if (last) {
      if (!S_ISREG(status.st_mode)) return found;
      found.kind = Located::file;
      found.folder = std::move(folder);
      std::memcpy(found.name, name, sizeof name);
      found.status = status;
      return found;
    }
    if (!S_ISDIR(status.st_mode)) return found;
    folder = std::move(step);
  }
  return found;
}

// The board as one opening found it.
struct BoardFile {
  const char* path = nullptr;  // as the program names it
  Descriptor folder;
  FileName name{};
  Descriptor file;
  struct stat status {};
  bool through_link = false;
  bool open() const { return file.valid(); }
};

// Makes a missing board, empty. False when it cannot be made; EEXIST when
// another copy made it first.
bool create_empty(int folder, const char* name) {
  return Descriptor(openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)).valid();
}

// Finds the board and opens it with `flags`, relative to its folder and as
// the very file that was checked, creating it where it is missing. A board
// that another copy has just created or replaced is looked for again.
BoardFile open_board(const char* path, int flags) {
  for (int look = 0; look < kMostLooks; ++look) {
    Located found = locate(path);
    if (found.kind == Located::refused) return {};
    if (found.kind == Located::missing) {
      if (!create_empty(found.folder.get(), found.name) && errno != EEXIST) return {};
      continue;
    }
    BoardFile board;
    board.file = Descriptor(openat(found.folder.get(), found.name,
                                   flags | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!board.open()) {
      // Replaced between the look and the open.
      if (errno == ENOENT || errno == ELOOP) continue;
      return {};
    }
    if (fstat(board.file.get(), &board.status) != 0) return {};
    if (!same_file(board.status, found.status)) continue;
    board.path = path;
    board.folder = std::move(found.folder);
    std::memcpy(board.name, found.name, sizeof found.name);
    board.through_link = found.through_link;
    return board;
  }
  return {};
}

// The file the board's path names now, walked again as a waiting copy
// watches it: a file renamed over a link on the way (as `sed -i` replaces a
// link with its copy) changes the board as much as one renamed over the board.
bool named_now(const BoardFile& board, struct stat& named) {
  const Located found = locate(board.path);
  named = found.status;
  return found.kind == Located::file;
}

// Still the file that its path names: another copy may have replaced it, or
// an editor saved over it, and its lock then guards nothing.
bool still_named(const BoardFile& board) {
  struct stat now {}, named {};
  return fstat(board.file.get(), &now) == 0 && now.st_nlink > 0 && named_now(board, named) &&
         same_file(now, named);
}

// ---- Locking it ----

long long monotonic_milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1'000'000;
}

// The give-up counts from the last moment the board was seen to move, not
// from the start of the wait: in a queue of copies on a slow disk each one
// changes the board in turn, however long the queue, while a lock that nobody
// lets go of leaves it still. A lock held by one who keeps touching the board
// moves it forever, so the whole wait has a bound too.
class Patience {
 public:
  bool lasts(const struct stat& named) {
    const long long now = monotonic_milliseconds();
    if (!watching_) started_ = now;
    if (!watching_ || moved(named)) {
      watching_ = true;
      last_ = named;
      since_ = now;
    }
    return now - since_ < kLockWaitMilliseconds && now - started_ < kLockWaitMostMilliseconds;
  }

 private:
  bool moved(const struct stat& named) const {
    return !same_file(named, last_) || named.st_size != last_.st_size ||
           changed_at(named).tv_sec != changed_at(last_).tv_sec ||
           changed_at(named).tv_nsec != changed_at(last_).tv_nsec;
  }
  bool watching_ = false;
  struct stat last_ {};
  long long since_ = 0;
  long long started_ = 0;
};

enum class Lock { had, held, moved, failed };

// A file system without locks, or that cannot reserve room; on macOS ENOTSUP
// differs from EOPNOTSUPP.
bool not_supported(int error) { return error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL; }

// Takes the lock, waiting while the board moves. `moved` when the path
// names another file meanwhile: look again. File systems without locks still
// get their board read and written.
Lock lock(const BoardFile& board, int operation, Patience& patience) {
  while (uninterrupted([&] { return flock(board.file.get(), operation | LOCK_NB); }) != 0) {
    if (errno != EWOULDBLOCK)
      return errno == ENOLCK || not_supported(errno) ? Lock::had : Lock::failed;
    struct stat named {};
    if (!named_now(board, named) || !same_file(named, board.status)) return Lock::moved;
    if (!patience.lasts(named)) return Lock::held;
    const timespec poll{0, kLockPollMilliseconds * 1'000'000L};
    nanosleep(&poll, nullptr);
  }
  return Lock::had;
}

// ---- Reading it ----

// An open file read from where it stands, for the word reader, up to
// kMostBoardBytes.
class FileSource final : public Scanner::Source {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  std::size_t fill(char* buffer, std::size_t capacity) override {
    const std::size_t wanted = capacity < left_ ? capacity : left_;
    if (wanted == 0) return 0;
    const ssize_t got = uninterrupted([&] { return ::read(fd_, buffer, wanted); });
    if (got < 0) {
      failed_ = true;
      return 0;
    }
    left_ -= static_cast<std::size_t>(got);
    return static_cast<std::size_t>(got);
  }
  bool failed() const override { return failed_; }

 private:
  int fd_;
  std::size_t left_ = kMostBoardBytes;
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

// ---- Deciding how to write it ----

// Whether the file carries an access control list, which a new file would not.
bool has_acl(int fd) {
#if defined(__APPLE__)
  // Only extended entries make an ACL on macOS; a file without any has none.
  const acl_t acl = acl_get_fd_np(fd, ACL_TYPE_EXTENDED);
  if (acl == nullptr) return false;
  acl_free(acl);
  return true;
#elif defined(TOVAMIR_HAS_XATTR)
  return fgetxattr(fd, "system.posix_acl_access", nullptr, 0) >= 0;
#else
  (void)fd;
  return false;
#endif
}

// Whether nobody else may rename or delete names in the folder, and so put a
// file of theirs under the new board's name before it is renamed over the
// board: a sticky folder (where only its owner and root still may), or one
// that the running user alone may write. On Linux an access list that lets
// anyone else write the folder shows in its group bits; on macOS it need
// not, so any list counts.
bool names_kept_in(int folder) {
  struct stat status {};
  if (fstat(folder, &status) != 0) return false;
  if ((status.st_mode & S_ISVTX) != 0) return true;
  if (status.st_uid != geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
  const Descriptor opened(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return opened.valid() && !has_acl(opened.get());
}

enum class Way { replace, in_place };

// A new file renamed over the board is the safer write, but it is the running
// user's, with one name and no access list: so only a board that is all that
// already is replaced (not a teacher's board that a root session records
// into, nor one named through a link, whose owner chose that file), and only
// in a folder where nobody else may slip a file of theirs in under its name.
// Where the folder refuses the new file (no permission, no room, a board
// mounted over the name), the board is written in place too.
Way way_to_write(const BoardFile& board) {
  const bool own_plain_file = board.status.st_uid == geteuid() && board.status.st_nlink == 1 &&
                              !board.through_link && !has_acl(board.file.get());
  return own_plain_file && names_kept_in(board.folder.get()) ? Way::replace : Way::in_place;
}

// ---- Writing it ----

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = uninterrupted([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// Signals that a closed terminal, an impatient key, `kill` or a reader gone
// from the program's pipe send are held back while the board is written, and
// only then, so that the write is finished first (the lock goes with the
// program); a file-size limit makes the write fail instead of ending the
// program.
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

// The one name the new board is written under before it replaces the old, in
// the board's folder. Only the holder of the lock uses it, and only copies of
// the board's owner make it, so what a killed one leaves is the owner's file,
// which the owner's next recording removes, also in a sticky folder.
bool temporary_for(const char* name, FileName& temporary) {
  const int length = std::snprintf(temporary, sizeof temporary, ".%s.new", name);
  return length > 0 && length < static_cast<int>(sizeof temporary);
}

void sync_folder(int folder) {
  const Descriptor opened(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (opened.valid()) fsync(opened.get());
}

// How a replacing went: refused before the board was touched, done, or
// renamed with another file under the board's name afterwards.
enum class Replaced { refused, done, lost };

// Writes `bytes` under the temporary name with the old file's group and mode,
// and renames it over the board. Refused, with nothing left behind, where the
// folder or the file system refuses it. The name is looked at once more after
// the rename: should another file stand there, whoever put it there, the
// record is not said to be kept.
Replaced replace(const BoardFile& board, std::string_view bytes) {
  FileName temporary;
  if (!temporary_for(board.name, temporary)) return Replaced::refused;
  const int folder = board.folder.get();
  unlinkat(folder, temporary, 0);  // what a killed copy left
  Descriptor made(openat(folder, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!made.valid()) return Replaced::refused;
  // Locked while it is new, and held until its name has been looked at after
  // the rename: the next copy in the queue, which opens it as the board,
  // waits until then. Held through a second opening, checked to be the same
  // file, rather than a duplicate: each C library function the program calls
  // costs its start some 566 instructions, as all are bound then.
  Descriptor held(openat(folder, temporary, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat is {};
  struct stat held_is {};
  const struct stat& was = board.status;
  bool written = held.valid() && (flock(held.get(), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) &&
                 fstat(made.get(), &is) == 0 && fstat(held.get(), &held_is) == 0 && same_file(held_is, is) &&
                 (is.st_gid == was.st_gid || fchown(made.get(), static_cast<uid_t>(-1), was.st_gid) == 0) &&
                 fchmod(made.get(), was.st_mode & 07777) == 0 && write_all(made.get(), bytes) &&
                 fsync(made.get()) == 0;
  written = made.close() && written;
  if (!written || renameat(folder, temporary, folder, board.name) != 0) {
    unlinkat(folder, temporary, 0);
    return Replaced::refused;
  }
  struct stat named {};
  const Descriptor now = look_at(folder, board.name);
  const bool kept = now.valid() && fstat(now.get(), &named) == 0 && same_file(named, is);
  held.close();
  sync_folder(folder);
  return kept ? Replaced::done : Replaced::lost;
}

// Whether a file-size limit lets `size` bytes be written: one below it would
// stop the write part of the way, also over bytes the file already has.
bool within_size_limit(off_t size) {
  rlimit limit{};
  return getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
         static_cast<rlim_t>(size) <= limit.rlim_cur;
}

// Room for `size` bytes in a file of `held` bytes, taken without lengthening
// it, so that it still reads as the old board until the write: false where the
// disk has none. A file system that cannot reserve is written without it.
// macOS has no fallocate: its F_PREALLOCATE takes room past the end, also
// without lengthening it.
bool reserve_room(int fd, off_t size, [[maybe_unused]] off_t held) {
#if defined(__APPLE__)
  fstore_t room{F_ALLOCATEALL, F_PEOFPOSMODE, 0, size - held, 0};
  if (uninterrupted([&] { return fcntl(fd, F_PREALLOCATE, &room); }) == -1) return not_supported(errno);
#elif defined(FALLOC_FL_KEEP_SIZE)
  if (uninterrupted([&] { return fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size); }) != 0)
    return not_supported(errno) || errno == ENOSYS;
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
bool rewrite_in_place(const BoardFile& board, std::string_view bytes) {
  const int fd = board.file.get();
  const auto size = static_cast<off_t>(bytes.size());
  if (!within_size_limit(size)) return false;
  if (size > board.status.st_size && !reserve_room(fd, size, board.status.st_size)) return false;
  return lseek(fd, 0, SEEK_SET) == 0 && write_all(fd, bytes) && ftruncate(fd, size) == 0 && fsync(fd) == 0;
}

// How one writing of the board went.
enum class Written { no, replaced, in_place };

Written write_board(const BoardFile& board, std::string_view bytes) {
  const Replaced replaced = way_to_write(board) == Way::replace ? replace(board, bytes) : Replaced::refused;
  if (replaced != Replaced::refused) return replaced == Replaced::done ? Written::replaced : Written::no;
  return rewrite_in_place(board, bytes) ? Written::in_place : Written::no;
}

// The write with the signals held back for as long as it lasts: until then
// a signal ends a program that has written nothing.
Written write_held_back(const BoardFile& board, std::string_view bytes) {
  const WritingSignals signals;
  return write_board(board, bytes);
}

}  // namespace

Loaded load_board(const char* path) {
  Patience patience;
  for (int look = 0; look < kMostLooks; ++look) {
    const BoardFile board = open_board(path, O_RDONLY);
    if (!board.open()) return {false, {}};
    // Shared, so that a board being rewritten in place is read whole.
    switch (lock(board, LOCK_SH, patience)) {
      case Lock::had: break;
      case Lock::moved: continue;
      case Lock::held: return {false, {}, true};
      case Lock::failed: return {false, {}};
    }
    Loaded loaded{true, {}};
    if (!read_stored(board.file.get(), loaded.entries)) return {false, {}};
    return loaded;
  }
  return {false, {}};
}

namespace {

// Whether the board that the path names now holds the entry written into one
// that was then saved over, read once more where it can no longer be opened
// for writing (an editor's copy the pupil may not write, a folder on the way
// swapped out for a moment): so that the verdict tells what the board holds.
bool kept_on_board_now(const char* path, const BoardUpdate& update) {
  const Loaded now = load_board(path);
  return now.readable && update.kept_in(now.entries);
}

}  // namespace

bool update_board(const char* path, BoardUpdate& update) {
  Patience patience;
  // Whether this recording wrote into a board that was then saved over.
  bool saved_over = false;
  for (int look = 0; look < kMostLooks; ++look) {
    BoardFile board = open_board(path, O_RDWR);
    if (!board.open()) return saved_over && kept_on_board_now(path, update);
    const Lock locked = lock(board, LOCK_EX, patience);
    if (locked == Lock::moved || (locked == Lock::had && !still_named(board))) continue;
    if (locked != Lock::had) return false;
    StoredEntries stored;
    if (fstat(board.file.get(), &board.status) != 0 || !read_stored(board.file.get(), stored)) return false;
    // A copy saved over the board after the write holds the record already,
    // whatever others recorded into it since.
    if (saved_over && update.kept_in(stored)) return true;
    const BoardText text = update.text(stored);
    const Written written = write_held_back(board, text.view());
    if (written != Written::in_place) return written == Written::replaced;
    // Written in place into a file that an editor may have just taken away,
    // saving its own copy of the board over it.
    if (still_named(board)) return true;
    saved_over = true;
  }
  return false;
}

}  // namespace tovamir
