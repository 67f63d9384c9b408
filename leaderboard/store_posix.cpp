// The store's steps on a POSIX file system, beneath the story in store.cpp:
// the board found one component of its path at a time, following only the
// links that may be followed; flock; the board replaced in one step where it
// is the running user's own plain file in a folder where nobody else may
// rename it, written in place otherwise; every write synced.

#include "leaderboard/store.h"
#include "leaderboard/environment.h"
#include "leaderboard/store_steps.h"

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

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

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
Descriptor open_for_lookups(const char* path) {
  return Descriptor(::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Descriptor look_at(int folder, const char* name) {
  struct stat named {
  }, opened{};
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
Descriptor open_for_lookups(const char* path) {
  return Descriptor(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
}

Descriptor look_at(int folder, const char* name) {
  return Descriptor(openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
}

ssize_t read_link(int link, char* target, std::size_t size) { return readlinkat(link, "", target, size); }

const timespec& changed_at(const struct stat& status) { return status.st_ctim; }
#endif

// A folder held open for looking names up in, which needs no permission to
// read it.
Descriptor walk_start(bool absolute) { return open_for_lookups(absolute ? "/" : "."); }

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
  Descriptor folder = walk_start(path[0] == '/');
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
      if (target[0] == '/') folder = walk_start(true);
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

// Makes a missing board, empty. False when it cannot be made; EEXIST when
// another copy made it first.
bool create_empty(int folder, const char* name) {
  return Descriptor(openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)).valid();
}
// A file system without locks, or that cannot reserve room; on macOS ENOTSUP
// differs from EOPNOTSUPP.
bool not_supported(int error) { return error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL; }

FileMark mark_of(const struct stat& status) {
  FileMark mark;
  mark.volume = static_cast<std::uint64_t>(status.st_dev);
  mark.index = static_cast<std::uint64_t>(status.st_ino);
  mark.size = static_cast<std::uint64_t>(status.st_size);
  mark.changed = static_cast<std::uint64_t>(changed_at(status).tv_sec) * 1'000'000'000u +
                 static_cast<std::uint64_t>(changed_at(status).tv_nsec);
  return mark;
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

// ---- Writing it ----

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = uninterrupted([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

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

// ---- The steps ----

// The board found one component of its path at a time and held open, with
// the folder it was found in.
class PosixBoard final : public BoardSteps {
 public:
  explicit PosixBoard(const char* path) : path_(path) {}
  ~PosixBoard() = default;
  PosixBoard(const PosixBoard&) = delete;
  PosixBoard& operator=(const PosixBoard&) = delete;

  // Opens the board relative to its folder and as the very file that was
  // checked, making it where it is missing.
  Opened open(Access access) override {
    let_go();
    Located found = locate(path_);
    if (found.kind == Located::refused) return Opened::refused;
    if (found.kind == Located::missing)
      return create_empty(found.folder.get(), found.name) || errno == EEXIST ? Opened::look_again
                                                                             : Opened::refused;
    const int flags = access == Access::write ? O_RDWR : O_RDONLY;
    file_ =
        Descriptor(openat(found.folder.get(), found.name, flags | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!file_.valid()) {
      // Replaced between the look and the open.
      return errno == ENOENT || errno == ELOOP ? Opened::look_again : Opened::refused;
    }
    if (fstat(file_.get(), &status_) != 0) return Opened::refused;
    if (!same_file(status_, found.status)) return Opened::look_again;
    folder_ = std::move(found.folder);
    std::memcpy(name_, found.name, sizeof found.name);
    through_link_ = found.through_link;
    opened_ = mark_of(status_);
    return Opened::board;
  }
  const FileMark& opened() const override { return opened_; }
  bool has_a_name() override {
    struct stat now {};
    return fstat(file_.get(), &now) == 0 && now.st_nlink > 0;
  }
  // Walked again: a file renamed over a link on the way (as `sed -i`
  // replaces a link with its copy) changes the board as much as one renamed
  // over the board.
  bool look_at_path(FileMark& named) override {
    const Located found = locate(path_);
    named = mark_of(found.status);
    return found.kind == Located::file;
  }

  Tried try_lock(Access access) override {
    const int operation = (access == Access::write ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (uninterrupted([&] { return flock(file_.get(), operation); }) == 0) return Tried::got;
    if (errno == EWOULDBLOCK) return Tried::busy;
    return errno == ENOLCK || not_supported(errno) ? Tried::got : Tried::failed;
  }
  std::int64_t milliseconds_now() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * std::int64_t{1000} + now.tv_nsec / 1'000'000;
  }
  void pause(int milliseconds) override {
    const timespec poll{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
    nanosleep(&poll, nullptr);
  }

  // Looked at again too: the write decides by the board as it is now.
  bool rewind() override { return fstat(file_.get(), &status_) == 0 && lseek(file_.get(), 0, SEEK_SET) == 0; }
  std::int64_t read(char* buffer, std::size_t capacity) override {
    return uninterrupted([&] { return ::read(file_.get(), buffer, capacity); });
  }

  // Signals that a closed terminal, an impatient key, `kill` or a reader gone
  // from the program's pipe send are held back (the lock goes with the
  // program); a file-size limit makes the write fail instead of ending the
  // program.
  void hold_interruptions() override {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGPIPE}) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &previous_mask_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous_xfsz_);
  }
  void let_interruptions_through() override {
    sigaction(SIGXFSZ, &previous_xfsz_, nullptr);
    sigprocmask(SIG_SETMASK, &previous_mask_, nullptr);
  }

  // A new file renamed over the board is the running user's, with one name
  // and no access list: so only a board that is all that already is replaced
  // (not a teacher's board that a root session records into, nor one named
  // through a link, whose owner chose that file), and only in a folder where
  // nobody else may slip a file of theirs in under its name.
  bool may_replace() override {
    const bool own_plain_file =
        status_.st_uid == geteuid() && status_.st_nlink == 1 && !through_link_ && !has_acl(file_.get());
    return own_plain_file && names_kept_in(folder_.get());
  }
  Replaced replace(std::string_view bytes) override;
  bool write_in_place(std::string_view bytes) override;

 private:
  void let_go() {
    file_.close();
    folder_ = Descriptor();
  }

  const char* path_;  // as the program names it
  Descriptor folder_;
  FileName name_{};
  Descriptor file_;
  struct stat status_ {};
  bool through_link_ = false;
  FileMark opened_;
  sigset_t previous_mask_{};
  struct sigaction previous_xfsz_ {};
};

// Writes `bytes` under the temporary name with the old file's group and mode,
// and renames it over the board. Refused, with nothing left behind, where the
// folder or the file system refuses it. The name is looked at once more after
// the rename: should another file stand there, whoever put it there, the
// record is not said to be kept.
Replaced PosixBoard::replace(std::string_view bytes) {
  FileName temporary;
  if (!temporary_for(name_, temporary)) return Replaced::refused;
  const int folder = folder_.get();
  unlinkat(folder, temporary, 0);  // what a killed copy left
  Descriptor made(openat(folder, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!made.valid()) return Replaced::refused;
  // Locked while it is new, and held until its name has been looked at after
  // the rename: the next copy in the queue, which opens it as the board,
  // waits until then. Held through a second opening, checked to be the same
  // file, rather than a duplicate: each C library function the program calls
  // costs its start some 566 instructions, as all are bound then. Open for
  // writing, as NFS takes an exclusive lock only on such a descriptor.
  Descriptor held(openat(folder, temporary, O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat is {};
  struct stat held_is {};
  const struct stat& was = status_;
  bool written =
      held.valid() && (flock(held.get(), LOCK_EX | LOCK_NB) == 0 || errno == ENOLCK || not_supported(errno)) &&
      fstat(made.get(), &is) == 0 && fstat(held.get(), &held_is) == 0 && same_file(held_is, is) &&
      (is.st_gid == was.st_gid || fchown(made.get(), static_cast<uid_t>(-1), was.st_gid) == 0) &&
      fchmod(made.get(), was.st_mode & 07777) == 0 && write_all(made.get(), bytes) && fsync(made.get()) == 0;
  written = made.close() && written;
  if (!written || renameat(folder, temporary, folder, name_) != 0) {
    unlinkat(folder, temporary, 0);
    return Replaced::refused;
  }
  struct stat named {};
  const Descriptor now = look_at(folder, name_);
  const bool kept = now.valid() && fstat(now.get(), &named) == 0 && same_file(named, is);
  held.close();
  sync_folder(folder);
  return kept ? Replaced::kept : Replaced::lost;
}

// Room is taken first, so a full disk or a file-size limit fails before any
// old byte is overwritten; a reader stops after ten entries, so the moment
// between the write and the cut shows the new board.
bool PosixBoard::write_in_place(std::string_view bytes) {
  const int fd = file_.get();
  const auto size = static_cast<off_t>(bytes.size());
  if (!within_size_limit(size)) return false;
  if (size > status_.st_size && !reserve_room(fd, size, status_.st_size)) return false;
  return lseek(fd, 0, SEEK_SET) == 0 && write_all(fd, bytes) && ftruncate(fd, size) == 0 && fsync(fd) == 0;
}

}  // namespace

Loaded load_board(const char* path) {
  PosixBoard board(path);
  return load_with(board);
}

bool update_board(const char* path, BoardUpdate& update) {
  PosixBoard board(path);
  return update_with(board, update);
}

}  // namespace tovamir
