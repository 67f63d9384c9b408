// Where a class keeps its board: the pupil's own file, a teacher's file in a
// shared folder, a class group's file, links, an access list, a file mounted
// into a container, a container without /proc. The pupil runs as nobody (group nogroup, which stands for
// the class here), the teacher is root; so these tests need root.

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "faults.h"

namespace {

using testing_support::board_after;
using testing_support::kOld;
using testing_support::Program;
using testing_support::read_file;
using testing_support::ScratchDirectory;
using testing_support::session;
using testing_support::write_file;
namespace texts = testing_support::texts;

constexpr uid_t kTeacher = 0;
constexpr uid_t kPupil = 65534;
constexpr uid_t kClassmate = 4242;
constexpr gid_t kClass = 65534;

// An access list granting the pupil read and write: the owner rw, the pupil
// rw, the group r, the mask rw, others r (the kernel's xattr layout).
std::string pupil_may_write_acl() {
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  } const entries[] = {{0x01, 6, ~0u}, {0x02, 6, kPupil}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}};
  const std::uint32_t version = 2;
  std::string bytes(reinterpret_cast<const char*>(&version), sizeof version);
  for (const Entry& entry : entries) {
    bytes.append(reinterpret_cast<const char*>(&entry.tag), 2);
    bytes.append(reinterpret_cast<const char*>(&entry.perm), 2);
    bytes.append(reinterpret_cast<const char*>(&entry.id), 4);
  }
  return bytes;
}
bool has_acl(const std::filesystem::path& file) {
  return getxattr(file.c_str(), "system.posix_acl_access", nullptr, 0) > 0;
}

struct Room {
  const char* label;
  mode_t folder_mode;
  uid_t folder_owner;
  gid_t folder_group;
  mode_t board_mode;
  uid_t board_owner;
  gid_t board_group;
  enum Extra {
    none,
    hard_link,
    access_list,
    // ranking.txt a link, or a link to a link; owned, from ranking.txt on, by:
    own_link,                // the pupil
    own_links_chained,       // the pupil, the pupil
    folder_owners_link,      // the folder's owner
    classmates_link,         // a classmate
    classmates_link_behind,  // the folder's owner, a classmate
  } extra;
  // Recorded by a new file renamed over the old, or by writing the old one in
  // place; or refused, with the board left exactly as it was.
  enum Outcome { replaced, in_place, refused } outcome;
  // Listed as stored, or as the ten defaults where the pupil may not read it.
  enum Listing { as_stored, as_defaults } listing;
  bool recorded() const { return outcome != refused; }
};

const Room kRooms[] = {
    {"the pupil's own board", 0777, kTeacher, 0, 0640, kPupil, kClass, Room::none, Room::replaced, Room::as_stored},
    {"the pupil's own board made read-only", 0777, kTeacher, 0, 0444, kPupil, kClass, Room::none, Room::refused,
     Room::as_stored},
    {"a teacher's board the pupil may not read", 0777, kTeacher, 0, 0000, kTeacher, 0, Room::none, Room::refused,
     Room::as_defaults},
    {"a teacher's board the pupil may not write", 0777, kTeacher, 0, 0644, kTeacher, 0, Room::none, Room::refused,
     Room::as_stored},
    {"a teacher's board in a read-only folder", 0555, kTeacher, 0, 0644, kTeacher, 0, Room::none, Room::refused,
     Room::as_stored},
    {"a teacher's board every pupil may write", 0777, kTeacher, 0, 0666, kTeacher, 0, Room::none, Room::in_place,
     Room::as_stored},
    {"a writable board in a folder the pupil may not write", 0755, kTeacher, 0, 0666, kTeacher, 0,
     Room::none, Room::in_place, Room::as_stored},
    {"a class board in a setgid class folder", 02775, kTeacher, kClass, 0664, kTeacher, kClass, Room::none,
     Room::in_place, Room::as_stored},
    {"a class board in a setgid and sticky class folder", 03775, kTeacher, kClass, 0664, kTeacher, kClass,
     Room::none, Room::in_place, Room::as_stored},
    {"a board with a second name", 0777, kTeacher, 0, 0644, kPupil, kClass, Room::hard_link, Room::in_place,
     Room::as_stored},
    {"a teacher's board with an access list for the pupil", 0777, kTeacher, 0, 0644, kTeacher, 0,
     Room::access_list, Room::in_place, Room::as_stored},
    {"the pupil's own link", 01777, kTeacher, 0, 0644, kPupil, kClass, Room::own_link, Room::in_place,
     Room::as_stored},
    {"the pupil's own link to a link of their own", 01777, kTeacher, 0, 0644, kPupil, kClass,
     Room::own_links_chained, Room::in_place, Room::as_stored},
    {"the folder owner's link", 01777, kTeacher, 0, 0666, kTeacher, 0, Room::folder_owners_link, Room::in_place,
     Room::as_stored},
    // A link the pupil may not follow is not read either, wherever it stands on the way.
    {"a classmate's link to the pupil's own file", 01777, kTeacher, 0, 0644, kPupil, kClass,
     Room::classmates_link, Room::refused, Room::as_defaults},
    {"a classmate's link behind the folder owner's, in a class folder", 02775, kTeacher, kClass, 0644, kPupil,
     kClass, Room::classmates_link_behind, Room::refused, Room::as_defaults},
};

void PrintTo(const Room& setup, std::ostream* out) { *out << setup.label; }

// The owners of the links from ranking.txt to the file, in that order.
std::vector<uid_t> link_owners(const Room& c) {
  switch (c.extra) {
    case Room::own_link: return {kPupil};
    case Room::own_links_chained: return {kPupil, kPupil};
    case Room::folder_owners_link: return {c.folder_owner};
    case Room::classmates_link: return {kClassmate};
    case Room::classmates_link_behind: return {c.folder_owner, kClassmate};
    default: return {};
  }
}

// The program on pipes as the pupil runs it, from copies of the program and
// the shim in `bin`, which every user may enter: the build folder may be out
// of the pupil's reach (a clone in /root, mode 0700).
Program::Options pupils_program(const std::filesystem::path& folder, const std::filesystem::path& bin) {
  namespace fs = std::filesystem;
  fs::create_directory(bin);
  fs::permissions(bin, fs::perms(0755));
  const auto copy = [&](const fs::path& from) {
    const fs::path to = bin / from.filename();
    fs::copy_file(from, to);
    fs::permissions(to, fs::perms(0755));
    return to.string();
  };
  Program::Options pupil = testing_support::quick_program(folder);
  pupil.command = {copy(testing_support::program_path())};
  for (auto& [name, value] : pupil.environment)
    if (name == "LD_PRELOAD") value = copy(value);
  pupil.unprivileged = true;
  return pupil;
}

struct BoardSetUps : testing::TestWithParam<Room> {
  ScratchDirectory scratch;
  std::filesystem::path folder = scratch.path() / "class";
  std::filesystem::path named = folder / "ranking.txt";
  // The file that holds the board: the named one, or what a link points to.
  std::filesystem::path file = named;

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to play teacher and pupil";
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
    std::filesystem::create_directory(folder);
    const Room& c = GetParam();
    const std::vector<uid_t> links = link_owners(c);
    const bool homework = std::count(links.begin(), links.end(), kClassmate) > 0;
    if (!links.empty()) file = folder / (homework ? "homework.txt" : "board.txt");
    write_file(file, homework ? "my homework\n" : kOld);
    ASSERT_EQ(::chown(file.c_str(), c.board_owner, c.board_group), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.board_mode), 0);
    // ranking.txt -> link1.txt -> ... -> the file
    for (std::size_t i = 0; i < links.size(); ++i) {
      const auto link = i == 0 ? named : folder / ("link" + std::to_string(i) + ".txt");
      const auto next = i + 1 == links.size() ? file : folder / ("link" + std::to_string(i + 1) + ".txt");
      std::filesystem::create_symlink(next.filename(), link);
      ASSERT_EQ(::lchown(link.c_str(), links[i], links[i]), 0);
    }
    if (c.extra == Room::hard_link) std::filesystem::create_hard_link(named, folder / "copy.txt");
    if (c.extra == Room::access_list) {
      const std::string acl = pupil_may_write_acl();
      if (setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "no access lists on this file system";
    }
    ASSERT_EQ(::chown(folder.c_str(), c.folder_owner, c.folder_group), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
  }
};

TEST_P(BoardSetUps, RecordWhereThePlainWriteWouldAndKeepWhatTheBoardIs) {
  const Room& c = GetParam();
  const std::string before = read_file(file);
  struct stat was {};
  ASSERT_EQ(::stat(file.c_str(), &was), 0);
  const std::vector<std::string> names = testing_support::names_in(folder);

  Program program(pupils_program(folder, scratch.path() / "bin"));
  if (c.listing == Room::as_defaults) {
    // Only a quiz all right beats the defaults and gets the offer.
    testing_support::list_then_record_all_right(program);
  } else {
    program.type("2\nx\n" + session('Z'));
    EXPECT_EQ(program.wait_exit(), 0);
  }
  const std::string& shown = program.output();
  const std::string first_row = c.listing == Room::as_defaults ? testing_support::kDefaultFirstRow : testing_support::kOldFirstRow;
  EXPECT_NE(shown.find(texts::kListing + first_row), std::string::npos) << shown;
  EXPECT_NE(shown.find(texts::kAskName + (c.recorded() ? texts::kRecorded : texts::kNotRecorded)), std::string::npos)
      << shown;
  EXPECT_EQ(shown.find(c.recorded() ? texts::kNotRecorded : texts::kRecorded), std::string::npos) << shown;

  EXPECT_EQ(read_file(file), c.recorded() ? board_after("Z") : before);
  struct stat is {};
  ASSERT_EQ(::stat(file.c_str(), &is), 0);
  EXPECT_EQ(is.st_uid, was.st_uid);
  EXPECT_EQ(is.st_gid, was.st_gid);
  EXPECT_EQ(is.st_mode, was.st_mode);
  if (c.outcome == Room::replaced) {
    EXPECT_NE(is.st_ino, was.st_ino);
  } else {
    EXPECT_EQ(is.st_ino, was.st_ino);
  }
  if (c.extra >= Room::own_link) {
    EXPECT_TRUE(std::filesystem::is_symlink(named));
  }
  if (c.extra == Room::hard_link) {
    EXPECT_EQ(read_file(folder / "copy.txt"), board_after("Z"));
  }
  if (c.extra == Room::access_list) {
    EXPECT_TRUE(has_acl(file));
  }
  EXPECT_EQ(testing_support::names_in(folder), names);
}

INSTANTIATE_TEST_SUITE_P(Classroom, BoardSetUps, testing::ValuesIn(kRooms),
                         [](const testing::TestParamInfo<Room>& info) {
                           std::string name;
                           for (const char* at = info.param.label; *at != '\0'; ++at)
                             if (std::isalnum(static_cast<unsigned char>(*at))) name += *at;
                           return name;
                         });

// Root, with mount namespaces to mount in without touching the machine's own.
bool can_mount() { return geteuid() == 0 && std::system("unshare -m true 2>/dev/null") == 0; }

// A board whose inode number does not fit in 32 bits, as on a file server or
// an overlay: a 32-bit program lists it and records on it as any other. The
// overlay's lower layer, on a tmpfs of its own, gives its files inode numbers
// with a high bit set (xino).
TEST(BoardWithALargeInodeNumber, IsListedAndRecorded) {
  if (!can_mount()) GTEST_SKIP() << "needs root and mount namespaces";
  ScratchDirectory scratch;
  for (const char* folder : {"lower", "upper", "board"}) std::filesystem::create_directory(scratch.path() / folder);
  write_file(scratch.path() / "old.txt", kOld);
  Program::Options overlay = testing_support::quick_program(scratch.path());
  // After the program, the board as it is then, as the overlay goes with the namespace.
  overlay.command = {
      "unshare", "-m", "sh", "-c",
      "mount -t tmpfs -o inode32 none lower && mount -t tmpfs -o inode32 none upper && "
      "mkdir upper/files upper/work && cp old.txt lower/ranking.txt && "
      "mount -t overlay -o lowerdir=lower,upperdir=upper/files,workdir=upper/work,xino=on none board && "
      "cd board && stat -c '<inode %i>' ranking.txt || exit 0; \"$0\"; echo \"<status $?>\"; cat ranking.txt",
      testing_support::program_path()};
  Program program(overlay);
  program.type("2\nx\n" + session('Z'));
  EXPECT_EQ(program.wait_exit(), 0);
  const std::string& shown = program.output();
  const std::size_t inode_at = shown.find("<inode ");
  if (inode_at == std::string::npos) GTEST_SKIP() << "no overlay with xino over tmpfs here: " << shown;
  const std::uint64_t inode = std::strtoull(shown.c_str() + inode_at + 7, nullptr, 10);
  if (inode >> 32 == 0) GTEST_SKIP() << "the overlay gave the board a small inode number, " << inode;
  EXPECT_NE(shown.find(texts::kListing + testing_support::kOldFirstRow), std::string::npos) << shown;
  EXPECT_NE(shown.find(texts::kAskName + texts::kRecorded), std::string::npos) << shown;
  EXPECT_TRUE(shown.ends_with("<status 0>\n" + board_after("Z"))) << shown;
}

// A container that gets the board as one file mounted over "ranking.txt": it
// cannot be renamed over, so it is written in place, into the mounted file.
TEST(BoardMountedIntoAContainer, IsWrittenInPlace) {
  if (!can_mount()) GTEST_SKIP() << "needs root and mount namespaces";
  ScratchDirectory scratch;
  const auto outside = scratch.path() / "outside.txt";
  write_file(outside, kOld);
  write_file(scratch.path() / "ranking.txt", "");
  Program::Options container = testing_support::quick_program(scratch.path());
  container.command = {"unshare", "-m", "sh", "-c", "mount --bind outside.txt ranking.txt && exec \"$0\"",
                       testing_support::program_path()};
  Program program(container);
  program.type(session('Z'));
  EXPECT_EQ(program.wait_exit(), 0);
  EXPECT_NE(program.output().find(texts::kRecorded), std::string::npos) << program.output();
  EXPECT_EQ(read_file(outside), board_after("Z"));
  EXPECT_EQ(read_file(scratch.path() / "ranking.txt"), "");
  EXPECT_EQ(scratch.names(), (std::vector<std::string>{"outside.txt", "ranking.txt"}));
}

// A board frozen with chmod a-w stops pupils, not the administrator: as root
// the quiz still records, and the board stays read-only.
TEST(FrozenBoardAsRoot, IsStillRecorded) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  ScratchDirectory scratch;
  const auto board = scratch.path() / "ranking.txt";
  write_file(board, kOld);
  ASSERT_EQ(::chmod(board.c_str(), 0444), 0);
  Program program(testing_support::quick_program(scratch.path()));
  program.type(session('Z'));
  EXPECT_EQ(program.wait_exit(), 0);
  EXPECT_NE(program.output().find(texts::kRecorded), std::string::npos) << program.output();
  EXPECT_EQ(read_file(board), board_after("Z"));
  struct stat is {};
  ASSERT_EQ(::stat(board.c_str(), &is), 0);
  EXPECT_EQ(is.st_mode & 07777, 0444u);
}

// A disk that is full, on which no new file can be made: the board's own
// room still takes the new board, so it is written in place and kept.
TEST(BoardOnAFullDisk, IsWrittenInPlaceWhereItFits) {
  if (!can_mount()) GTEST_SKIP() << "needs root and mount namespaces";
  ScratchDirectory scratch;
  std::filesystem::create_directory(scratch.path() / "disk");
  write_file(scratch.path() / "old.txt", kOld);
  Program::Options full = testing_support::quick_program(scratch.path());
  // The board, then a file that fills the disk; after the program, what the
  // disk holds, as the disk goes with the namespace.
  full.command = {"unshare", "-m", "sh", "-c",
                  "mount -t tmpfs -o size=64k tmpfs disk && cp old.txt disk/ranking.txt && cd disk && "
                  "{ cat /dev/zero >fill; } 2>/dev/null; \"$0\"; echo \"<status $?>\"; ls -A; cat ranking.txt",
                  testing_support::program_path()};
  Program program(full);
  program.type(session('Z'));
  EXPECT_EQ(program.wait_exit(), 0);
  const std::string& shown = program.output();
  EXPECT_NE(shown.find(texts::kRecorded), std::string::npos) << shown;
  EXPECT_TRUE(shown.ends_with("<status 0>\nfill\nranking.txt\n" + board_after("Z"))) << shown;
}

// A chroot or a minimal container without /proc: an empty folder mounted
// over it, in a mount namespace of the program's own.
TEST(BoardWithoutProc, IsRecorded) {
#ifdef TOVAMIR_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime reads /proc itself";
#endif
  if (!can_mount()) GTEST_SKIP() << "needs root and mount namespaces";
  ScratchDirectory scratch;
  write_file(scratch.path() / "ranking.txt", kOld);
  Program::Options container = testing_support::quick_program(scratch.path());
  container.command = {"unshare", "-m", "sh", "-c",
                       "mount -t tmpfs none /proc && ! test -e /proc/self && exec \"$0\"",
                       testing_support::program_path()};
  Program program(container);
  program.type(session('Z'));
  EXPECT_EQ(program.wait_exit(), 0);
  EXPECT_NE(program.output().find(texts::kRecorded), std::string::npos) << program.output();
  EXPECT_EQ(read_file(scratch.path() / "ranking.txt"), board_after("Z"));
  EXPECT_EQ(scratch.names(), std::vector<std::string>{"ranking.txt"});
}

}  // namespace
