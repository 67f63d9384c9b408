// Where a class keeps its board: the pupil's own file, a teacher's file in a
// shared folder, a class group's file, links, an access list, a file mounted
// into a container, a container without /proc, and the 64-bit facts of a
// file on a 32-bit system. The pupil runs as nobody (its group nogroup stands
// for the class), the teacher as root: most of these need root.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "faults.h"
#include "named_board.h"

namespace {

using testing_support::board_after;
using testing_support::kBoardFile;
using testing_support::kOld;
using testing_support::kTemporaryFile;
using testing_support::NamedBoard;
using testing_support::Program;
using testing_support::read_file;
using testing_support::ScratchDirectory;
using testing_support::session;
using testing_support::write_file;
namespace texts = testing_support::texts;

// The board in the class's folder, and in the pupil's own, where no variable names another.
const std::string kClassBoard = std::string("cls/") + kBoardFile;
const std::string kHomeBoard = std::string("home/") + kBoardFile;

constexpr uid_t kTeacher = 0;
constexpr uid_t kPupil = 65534;
constexpr uid_t kClassmate = 4242;
constexpr gid_t kClass = 65534;
// A teacher who is not root, for the class folders such a teacher owns.
constexpr uid_t kClassTeacher = 4343;
// A group the pupil belongs to besides its own (kClass): a club's.
constexpr gid_t kClub = 4545;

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
    club_member,  // the pupil belongs to the board's group, kClub, besides its own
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
  // Whether the kernel vouches that whoever made a second name could write the file.
  bool hard_links_protected = true;
  bool recorded() const { return outcome != refused; }
};

const Room kRooms[] = {
    {"the pupil's own board", 0755, kPupil, kClass, 0640, kPupil, kClass, Room::none, Room::replaced,
     Room::as_stored},
    {"the pupil's own board in a sticky folder", 01777, kTeacher, 0, 0640, kPupil, kClass, Room::none,
     Room::replaced, Room::as_stored},
    // Anyone could put a file of their own under the new board's name before it is renamed.
    {"the pupil's own board in a folder every user may write", 0777, kTeacher, 0, 0640, kPupil, kClass, Room::none,
     Room::in_place, Room::as_stored},
    {"the pupil's own board in a class folder", 02775, kTeacher, kClass, 0664, kPupil, kClass, Room::none,
     Room::in_place, Room::as_stored},
    {"the pupil's own board of a group of theirs that is not their own", 0755, kPupil, kClass, 0640, kPupil, kClub,
     Room::club_member, Room::replaced, Room::as_stored},
    {"the pupil's own board with an access list", 0755, kPupil, kClass, 0644, kPupil, kClass, Room::access_list,
     Room::in_place, Room::as_stored},
    {"the pupil's own board made read-only", 0777, kTeacher, 0, 0444, kPupil, kClass, Room::none, Room::refused,
     Room::as_stored},
    {"a teacher's board the pupil may not read", 0777, kTeacher, 0, 0000, kTeacher, 0, Room::none, Room::refused,
     Room::as_defaults},
    // Written in place it could be; but what it held is unknown, so it is never written.
    {"a teacher's board the pupil may write but not read", 0777, kTeacher, 0, 0222, kTeacher, 0, Room::none,
     Room::refused, Room::as_defaults},
    {"a teacher's board the pupil may not write", 0777, kTeacher, 0, 0644, kTeacher, 0, Room::none, Room::refused,
     Room::as_stored},
    {"a teacher's board in a read-only folder", 0555, kTeacher, 0, 0644, kTeacher, 0, Room::none, Room::refused,
     Room::as_stored},
    {"a teacher's board every pupil may write", 0777, kTeacher, 0, 0666, kTeacher, 0, Room::none, Room::in_place,
     Room::as_stored},
    {"a writable board in a folder the pupil may not write", 0755, kTeacher, 0, 0666, kTeacher, 0, Room::none,
     Room::in_place, Room::as_stored},
    {"a class board in a setgid class folder", 02775, kTeacher, kClass, 0664, kTeacher, kClass, Room::none,
     Room::in_place, Room::as_stored},
    {"a class board in a setgid and sticky class folder", 03775, kTeacher, kClass, 0664, kTeacher, kClass,
     Room::none, Room::in_place, Room::as_stored},
    {"a board with a second name", 0755, kPupil, kClass, 0644, kPupil, kClass, Room::hard_link, Room::in_place,
     Room::as_stored},
    // Whoever made the second name may not have been allowed to write the file.
    {"a board with a second name where the kernel lets anyone make one", 0755, kPupil, kClass, 0644, kPupil,
     kClass, Room::hard_link, Room::refused, Room::as_defaults, false},
    {"a teacher's board with an access list for the pupil", 0777, kTeacher, 0, 0644, kTeacher, 0,
     Room::access_list, Room::in_place, Room::as_stored},
    {"the pupil's own link", 01777, kTeacher, 0, 0644, kPupil, kClass, Room::own_link, Room::in_place,
     Room::as_stored},
    {"the pupil's own link to a link of their own", 01777, kTeacher, 0, 0644, kPupil, kClass,
     Room::own_links_chained, Room::in_place, Room::as_stored},
    {"the folder owner's link", 01777, kTeacher, 0, 0666, kTeacher, 0, Room::folder_owners_link, Room::in_place,
     Room::as_stored},
    // A link the pupil may not follow is not read either, wherever it stands on the way.
    {"a classmate's link to the pupil's own file", 01777, kTeacher, 0, 0644, kPupil, kClass, Room::classmates_link,
     Room::refused, Room::as_defaults},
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

// A test's name from its case's label, letters and digits only.
template <class Case>
std::string name_from_label(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* at = info.param.label; *at != '\0'; ++at)
    if (std::isalnum(static_cast<unsigned char>(*at))) name += *at;
  return name;
}

template <class Case>
struct PlayedAsTeacherAndPupil : testing::TestWithParam<Case> {
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to play teacher and pupil";
  }
};

// What a pupil who lists the board and then finishes a quiz is shown: the
// board as it was (`stored`) or the default places, then whether the name
// asked for was recorded.
void expect_listed_and_asked(const std::string& shown, bool stored, bool recorded) {
  EXPECT_NE(
      shown.find(texts::kListing + (stored ? testing_support::kOldFirstRow : testing_support::kDefaultFirstRow)),
      std::string::npos)
      << shown;
  EXPECT_NE(shown.find(texts::kAskName + (recorded ? texts::kRecorded : texts::kNotRecorded)), std::string::npos)
      << shown;
}

struct BoardSetUps : testing::TestWithParam<Room> {
  ScratchDirectory scratch;
  std::filesystem::path folder = scratch.path() / "class";
  std::filesystem::path named = folder / kBoardFile;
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

  Program::Options pupil = pupils_program(folder, scratch.path() / "bin");
  if (c.extra == Room::club_member) pupil.groups = {kClub};
  if (!c.hard_links_protected) pupil.environment.emplace_back(testing_support::kProtectedHardLinks, "0");
  Program program(pupil);
  if (c.listing == Room::as_defaults) {
    // Only a quiz all right beats the defaults and gets the offer.
    testing_support::list_then_record_all_right(program);
  } else {
    program.type("2\nx\n" + session('Z'));
    EXPECT_EQ(program.wait_exit(), 0);
  }
  const std::string& shown = program.output();
  expect_listed_and_asked(shown, c.listing != Room::as_defaults, c.recorded());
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
    EXPECT_EQ(read_file(folder / "copy.txt"), read_file(file));
  }
  if (c.extra == Room::access_list) {
    EXPECT_TRUE(has_acl(file));
  }
  EXPECT_EQ(testing_support::names_in(folder), names);
}

INSTANTIATE_TEST_SUITE_P(Classroom, BoardSetUps, testing::ValuesIn(kRooms), name_from_label<Room>);

// Folders, files and links under a scratch folder, each with its owner.
struct Tree {
  std::filesystem::path root;
  void folder(const std::string& at, uid_t owner, gid_t group, mode_t mode) const {
    std::filesystem::create_directory(root / at);
    own(at, owner, group, mode);
  }
  void file(const std::string& at, const std::string& text, uid_t owner, gid_t group, mode_t mode) const {
    write_file(root / at, text);
    own(at, owner, group, mode);
  }
  void link(const std::string& at, const std::string& target, uid_t owner) const {
    std::filesystem::create_symlink(target, root / at);
    ASSERT_EQ(::lchown((root / at).c_str(), owner, owner), 0);
  }
  void own(const std::string& at, uid_t owner, gid_t group, mode_t mode) const {
    ASSERT_EQ(::chown((root / at).c_str(), owner, group), 0);
    ASSERT_EQ(::chmod((root / at).c_str(), mode), 0);
  }
};

// Everything under `root`: what each file holds, with its inode, owner and
// mode, and where each link points.
std::map<std::string, std::string> everything_in(const std::filesystem::path& root) {
  std::map<std::string, std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).string();
    struct stat is {};
    if (::lstat(entry.path().c_str(), &is) != 0) continue;
    const std::string identity = std::to_string(is.st_ino) + " " + std::to_string(is.st_uid) + ":" +
                                 std::to_string(is.st_gid) + " " + std::to_string(is.st_mode) + " ";
    if (entry.is_symlink()) {
      found[name] = identity + "-> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      found[name] = identity + read_file(entry.path());
    } else {
      found[name] = identity;
    }
  }
  return found;
}

// A class folder `cls` whose board is reached through folders and links, as a
// teacher sets it up, or as a classmate who may write the class folder has
// changed it. The pupil plays in `cls`, and so does the teacher as root.
struct FolderRoute {
  const char* label;
  // Builds the tree; `player` is who will play, whose own file a classmate
  // would like overwritten (victim.txt, readable by its owner alone).
  void (*build)(const Tree& tree, uid_t player);
  // The file that then takes the record, in place, or "" where the board is
  // refused; for the pupil and for root.
  const char* pupil_records_into;
  const char* root_records_into;
  // Whether the kernel vouches that whoever made a second name could write the file.
  bool hard_links_protected = true;
  // Where the quiz is started, and TOVAMIR_BOARD, if set.
  const char* plays_in = "cls";
  const char* variable = nullptr;
};

// The teacher's class folder and its link to the board in a folder of its own.
void class_folder(const Tree& tree, uid_t teacher) {
  tree.folder("cls", teacher, kClass, 02775);
  tree.link(kClassBoard, "boards/maths.txt", teacher);
}
void teachers_board_moved_aside(const Tree& tree) {
  tree.folder("cls/boards.old", kTeacher, kClass, 02775);
  tree.file("cls/boards.old/maths.txt", kOld, kTeacher, kClass, 0664);
}
void victim(const Tree& tree, uid_t player) {
  tree.file("victim.txt", "my homework\n", player, player == kTeacher ? 0 : kClass, 0600);
}
// A second name for `file`, made in the class folder as a classmate may where
// the kernel does not check who makes one (ln FILE cls/ranking.txt).
void second_name(const Tree& tree, const std::string& file) {
  ASSERT_EQ(::linkat(AT_FDCWD, (tree.root / file).c_str(), AT_FDCWD, (tree.root / kClassBoard).c_str(), 0), 0);
}

const FolderRoute kRoutes[] = {
    {"a classmate's link swapped in for the boards folder",
     [](const Tree& tree, uid_t player) {
       // mv cls/boards cls/boards.old; ln -s ~/mine cls/boards; ln -s victim.txt ~/mine/maths.txt
       class_folder(tree, kTeacher);
       teachers_board_moved_aside(tree);
       tree.folder("mine", kClassmate, kClassmate, 0755);
       tree.link("cls/boards", "../mine", kClassmate);
       tree.link("mine/maths.txt", "../victim.txt", kClassmate);
       victim(tree, player);
     },
     "", ""},
    {"a classmate's link swapped in for the boards folder, to the player's own folder",
     [](const Tree& tree, uid_t player) {
       // mv cls/boards cls/boards.old; ln -s ~alice/work cls/boards
       class_folder(tree, kTeacher);
       teachers_board_moved_aside(tree);
       tree.folder("work", player, player == kTeacher ? 0 : kClass, 0755);
       tree.file("work/maths.txt", "my homework\n", player, player == kTeacher ? 0 : kClass, 0600);
       tree.link("cls/boards", "../work", kClassmate);
     },
     "", ""},
    {"a classmate's own folder in place of the boards folder, with a link in it",
     [](const Tree& tree, uid_t player) {
       // mv cls/boards cls/boards.old; mkdir cls/boards; ln -s victim.txt cls/boards/maths.txt
       class_folder(tree, kTeacher);
       teachers_board_moved_aside(tree);
       tree.folder("cls/boards", kClassmate, kClassmate, 0755);
       tree.link("cls/boards/maths.txt", "../../victim.txt", kClassmate);
       victim(tree, player);
     },
     "", ""},
    {"a folder link of the pupil's own",
     [](const Tree& tree, uid_t) {
       class_folder(tree, kTeacher);
       tree.folder("mine", kPupil, kClass, 0755);
       tree.file("mine/maths.txt", kOld, kPupil, kClass, 0644);
       tree.link("cls/boards", "../mine", kPupil);
     },
     "mine/maths.txt", ""},
    {"a folder link of the class folder's owner",
     [](const Tree& tree, uid_t) {
       class_folder(tree, kClassTeacher);
       tree.folder("srv", kClassTeacher, kClass, 02775);
       tree.file("srv/maths.txt", kOld, kClassTeacher, kClass, 0664);
       tree.link("cls/boards", "../srv", kClassTeacher);
     },
     "srv/maths.txt", ""},
    {"root's folder link to a board elsewhere",
     [](const Tree& tree, uid_t) {
       // cls/boards -> /srv/boards
       class_folder(tree, kTeacher);
       tree.folder("srv", kTeacher, 0, 0755);
       tree.folder("srv/boards", kTeacher, kClass, 02775);
       tree.file("srv/boards/maths.txt", kOld, kTeacher, kClass, 0664);
       tree.link("cls/boards", (tree.root / "srv/boards").string(), kTeacher);
     },
     "srv/boards/maths.txt", "srv/boards/maths.txt"},
    {"a pupil's own folder and link, to a file only root may read",
     [](const Tree& tree, uid_t) {
       // A stand-in for /etc/shadow, for a teacher who plays there as root.
       tree.folder("cls", kPupil, kClass, 0755);
       tree.file("system.txt", kOld, kTeacher, 0, 0600);
       tree.link(kClassBoard, "../system.txt", kPupil);
     },
     "", ""},
    {"a class teacher's board with no links",
     [](const Tree& tree, uid_t) {
       tree.folder("cls", kClassTeacher, kClass, 02775);
       tree.file(kClassBoard, kOld, kClassTeacher, kClass, 0664);
     },
     kClassBoard.c_str(), kClassBoard.c_str()},
    // The teacher is root: the board stays the same file, as a classmate could
    // replace a new one in a folder without the sticky bit.
    {"root's class board in a setgid class folder",
     [](const Tree& tree, uid_t) {
       tree.folder("cls", kTeacher, kClass, 02775);
       tree.file(kClassBoard, kOld, kTeacher, kClass, 0664);
     },
     kClassBoard.c_str(), kClassBoard.c_str()},
    // ln ~alice/.bashrc cls/ranking.txt
    {"a classmate's second name for the player's own file",
     [](const Tree& tree, uid_t player) {
       tree.folder("cls", kTeacher, kClass, 02775);
       victim(tree, player);
       second_name(tree, "victim.txt");
     },
     "", "", false},
    // ln /etc/shadow cls/ranking.txt
    {"a classmate's second name for a file only root may read",
     [](const Tree& tree, uid_t) {
       tree.folder("cls", kTeacher, kClass, 02775);
       tree.file("system.txt", kOld, kTeacher, 0, 0600);
       second_name(tree, "system.txt");
     },
     "", "", false},
    // ln -P /etc/alternatives/editor cls/ranking.txt, a link of root's to the player's file
    {"a classmate's second name for a link of root's",
     [](const Tree& tree, uid_t player) {
       tree.folder("cls", kTeacher, kClass, 02775);
       tree.folder("etc", kTeacher, 0, 0755);
       victim(tree, player);
       tree.link("etc/editor", "../victim.txt", kTeacher);
       second_name(tree, "etc/editor");
     },
     "", "", false},
    // mkdir cls/fun; ln -s ~alice/.bashrc cls/fun/ranking.txt; the player plays in fun
    {"a classmate's own folder with a link to the player's own file, played in",
     [](const Tree& tree, uid_t player) {
       tree.folder("cls", kTeacher, kClass, 02775);
       tree.folder("cls/fun", kClassmate, kClassmate, 0755);
       tree.folder("home", player, player == kTeacher ? 0 : kClass, 0755);
       tree.file("home/.bashrc", "my settings\n", player, player == kTeacher ? 0 : kClass, 0644);
       tree.link("cls/fun/" + std::string(kBoardFile), (tree.root / "home/.bashrc").string(), kClassmate);
     },
     "", "", true, "cls/fun"},
    // TOVAMIR_BOARD=../ranking.txt from the classmate's folder, the link in the teacher's
    {"a classmate's link in the class folder, played in the classmate's folder",
     [](const Tree& tree, uid_t player) {
       tree.folder("cls", kTeacher, kClass, 02775);
       tree.folder("cls/fun", kClassmate, kClassmate, 0755);
       victim(tree, player);
       tree.link(kClassBoard, "../victim.txt", kClassmate);
     },
     "", "", true, "cls/fun", "../ranking.txt"},
};

void PrintTo(const FolderRoute& route, std::ostream* out) { *out << route.label; }

struct FolderRoutes : PlayedAsTeacherAndPupil<FolderRoute> {};

// Every link on the way to the board is checked, folders included: a
// classmate who may write the class folder cannot send a pupil's or the
// teacher's recording into somebody's file. Whatever is recorded is written
// in place, so the file stays its owner's.
TEST_P(FolderRoutes, AreFollowedOnlyThroughTrustedLinks) {
  const FolderRoute& route = GetParam();
  for (const bool as_root : {false, true}) {
    SCOPED_TRACE(as_root ? "played as root" : "played by the pupil");
    ScratchDirectory scratch;
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
    const Tree tree{scratch.path()};
    route.build(tree, as_root ? kTeacher : kPupil);
    const std::string into = as_root ? route.root_records_into : route.pupil_records_into;
    const auto folder = scratch.path() / route.plays_in;
    Program::Options player =
        as_root ? testing_support::quick_program(folder) : pupils_program(folder, scratch.path() / "bin");
    if (!route.hard_links_protected) player.environment.emplace_back(testing_support::kProtectedHardLinks, "0");
    if (route.variable != nullptr) player.environment.emplace_back("TOVAMIR_BOARD", route.variable);
    const auto before = everything_in(scratch.path());

    Program program(player);
    if (into.empty()) {
      testing_support::list_then_record_all_right(program);
    } else {
      program.type("2\nx\n" + session('Z'));
      EXPECT_EQ(program.wait_exit(), 0);
    }
    const std::string& shown = program.output();
    expect_listed_and_asked(shown, !into.empty(), !into.empty());

    auto expected = before;
    if (!into.empty()) {
      std::string& held = expected.at(into);
      held.replace(held.find(kOld), kOld.size(), board_after("Z"));
    }
    EXPECT_EQ(everything_in(scratch.path()), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Classroom, FolderRoutes, testing::ValuesIn(kRoutes), name_from_label<FolderRoute>);

// The names a folder gains while `act` runs.
std::vector<std::string> made_in(const std::filesystem::path& folder, const std::function<void()>& act) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  std::vector<std::string> made;
  if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
    ADD_FAILURE() << "no watch on " << folder;
    return made;
  }
  act();
  alignas(inotify_event) char events[4096];
  for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;)
    for (const char* at = events; at < events + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      made.emplace_back(event->name);
      at += sizeof(inotify_event) + event->len;
    }
  ::close(watch);
  return made;
}

// In a sticky class folder a file can be removed only by its owner (or the
// folder's owner, or root). Only copies of the board's owner ever make the
// new board's temporary file, so a copy killed while writing leaves a file
// of the board's owner, which the owner's next recording removes; a
// classmate's recording makes none and writes the board in place.
TEST(StickyClassFolder, OnlyTheBoardsOwnerLeavesATemporaryFileAndRemovesIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play two pupils";
  ScratchDirectory scratch;
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
  const Tree tree{scratch.path()};
  tree.folder("cls", kTeacher, kClass, 03775);
  // The owner of the board is a pupil of the class, as the first to record
  // on a fresh board becomes.
  tree.file(kClassBoard, kOld, kClassmate, kClass, 0664);
  const auto folder = scratch.path() / "cls";
  const auto board = folder / kBoardFile;
  const Program::Options other = pupils_program(folder, scratch.path() / "bin");
  Program::Options owner = other;
  owner.user = kClassmate;
  owner.group = kClass;
  const auto inode = [&] {
    struct stat is {};
    return ::stat(board.c_str(), &is) == 0 ? is.st_ino : 0;
  };
  const auto record = [](const Program::Options& options, char name) {
    Program program(options);
    program.type(session(name));
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_NE(program.output().find(texts::kAskName + texts::kRecorded), std::string::npos) << program.output();
  };

  const ino_t first = inode();
  EXPECT_EQ(made_in(folder, [&] { record(other, 'A'); }), std::vector<std::string>{});
  EXPECT_EQ(inode(), first);  // in place

  // The owner's copy killed while it syncs the new board under the temporary name.
  const auto temporary = folder / kTemporaryFile;
  {
    Program::Options slow = owner;
    slow.environment.emplace_back("TOVAMIR_SHIM_SLOW_SYNC", "3000");
    Program killed(slow);
    killed.type(session('B'));
    for (int wait = 0; wait < 1000 && !std::filesystem::exists(temporary); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(temporary));
    kill(killed.pid(), SIGKILL);
    EXPECT_EQ(killed.wait_exit(), 128 + SIGKILL);
  }
  struct stat left {};
  ASSERT_EQ(::stat(temporary.c_str(), &left), 0);
  EXPECT_EQ(left.st_uid, kClassmate);

  // Another pupil may not remove it, and records in place beside it.
  record(other, 'C');
  EXPECT_EQ(read_file(board), board_after("AC"));
  EXPECT_TRUE(std::filesystem::exists(temporary));
  // The owner's next recording removes it.
  record(owner, 'D');
  EXPECT_EQ(read_file(board), board_after("ACD"));
  EXPECT_NE(inode(), first);  // replaced
  EXPECT_EQ(testing_support::names_in(folder), std::vector<std::string>{kBoardFile});
}

// How a test mounts in a namespace of its own without touching the machine's
// mounts: unshare -m makes every mount private first. In a chroot, whose root
// is no mount point, it cannot (--propagation unchanged leaves them as they
// are): there the script first makes private each mount it can see, and the
// way is taken only if a probe then mounted beside the tests' folders does not
// show out here, through the chroot's own root. `why_not` says why there is
// no way, where there is none.
struct MountNamespace {
  std::vector<std::string> unshare;
  std::string first;  // the script's first step
  std::string why_not;
};

bool is_mount_point(const std::filesystem::path& folder) {
  struct stat inside {
  }, above{};
  return ::stat(folder.c_str(), &inside) == 0 && ::stat(folder.parent_path().c_str(), &above) == 0 &&
         inside.st_dev != above.st_dev;
}

MountNamespace find_mount_namespace() {
  if (geteuid() != 0) return {{}, "", "needs root to mount"};
  if (std::system("unshare -m true 2>/dev/null") == 0) return {{"unshare", "-m"}, "", ""};
  const MountNamespace chroot{{"unshare", "-m", "--propagation", "unchanged"},
                              "awk '{print $5}' /proc/self/mountinfo | while read -r m; do "
                              "mount --make-private \"$m\" || exit 1; done && ",
                              ""};
  ScratchDirectory scratch;
  const auto probe = scratch.path() / "probe";
  std::filesystem::create_directory(probe);
  // Handed over in the environment, so that the shell that std::system starts leaves it as it is.
  const std::string script = chroot.first + "mount -t tmpfs none '" + probe.string() + "'";
  ::setenv("TOVAMIR_MOUNT_PROBE", script.c_str(), 1);
  if (std::system("unshare -m --propagation unchanged sh -c \"$TOVAMIR_MOUNT_PROBE\" 2>/dev/null") != 0)
    return {{}, "", "needs mount namespaces: unshare -m cannot mount here"};
  if (is_mount_point(probe)) {
    std::system(("umount '" + probe.string() + "'").c_str());
    return {{}, "", "the chroot's root shares its mounts with the machine's, and unshare cannot keep them apart"};
  }
  return chroot;
}

const MountNamespace& mount_namespace() {
  static const MountNamespace found = find_mount_namespace();
  return found;
}

// `options` with `script` run by sh in a mount namespace of its own, where
// `"$0" "$@"` runs the program. The shim is preloaded into the program alone:
// the shell and the mount tools are the machine's own 64-bit programs, whose
// loader would refuse a 32-bit build's shim with a line for every one of them.
Program::Options in_own_mounts(Program::Options options, const std::string& script) {
  std::vector<std::string> command = mount_namespace().unshare;
  command.insert(command.end(), {"sh", "-c", mount_namespace().first + script, "env"});
  const auto preload = std::find_if(options.environment.begin(), options.environment.end(),
                                    [](const auto& variable) { return variable.first == "LD_PRELOAD"; });
  if (preload != options.environment.end()) {
    command.push_back("LD_PRELOAD=" + preload->second);
    options.environment.erase(preload);
  }
  command.push_back(testing_support::program_path());
  options.command = std::move(command);
  return options;
}

// A 32-bit program sees a file's 64-bit facts only with 64-bit offsets and
// times: otherwise stat fails on a board changed after 2038 or larger than
// 2 GiB (ten entries, then a hole to 3 GiB, which no reading reaches), which
// then reads as the defaults and takes no record. Real files, no mount.
struct LargeFact {
  const char* label;
  const char* command;  // run on the board, in its folder
};
class BoardWithALargeFact : public testing::TestWithParam<LargeFact> {};

TEST_P(BoardWithALargeFact, IsListedAndRecorded) {
  ScratchDirectory scratch;
  write_file(scratch.path() / kBoardFile, kOld);
  const std::string command = "cd '" + scratch.path().string() + "' && " + GetParam().command + " " + kBoardFile;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  Program program(testing_support::quick_program(scratch.path()));
  program.type("2\nx\n" + session('Z'));
  EXPECT_EQ(program.wait_exit(), 0);
  const std::string& shown = program.output();
  EXPECT_NE(shown.find(texts::kListing + testing_support::kOldFirstRow), std::string::npos) << shown;
  EXPECT_NE(shown.find(texts::kAskName + texts::kRecorded), std::string::npos) << shown;
  // Read once it is small again: a 32-bit test cannot hold 3 GiB.
  const auto board = scratch.path() / kBoardFile;
  ASSERT_EQ(std::filesystem::file_size(board), board_after("Z").size());
  EXPECT_EQ(read_file(board), board_after("Z"));
}

INSTANTIATE_TEST_SUITE_P(Faults, BoardWithALargeFact,
                         testing::Values(LargeFact{"ChangedIn2040", "touch -d 2040-01-01"},
                                         LargeFact{"Of3GiB", "truncate -s 3G"}),
                         [](const testing::TestParamInfo<LargeFact>& info) { return info.param.label; });

// A board whose inode number does not fit in 32 bits, as on a file server or
// an overlay: a 32-bit program lists it and records on it as any other. The
// overlay's lower layer, on a tmpfs of its own, gives its files inode numbers
// with a high bit set (xino).
TEST(BoardWithALargeInodeNumber, IsListedAndRecorded) {
  if (mount_namespace().unshare.empty()) GTEST_SKIP() << mount_namespace().why_not;
  ScratchDirectory scratch;
  for (const char* folder : {"lower", "upper", "board"})
    std::filesystem::create_directory(scratch.path() / folder);
  write_file(scratch.path() / "old.txt", kOld);
  // After the program, the board as it is then, as the overlay goes with the namespace.
  const Program::Options overlay = in_own_mounts(
      testing_support::quick_program(scratch.path()),
      "mount -t tmpfs -o inode32 none lower && mount -t tmpfs -o inode32 none upper && "
      "mkdir upper/files upper/work && cp old.txt lower/" +
          std::string(kBoardFile) +
          " && "
          "mount -t overlay -o lowerdir=lower,upperdir=upper/files,workdir=upper/work,xino=on none board && "
          "cd board && stat -c '<inode %i>' " +
          kBoardFile + " || exit 0; \"$0\" \"$@\"; echo \"<status $?>\"; cat " + kBoardFile);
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
  if (mount_namespace().unshare.empty()) GTEST_SKIP() << mount_namespace().why_not;
  ScratchDirectory scratch;
  const auto outside = scratch.path() / "outside.txt";
  write_file(outside, kOld);
  write_file(scratch.path() / kBoardFile, "");
  const Program::Options container =
      in_own_mounts(testing_support::quick_program(scratch.path()),
                    "mount --bind outside.txt " + std::string(kBoardFile) + " && exec \"$0\" \"$@\"");
  Program program(container);
  program.type(session('Z'));
  EXPECT_EQ(program.wait_exit(), 0);
  EXPECT_NE(program.output().find(texts::kRecorded), std::string::npos) << program.output();
  EXPECT_EQ(read_file(outside), board_after("Z"));
  EXPECT_EQ(read_file(scratch.path() / kBoardFile), "");
  EXPECT_EQ(scratch.names(), (std::vector<std::string>{"outside.txt", kBoardFile}));
}

// A board frozen with chmod a-w stops pupils, not the administrator: as root
// the quiz still records, and the board stays read-only.
TEST(FrozenBoardAsRoot, IsStillRecorded) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  ScratchDirectory scratch;
  const auto board = scratch.path() / kBoardFile;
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
  if (mount_namespace().unshare.empty()) GTEST_SKIP() << mount_namespace().why_not;
  ScratchDirectory scratch;
  std::filesystem::create_directory(scratch.path() / "disk");
  write_file(scratch.path() / "old.txt", kOld);
  // The board, then a file that fills the disk; after the program, what the
  // disk holds, as the disk goes with the namespace.
  const Program::Options full =
      in_own_mounts(testing_support::quick_program(scratch.path()),
                    "mount -t tmpfs -o size=64k tmpfs disk && cp old.txt disk/" + std::string(kBoardFile) +
                        " && cd disk && "
                        "{ cat /dev/zero >fill; } 2>/dev/null; \"$0\" \"$@\"; echo \"<status $?>\"; ls -A; cat " +
                        kBoardFile);
  Program program(full);
  program.type(session('Z'));
  EXPECT_EQ(program.wait_exit(), 0);
  const std::string& shown = program.output();
  EXPECT_NE(shown.find(texts::kRecorded), std::string::npos) << shown;
  EXPECT_TRUE(shown.ends_with("<status 0>\nfill\n" + std::string(kBoardFile) + "\n" + board_after("Z"))) << shown;
}

// A chroot or a minimal container without /proc: an empty folder mounted
// over it, in a mount namespace of the program's own.
TEST(BoardWithoutProc, IsRecorded) {
#ifdef TOVAMIR_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime reads /proc itself";
#endif
  if (mount_namespace().unshare.empty()) GTEST_SKIP() << mount_namespace().why_not;
  ScratchDirectory scratch;
  write_file(scratch.path() / kBoardFile, kOld);
  const Program::Options container =
      in_own_mounts(testing_support::quick_program(scratch.path()),
                    "mount -t tmpfs none /proc && ! test -e /proc/self && exec \"$0\" \"$@\"");
  Program program(container);
  program.type(session('Z'));
  EXPECT_EQ(program.wait_exit(), 0);
  EXPECT_NE(program.output().find(texts::kRecorded), std::string::npos) << program.output();
  EXPECT_EQ(read_file(scratch.path() / kBoardFile), board_after("Z"));
  EXPECT_EQ(scratch.names(), std::vector<std::string>{kBoardFile});
}

// ---- A board that TOVAMIR_BOARD names ----

// What a pupil who lists the board and records a quiz all right as Zed leaves
// on the kOld board, and on a fresh one.
const std::string kOldWithZed = "100 Zed -1 a -2 b -3 c -4 d -5 e -6 f -7 g -8 h -9 i ";
const std::string kFreshWithZed = "100 Zed 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx ";

// An entry of everything_in() without its inode and what it holds.
std::string owner_and_mode(const std::string& entry) {
  const std::size_t from = entry.find(' ') + 1;
  return entry.substr(from, entry.find(' ', entry.find(' ', from) + 1) - from);
}

// `after` is `before` but for `board` (under `root`), which now holds `text`
// with its owner and mode, whether it was there or was made; `board` "" for
// nothing changed.
void expect_only_the_board_changed(const std::map<std::string, std::string>& before,
                                   const std::map<std::string, std::string>& after,
                                   const std::filesystem::path& root, const std::string& board,
                                   const std::string& text) {
  auto kept = after;
  auto was = before;
  if (!board.empty()) {
    EXPECT_EQ(read_file(root / board), text) << board;
    ASSERT_EQ(kept.erase(board), 1u) << board << " is missing";
    if (was.contains(board)) {
      EXPECT_EQ(owner_and_mode(after.at(board)), owner_and_mode(before.at(board))) << board;
      was.erase(board);
    }
  }
  EXPECT_EQ(kept, was);
}

// The pupil plays in home/ and the class keeps its board in class/board.txt.
const NamedBoard kNamedBoards[] = {
    {"an absolute path into another folder", "@/class/board.txt", "class/board.txt", true},
    {"a path relative to the working folder", "../class/board.txt", "class/board.txt", true},
    {"a missing board in another folder", "../class/new.txt", "class/new.txt", false},
    {"a folder that does not exist", "../nowhere/ranking.txt", "", false},
    {"an absolute path through a folder that does not exist", "@/class/nowhere/board.txt", "", false},
    {"a folder in place of the board", "@/class", "", false},
    {"an empty variable", "", kHomeBoard.c_str(), false},
};

struct BoardNamedByTheVariable : testing::TestWithParam<NamedBoard> {};

// The board the variable names is listed and recorded, and only it: the
// working folder gets no board, and the new board's temporary file is made
// beside it. A folder that does not exist is never made: the listing shows
// the default places and the recording fails.
TEST_P(BoardNamedByTheVariable, IsTheOnlyBoardListedAndRecorded) {
  const NamedBoard& c = GetParam();
  ScratchDirectory scratch;
  const Tree tree{scratch.path()};
  tree.folder("home", geteuid(), getegid(), 0755);
  tree.folder("class", geteuid(), getegid(), 0755);
  tree.file("class/board.txt", kOld, geteuid(), getegid(), 0644);
  std::string value = c.value;
  if (value.starts_with("@")) value.replace(0, 1, scratch.path().string());
  Program::Options pupil = testing_support::quick_program(scratch.path() / "home");
  pupil.environment.emplace_back("TOVAMIR_BOARD", value);
  const auto before = everything_in(scratch.path());

  std::vector<std::string> made_in_class;
  const std::vector<std::string> made_in_home = made_in(scratch.path() / "home", [&] {
    made_in_class = made_in(scratch.path() / "class", [&] {
      Program program(pupil);
      testing_support::list_then_record_all_right(program);
      const std::string& shown = program.output();
      const bool recorded = *c.board != '\0';
      expect_listed_and_asked(shown, c.stored, recorded);
    });
  });

  expect_only_the_board_changed(before, everything_in(scratch.path()), scratch.path(), c.board,
                                c.stored ? kOldWithZed : kFreshWithZed);
  // Made, if missing, and replaced by a file written beside it.
  const std::string board = c.board;
  const std::string name = board.substr(board.find('/') + 1);
  std::vector<std::string> made;
  if (!board.empty()) {
    if (!c.stored) made.push_back(name);
    made.push_back("." + name + ".new");
    made.push_back(name);
  }
  EXPECT_EQ(board.starts_with("home/") ? made_in_home : made_in_class, made);
  EXPECT_EQ(board.starts_with("home/") ? made_in_class : made_in_home, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Environment, BoardNamedByTheVariable, testing::ValuesIn(kNamedBoards),
                         name_from_label<NamedBoard>);

// The links on the way to a board that the variable names, as a classmate or
// a teacher made them in a class folder cls/.
struct NamedRoute {
  const char* label;
  void (*build)(const Tree& tree);
  const char* value;         // TOVAMIR_BOARD from the pupil's home/, "@" standing for the scratch folder
  const char* records_into;  // "" where the board is refused
};

const NamedRoute kNamedRoutes[] = {
    {"a classmate's folder link to the pupil's own folder",
     [](const Tree& tree) {
       tree.folder("cls", kTeacher, kClass, 02775);
       tree.folder("work", kPupil, kClass, 0755);
       tree.file("work/maths.txt", "my homework\n", kPupil, kClass, 0600);
       tree.link("cls/boards", "../work", kClassmate);
     },
     "cls/boards/maths.txt", ""},
    {"a classmate's link as the board",
     [](const Tree& tree) {
       tree.folder("cls", kTeacher, kClass, 02775);
       tree.file("victim.txt", "my homework\n", kPupil, kClass, 0600);
       tree.link(kClassBoard, "../victim.txt", kClassmate);
     },
     kClassBoard.c_str(), ""},
    // Whoever's folder the walk starts in: the teacher's links lead to the teacher's files.
    {"a class teacher's link",
     [](const Tree& tree) {
       tree.folder("cls", kClassTeacher, kClass, 02775);
       tree.file("cls/maths.txt", kOld, kClassTeacher, kClass, 0664);
       tree.link(kClassBoard, "maths.txt", kClassTeacher);
     },
     kClassBoard.c_str(), "cls/maths.txt"},
    {"a class teacher's folder link",
     [](const Tree& tree) {
       tree.folder("cls", kClassTeacher, kClass, 02775);
       tree.folder("srv", kClassTeacher, kClass, 02775);
       tree.file("srv/maths.txt", kOld, kClassTeacher, kClass, 0664);
       tree.link("cls/boards", "../srv", kClassTeacher);
     },
     "cls/boards/maths.txt", "srv/maths.txt"},
    // Behind a link of someone else's, nothing is made.
    {"a class teacher's folder link to a missing board",
     [](const Tree& tree) {
       tree.folder("cls", kClassTeacher, kClass, 02775);
       tree.folder("srv", kClassTeacher, kClass, 02777);
       tree.link("cls/boards", "../srv", kClassTeacher);
     },
     "cls/boards/maths.txt", ""},
    {"a class teacher's folder link to a pupil's board",
     [](const Tree& tree) {
       tree.folder("cls", kClassTeacher, kClass, 02775);
       tree.folder("srv", kClassTeacher, kClass, 02775);
       tree.file("srv/maths.txt", kOld, kPupil, kClass, 0664);
       tree.link("cls/boards", "../srv", kClassTeacher);
     },
     "cls/boards/maths.txt", ""},
    {"a classmate's link to the classmate's own board",
     [](const Tree& tree) {
       tree.folder("cls", kTeacher, kClass, 02775);
       tree.folder("b", kClassmate, kClassmate, 0755);
       tree.file("b/board.txt", kOld, kClassmate, kClassmate, 0666);
       tree.link(kClassBoard, "../b/board.txt", kClassmate);
     },
     kClassBoard.c_str(), "b/board.txt"},
    {"the pupil's own folder link",
     [](const Tree& tree) {
       tree.folder("cls", kTeacher, kClass, 02775);
       tree.folder("mine", kPupil, kClass, 0755);
       tree.file("mine/maths.txt", kOld, kTeacher, kClass, 0666);
       tree.link("cls/boards", "../mine", kPupil);
     },
     "cls/boards/maths.txt", "mine/maths.txt"},
    {"root's folder link",
     [](const Tree& tree) {
       tree.folder("cls", kTeacher, kClass, 02775);
       tree.folder("srv", kTeacher, kClass, 02775);
       tree.file("srv/maths.txt", kOld, kTeacher, kClass, 0664);
       tree.link("cls/boards", (tree.root / "srv").string(), kTeacher);
     },
     "cls/boards/maths.txt", "srv/maths.txt"},
};

void PrintTo(const NamedRoute& route, std::ostream* out) { *out << route.label; }

struct BoardNamedThroughLinks : PlayedAsTeacherAndPupil<NamedRoute> {};

// The link rule holds on the way to a board that the variable names, by an
// absolute path or one relative to the pupil's own folder: a classmate's
// link is not followed, into the pupil's own files neither.
TEST_P(BoardNamedThroughLinks, AreFollowedOnlyWhereTheyAreTrusted) {
  const NamedRoute& route = GetParam();
  for (const bool absolute : {true, false}) {
    SCOPED_TRACE(absolute ? "an absolute path" : "a relative path");
    ScratchDirectory scratch;
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
    const Tree tree{scratch.path()};
    tree.folder("home", kPupil, kClass, 0755);
    route.build(tree);
    Program::Options pupil = pupils_program(scratch.path() / "home", scratch.path() / "bin");
    pupil.environment.emplace_back(
        "TOVAMIR_BOARD", absolute ? (scratch.path() / route.value).string() : "../" + std::string(route.value));
    const std::string into = route.records_into;
    const auto before = everything_in(scratch.path());

    Program program(pupil);
    testing_support::list_then_record_all_right(program);
    const std::string& shown = program.output();
    expect_listed_and_asked(shown, !into.empty(), !into.empty());
    expect_only_the_board_changed(before, everything_in(scratch.path()), scratch.path(), into, kOldWithZed);
  }
}

INSTANTIATE_TEST_SUITE_P(Environment, BoardNamedThroughLinks, testing::ValuesIn(kNamedRoutes),
                         name_from_label<NamedRoute>);

// ---- A classmate at work while the board is written ----

// A classmate who may write the class folder puts a file of his own under
// the name the new board is written under before it replaces the board, as
// fast as he can (write .p2.tmp; mv .p2.tmp .ranking.txt.new), until the
// object goes.
class TemporaryNameSwapper {
 public:
  // The paths are made before the fork, so that the child only makes calls.
  explicit TemporaryNameSwapper(const std::filesystem::path& folder)
      : mine_((folder / ".p2.tmp").string()), temporary_((folder / kTemporaryFile).string()), pid_(fork()) {
    if (pid_ != 0) return;
    const char* const mine = mine_.c_str();
    const char* const temporary = temporary_.c_str();
    if (setgroups(0, nullptr) != 0 || setgid(kClass) != 0 || setuid(kClassmate) != 0) _exit(126);
    for (;;) {
      const int fd = ::open(mine, O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fd >= 0) {
        if (::write(fd, "999 B ", 6) != 6) _exit(1);
        ::close(fd);
      }
      std::rename(mine, temporary);
    }
  }
  ~TemporaryNameSwapper() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  TemporaryNameSwapper(const TemporaryNameSwapper&) = delete;
  TemporaryNameSwapper& operator=(const TemporaryNameSwapper&) = delete;

 private:
  std::string mine_;
  std::string temporary_;
  pid_t pid_;
};

// The teacher's own board in the class folder, while a classmate swaps his
// file in under the new board's name: in a folder without the sticky bit the
// board is written in place, so it stays the teacher's file, with the
// teacher's record and never the classmate's; in a sticky one, where he
// cannot take a name of the teacher's, it may be replaced.
TEST(ClassmateAtTheNewBoardsName, NeverMakesTheBoardHisFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play teacher and classmate";
  for (const mode_t mode : {02775, 03775}) {
    SCOPED_TRACE(testing::Message() << "a class folder of mode " << std::oct << mode);
    ScratchDirectory scratch;
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
    const Tree tree{scratch.path()};
    tree.folder("cls", kClassTeacher, kClass, mode);
    tree.file(kClassBoard, kOld, kClassTeacher, kClass, 0664);
    const auto folder = scratch.path() / "cls";
    const auto board = folder / kBoardFile;
    Program::Options teacher = pupils_program(folder, scratch.path() / "bin");
    teacher.user = kClassTeacher;
    teacher.group = kClass;
    const TemporaryNameSwapper classmate(folder);
    for (int round = 0; round < 30; ++round) {
      SCOPED_TRACE(testing::Message() << "recording " << round + 1);
      // The board as the teacher's next recording begins with it.
      write_file(board, kOld);
      Program program(teacher);
      program.type(session('Z'));
      EXPECT_EQ(program.wait_exit(), 0);
      struct stat is {};
      ASSERT_EQ(::stat(board.c_str(), &is), 0);
      ASSERT_EQ(is.st_uid, kClassTeacher);
      ASSERT_EQ(read_file(board), board_after("Z"));
      ASSERT_NE(program.output().find(texts::kAskName + texts::kRecorded), std::string::npos) << program.output();
    }
  }
}

// An editor of the teacher's saves a copy over the board while a pupil's
// recording writes it in place, a copy the pupil may not write: one that
// holds the pupil's record (read after the write) gets "已记录", one without it
// (read before) "记录失败", and either is left as it is.
TEST(BoardSavedOverWithACopyThePupilMayNotWrite, TellsWhetherTheRecordIsOnIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play teacher and pupil";
  for (const bool holds_it : {true, false}) {
    SCOPED_TRACE(holds_it ? "a copy with the record" : "a copy without it");
    ScratchDirectory scratch;
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
    const Tree tree{scratch.path()};
    tree.folder("cls", kTeacher, 0, 0777);
    tree.file(kClassBoard, kOld, kTeacher, 0, 0666);
    const std::string saved = holds_it ? board_after("Z") : kOld;
    tree.file("cls/saved.txt", saved, kTeacher, 0, 0644);
    const auto folder = scratch.path() / "cls";
    Program::Options pupil = pupils_program(folder, scratch.path() / "bin");
    pupil.environment.emplace_back("TOVAMIR_SHIM_SAVE_OVER", "saved.txt");
    Program program(pupil);
    program.type(session('Z'));
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_NE(program.output().find(texts::kAskName + (holds_it ? texts::kRecorded : texts::kNotRecorded)),
              std::string::npos)
        << program.output();
    EXPECT_EQ(read_file(folder / kBoardFile), saved);
  }
}

// A board the pupil could not read when the offer was made may hold a board
// that the pupil never saw: it is not written, also when the teacher makes it
// readable and writable while the pupil types the name.
TEST(BoardUnreadableAtTheOffer, IsNotWrittenWhenItBecomesWritableMeanwhile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play teacher and pupil";
  ScratchDirectory scratch;
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
  const Tree tree{scratch.path()};
  tree.folder("cls", kTeacher, 0, 0777);
  tree.file(kClassBoard, kOld, kTeacher, 0, 0000);
  const auto board = scratch.path() / kClassBoard;
  Program program(pupils_program(scratch.path() / "cls", scratch.path() / "bin"));
  program.type("1\n");
  ASSERT_EQ(answer_quiz(program, 0, testing_support::all("r"), testing_support::kPiped).size(), 10u);
  program.type("1\n");
  ASSERT_NE(program.wait_for(texts::kAskName), std::string::npos) << program.output();
  ASSERT_EQ(::chmod(board.c_str(), 0666), 0);
  program.type("Zed\n3\n");
  EXPECT_EQ(program.wait_exit(), 0);
  EXPECT_NE(program.output().find(texts::kAskName + texts::kNotRecorded), std::string::npos) << program.output();
  EXPECT_EQ(read_file(board), kOld);
}

// ---- The kernel's own hard-link protection ----

// The machine-wide setting, switched for one test and put back as it was
// however the test ends.
// The machine's setting, put back as it was when the test ends, whatever way
// it ends: a guard process of its own, outside the terminal's signals, waits
// for the test's end of a pipe to close, which a crash, Ctrl-C or SIGKILL of
// the test closes too.
class HardLinkProtection {
 public:
  static constexpr char kPath[] = "/proc/sys/fs/protected_hardlinks";
  HardLinkProtection() : was_(read_file(kPath)) {}
  ~HardLinkProtection() {
    if (guard_ < 0) return;
    set(was_);
    ::close(test_end_);
    ::waitpid(guard_, nullptr, 0);
  }
  HardLinkProtection(const HardLinkProtection&) = delete;
  HardLinkProtection& operator=(const HardLinkProtection&) = delete;
  // Why it cannot be switched here, or "" where it can.
  std::string unswitchable() const {
    if (was_.empty()) return std::string("no ") + kPath;
    if (::access(kPath, W_OK) != 0) return std::string(kPath) + " is read-only here: " + std::strerror(errno);
    return "";
  }
  // Starts the guard; false where it could not be started.
  bool guarded() {
    int ends[2];
    if (::pipe(ends) != 0) return false;
    guard_ = ::fork();
    if (guard_ == 0) {
      ::setsid();
      for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) ::signal(signal, SIG_IGN);
      ::close(ends[1]);
      char byte;
      while (::read(ends[0], &byte, 1) != 0 && errno == EINTR) {
      }
      set(was_);
      ::_exit(0);
    }
    ::close(ends[0]);
    test_end_ = ends[1];
    ::fcntl(test_end_, F_SETFD, FD_CLOEXEC);
    return guard_ > 0;
  }
  bool set(const std::string& value) const {
    const int fd = ::open(kPath, O_WRONLY | O_CLOEXEC);
    const bool done = fd >= 0 && ::write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
    if (fd >= 0) ::close(fd);
    return done;
  }

 private:
  std::string was_;
  pid_t guard_ = -1;
  int test_end_ = -1;
};

// The one test that reads the real setting, with the shim's stand-in for it
// taken away: the pupil's own board with a second name is written in place
// where the kernel vouches for whoever made the name, and refused where it
// does not. It runs alone (RUN_SERIAL in tests/machine_wide.cmake).
TEST(KernelHardLinkProtection, DecidesWhetherABoardWithASecondNameIsWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch fs.protected_hardlinks";
  HardLinkProtection protection;
  if (const std::string why = protection.unswitchable(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(protection.guarded());
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "fs.protected_hardlinks = 1" : "fs.protected_hardlinks = 0");
    ScratchDirectory scratch;
    write_file(scratch.path() / kBoardFile, kOld);
    std::filesystem::create_hard_link(scratch.path() / kBoardFile, scratch.path() / "copy.txt");
    Program::Options real = testing_support::quick_program(scratch.path());
    std::erase_if(real.environment,
                  [](const auto& entry) { return entry.first == testing_support::kProtectedHardLinks; });
    ASSERT_TRUE(protection.set(on ? "1\n" : "0\n"));
    Program program(real);
    testing_support::list_then_record_all_right(program);
    expect_listed_and_asked(program.output(), on, on);
    EXPECT_EQ(read_file(scratch.path() / "copy.txt"), on ? kOldWithZed : kOld);
  }
}

}  // namespace
