// Faults the program must survive without losing a board: killed at random
// moments, two pupils at once, a full disk, odd things named ranking.txt, the
// terminal closing, and input of every size. The real program runs with a
// preloaded shim that skips its pauses, so each session takes milliseconds.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "faults.h"
#include "leaderboard/store.h"

namespace {

using testing_support::board_after;
using testing_support::kBoardFile;
using testing_support::kOld;
using testing_support::kPiped;
using testing_support::kTemporaryFile;
using testing_support::list_then_record_all_right;
using testing_support::missed_quiz;
using testing_support::misses;
using testing_support::Program;
using testing_support::read_file;
using testing_support::ScratchDirectory;
using testing_support::session;
using testing_support::write_file;
namespace texts = testing_support::texts;

// Every fault test runs the program with the shim preloaded: where it cannot
// be, CTest does not run them, and run by hand they fail at once, saying why.
struct NeedsPreload : testing::Environment {
  void SetUp() override {
    if (testing_support::kNoPreload) GTEST_FAIL() << testing_support::kNoPreload;
  }
};
testing::Environment* const kNeedsPreload = testing::AddGlobalTestEnvironment(new NeedsPreload);

struct Faults : testing::Test {
  ScratchDirectory scratch;
  Program::Options options() const { return testing_support::quick_program(scratch.path()); }
  // For a board written in place, a second name for it, as a shared board
  // may have; the names the folder then holds.
  std::vector<std::string> second_name_if(bool in_place) const {
    if (!in_place) return {kBoardFile};
    std::filesystem::create_hard_link(board(), scratch.path() / "copy.txt");
    return {"copy.txt", kBoardFile};
  }
  std::filesystem::path board() const { return scratch.path() / kBoardFile; }
  // Whatever is there besides the board (temporary files left behind).
  std::size_t strays() const { return scratch.names().size() - (std::filesystem::exists(board()) ? 1 : 0); }
};

TEST_F(Faults, TheSessionRecordsAsExpected) {
  write_file(board(), kOld);
  Program program(options());
  program.type(session('Z'));
  EXPECT_EQ(program.wait_exit(), 0);
  EXPECT_NE(program.output().find(texts::kRecorded), std::string::npos);
  EXPECT_EQ(read_file(board()), board_after("Z"));
  EXPECT_EQ(strays(), 0u);
}

// Fewer kills under the sanitizers, whose sessions take far longer.
#ifdef TOVAMIR_SANITIZED
constexpr int kKills = 100;
#else
constexpr int kKills = 300;
#endif

// Both ways a board is written: replaced in one step (the pupil's own file),
// and in place (here a board with a second name, as a shared one is), each a
// test of its own, so that CTest runs them side by side.
struct Kills : Faults, testing::WithParamInterface<bool> {};

TEST_P(Kills, AtRandomMomentsTheBoardIsOldOrNewNeverPartAndNothingStays) {
  const std::string fresh = board_after("Z");
  const bool in_place = GetParam();
  write_file(board(), kOld);
  const std::vector<std::string> names = second_name_if(in_place);
  // How long a whole session takes here at best, to spread the kills over
  // it: a slow first run would put most of them after the program's end.
  auto span = std::chrono::microseconds::max();
  for (int run = 0; run < 3; ++run) {
    const auto started = std::chrono::steady_clock::now();
    Program program(options());
    program.type(session('Z'));
    ASSERT_EQ(program.wait_exit(), 0);
    span = std::min(
        span, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started));
    write_file(board(), kOld);
  }
  std::mt19937 random(20261222);
  std::uniform_int_distribution<long> moment(0, span.count());
  // Of the runs that the kill ended (others had ended by themselves).
  int old_kept = 0, new_whole = 0;
  for (int run = 0; run < kKills; ++run) {
    write_file(board(), kOld);  // in place, so a second name stays one
    bool killed = false;
    {
      Program program(options());
      program.type(session('Z'));
      std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
      kill(program.pid(), SIGKILL);
      killed = program.wait_exit() == 128 + SIGKILL;
    }
    const std::string left = read_file(board());
    ASSERT_TRUE(left == kOld || left == fresh) << "run " << run << ": " << left;
    if (killed) (left == kOld ? old_kept : new_whole) += 1;
    // A kill leaves at most the new board's temporary file beside it.
    for (const std::string& name : scratch.names())
      ASSERT_TRUE(std::find(names.begin(), names.end(), name) != names.end() || name == kTemporaryFile)
          << "run " << run << ": " << name;
    if (in_place) {
      ASSERT_EQ(read_file(scratch.path() / "copy.txt"), left) << "run " << run;
    }
    // The next finished recording leaves the board and nothing else.
    Program next(options());
    next.type(session('Y'));
    ASSERT_EQ(next.wait_exit(), 0);
    ASSERT_NE(next.output().find(texts::kRecorded), std::string::npos) << "run " << run;
    ASSERT_EQ(scratch.names(), names) << "run " << run;
  }
  // Kills landed both before and after the board was written.
  EXPECT_GT(old_kept, 0);
  EXPECT_GT(new_whole, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, Kills, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
  return info.param ? "WrittenInPlace" : "ReplacedInOneStep";
});

TEST_F(Faults, TwoPupilsAtOnceBothKeepTheirRecords) {
  const std::set<std::string> outcomes = {board_after("AB"), board_after("BA")};
  for (int run = 0; run < 100; ++run) {
    write_file(board(), kOld);
    {
      Program first(options());
      Program second(options());
      first.type(session('A'));
      second.type(session('B'));
      EXPECT_EQ(first.wait_exit(), 0);
      EXPECT_EQ(second.wait_exit(), 0);
      EXPECT_NE(first.output().find(texts::kRecorded), std::string::npos);
      EXPECT_NE(second.output().find(texts::kRecorded), std::string::npos);
    }
    const std::string left = read_file(board());
    ASSERT_TRUE(outcomes.count(left) == 1) << "run " << run << ": " << left;
    EXPECT_EQ(strays(), 0u);
  }
}

// A pupil offered the last place while a classmate takes it meanwhile: the
// board is read again when the first pupil's name is in, where no place is
// lower any more; and a refusal does not write the board back as it was.
TEST_F(Faults, APlaceTakenWhileThePupilTypesIsNotOverwritten) {
  const std::string nine_above = "10 a 9 b 8 c 7 d 6 e 5 f 4 g 3 h 2 i ";
  struct Case {
    const char* label;
    std::string typed;  // at the offer, once the classmate has recorded
    std::string said;   // after it, or "" for nothing
  } const cases[] = {
      {"the name typed", "1\nAAA\n", texts::kAskName + texts::kNotRecorded},
      {"the offer refused", "2\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    write_file(board(), nine_above + "-1 j ");
    Program first(options());
    first.type(missed_quiz());
    const std::size_t offered = first.wait_for(texts::kOffer);
    ASSERT_NE(offered, std::string::npos);
    Program second(options());
    second.type(session('B'));
    ASSERT_EQ(second.wait_exit(), 0);
    ASSERT_NE(second.output().find(texts::kRecorded), std::string::npos);
    first.type(c.typed + "3\n");
    EXPECT_EQ(first.wait_exit(), 0);
    EXPECT_EQ(first.output().find(texts::kRecorded), std::string::npos);
    if (!c.said.empty()) {
      EXPECT_NE(first.output().find(c.said, offered), std::string::npos);
    }
    EXPECT_EQ(read_file(board()), nine_above + "0 BBB ");
  }
}

// The first ten entries of a board, each "%d %s ": a reader stops there.
std::string first_ten(const std::string& board) {
  std::istringstream in(board);
  std::string entries, score, name;
  for (int place = 0; place < 10 && in >> score >> name; ++place) entries += score + " " + name + " ";
  return entries;
}

// How often `entry` is among the first ten entries of `board`.
std::size_t times_on(const std::string& board, const std::string& entry) {
  return testing_support::occurrences(first_ten(board), entry);
}

// A teacher's editor saves the board, renaming its copy over ranking.txt,
// while a recording writes the old file in place: because it has a second
// name, or because ranking.txt is a link to it and the editor (as `sed -i`
// does) replaces the link itself. A copy saved before the write gets the
// record; one saved after it holds it already and is left as it is. A board
// that held the same name and score before holds it once more when the copy
// has the record.
TEST_F(Faults, ABoardSavedOverWhileWrittenInPlaceGetsTheRecordOnce) {
  struct Case {
    const char* label;
    bool through_link;  // else a second name
    std::string saved;  // the editor's copy
    std::string board;  // ranking.txt afterwards
    std::string old = kOld;
  } const cases[] = {
      {"a second name, saved before the write", false, board_after("Y"), board_after("YZ")},
      {"a second name, saved after the write", false, board_after("Z"), board_after("Z")},
      {"the link replaced, saved before the write", true, board_after("Y"), board_after("YZ")},
      {"the link replaced, saved after the write", true, board_after("Z"), board_after("Z")},
      {"the same record on the board already, saved before the write", false, board_after("Z"), board_after("ZZ"),
       board_after("Z")},
      {"the same record on the board already, saved after the write", false, board_after("ZZ"), board_after("ZZ"),
       board_after("Z")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const auto& name : scratch.names()) std::filesystem::remove(scratch.path() / name);
    const auto file = scratch.path() / (c.through_link ? "board.txt" : "ranking.txt");
    write_file(file, c.old);
    if (c.through_link) {
      std::filesystem::create_symlink("board.txt", board());
    } else {
      std::filesystem::create_hard_link(board(), scratch.path() / "copy.txt");
    }
    write_file(scratch.path() / "saved.txt", c.saved);
    Program::Options editing = options();
    editing.environment.emplace_back("TOVAMIR_SHIM_SAVE_OVER", "saved.txt");
    Program program(editing);
    program.type(session('Z'));
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_NE(program.output().find(texts::kAskName + texts::kRecorded), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(board())));
    EXPECT_EQ(read_file(board()), c.board);
  }
}

// Another file renamed over the board the moment the new board replaced it,
// as a classmate who could would: the recording does not say "已记录" for a
// board that is not the file it wrote.
TEST_F(Faults, AFileThatTakesTheBoardsNameFromTheNewBoardIsNotSaidToHoldTheRecord) {
  write_file(board(), kOld);
  write_file(scratch.path() / "mine.txt", "999 B ");
  Program::Options swapped = options();
  swapped.environment.emplace_back("TOVAMIR_SHIM_SAVE_AFTER", "mine.txt");
  Program program(swapped);
  program.type(session('Z'));
  EXPECT_EQ(program.wait_exit(), 0);
  EXPECT_NE(program.output().find(texts::kAskName + texts::kNotRecorded), std::string::npos) << program.output();
  EXPECT_EQ(read_file(board()), "999 B ");
}

// A board that moves under every look, as though copies replaced it without
// end: the recording gives up, saying so, after kMostLooks looks all told,
// not kMostLooks for each of kMostLooks openings.
TEST_F(Faults, ABoardThatMovesUnderEveryLookIsLookedForAtMostTheBoundOfLooks) {
  write_file(board(), kOld);
  const auto looks = scratch.path() / "looks.txt";
  Program::Options moving = options();
  moving.environment.emplace_back("TOVAMIR_SHIM_LOOK_AWAY", looks.string());
  Program program(moving);
  program.type(session('Z'));
  EXPECT_EQ(program.wait_exit(), 0);
  EXPECT_NE(program.output().find(texts::kAskName + texts::kNotRecorded), std::string::npos) << program.output();
  EXPECT_EQ(read_file(board()), kOld);
  const std::string opened = read_file(looks);
  EXPECT_LE(std::count(opened.begin(), opened.end(), '\n'), tovamir::kMostLooks);
}

// Two copies whose new boards replace the board in turn, on a file server
// whose renames answer late: the first hands the board on only once it has
// seen its own file under the name, so the second's does not land there
// first, and each is told the truth, "已记录". Also on NFS, whose client
// takes an exclusive flock only on a descriptor open for writing.
TEST_F(Faults, TwoPupilsWhoseRenamesAnswerLateAreBothToldTheirRecordIsKept) {
  for (const char* locks : {"", "TOVAMIR_SHIM_NFS_LOCKS"}) {
    SCOPED_TRACE(locks[0] == '\0' ? "a local disk's locks" : "NFS's locks");
    for (const auto& name : scratch.names()) std::filesystem::remove(scratch.path() / name);
    write_file(board(), kOld);
    Program::Options late = options();
    late.environment.emplace_back("TOVAMIR_SHIM_SLOW_RENAME", "300");
    if (locks[0] != '\0') late.environment.emplace_back(locks, "1");
    Program first(late), second(late);
    for (Program* pupil : {&first, &second}) {
      pupil->type(missed_quiz() + "1\n");
      ASSERT_NE(pupil->wait_for(texts::kAskName), std::string::npos) << pupil->output();
    }
    first.type("AAA\n3\n");
    second.type("BBB\n3\n");
    for (Program* pupil : {&first, &second}) {
      EXPECT_EQ(pupil->wait_exit(), 0);
      EXPECT_NE(pupil->output().find(texts::kAskName + texts::kRecorded), std::string::npos) << pupil->output();
    }
    EXPECT_EQ(times_on(read_file(board()), "0 AAA "), 1u) << read_file(board());
    EXPECT_EQ(times_on(read_file(board()), "0 BBB "), 1u) << read_file(board());
  }
}

// An editor that reads the board half-way through its write in place, the
// recording's entry cut short or whole, and saves its copy over it: a copy
// that holds the whole entry is left as it is, one that lacks it gets it.
TEST_F(Faults, ABoardSavedFromHalfAWriteGetsTheRecordOnce) {
  // The new board begins "0 ZZZ ": cut within the entry, and just after it.
  for (const char* part : {"3", "6"}) {
    SCOPED_TRACE(testing::Message() << "saved after " << part << " bytes");
    for (const auto& name : scratch.names()) std::filesystem::remove(scratch.path() / name);
    write_file(board(), kOld);
    std::filesystem::create_hard_link(board(), scratch.path() / "copy.txt");
    Program::Options editing = options();
    editing.environment.emplace_back("TOVAMIR_SHIM_SAVE_TORN", part);
    Program program(editing);
    program.type(session('Z'));
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_NE(program.output().find(texts::kAskName + texts::kRecorded), std::string::npos);
    EXPECT_EQ(times_on(read_file(board()), "0 ZZZ "), 1u) << read_file(board());
  }
}

// Something that never lets go of the board's lock: a classmate's
// `flock ranking.txt sleep infinity`, or a copy of the program that hangs.
struct HeldLock {
  int fd;
  // Close-on-exec: a program started meanwhile would hold it too.
  explicit HeldLock(const std::filesystem::path& board) : fd(::open(board.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd >= 0 && flock(fd, LOCK_EX) != 0) fd = -1;
  }
  ~HeldLock() {
    if (fd >= 0) ::close(fd);
  }
};

// Something that saves the board over and over as an editor, `sed -i` or a
// sync client does: reads it, writes a copy and renames the copy over it.
class Editor {
 public:
  explicit Editor(std::filesystem::path file) : file_(std::move(file)), thread_([this] { run(); }) {}
  ~Editor() {
    stop_ = true;
    thread_.join();
  }
  int saves() const { return saves_; }

 private:
  void run() {
    const auto copy = file_.parent_path() / (file_.filename().string() + ".sav");
    while (!stop_) {
      write_file(copy, read_file(file_));
      std::filesystem::rename(copy, file_);
      ++saves_;
    }
  }
  std::filesystem::path file_;
  std::atomic<bool> stop_{false};
  std::atomic<int> saves_{0};
  std::thread thread_;
};

// Pupils recording into a board written in place (through a link) while it
// is saved over and over. A save of a copy read before the write can still
// drop a record, which no program that shares the board with the editor can
// prevent; but whether a save came before the write or after it, no record
// is on the board twice, and none that is there was told "记录失败".
TEST_F(Faults, ABoardSavedOverAndOverGetsEachRecordOnce) {
  for (int folder = 0; folder < 3; ++folder) {
    SCOPED_TRACE(testing::Message() << "folder " << folder);
    const auto here = scratch.path() / ("class" + std::to_string(folder));
    std::filesystem::create_directory(here);
    write_file(here / "board.txt", kOld);
    std::filesystem::create_symlink("board.txt", here / kBoardFile);
    const Editor editor(here / "board.txt");
    std::string names, recorded;
    for (const char name : std::string("ABCDE")) {
      Program program(testing_support::quick_program(here));
      program.type(session(name));
      EXPECT_EQ(program.wait_exit(), 0);
      const bool told_recorded = program.output().find(texts::kAskName + texts::kRecorded) != std::string::npos;
      EXPECT_TRUE(told_recorded ||
                  program.output().find(texts::kAskName + texts::kNotRecorded) != std::string::npos);
      names += name;
      if (told_recorded) recorded += name;
      const std::string board = first_ten(read_file(here / "board.txt"));
      for (const char earlier : names) {
        const std::string entry = "0 " + std::string(3, earlier) + " ";
        std::size_t times = 0;
        for (std::size_t at = board.find(entry); at != std::string::npos; at = board.find(entry, at + 1)) ++times;
        EXPECT_LE(times, recorded.find(earlier) == std::string::npos ? 0u : 1u) << earlier << ": " << board;
      }
    }
    EXPECT_GT(editor.saves(), 0);
  }
}

// The same with three pupils recording at once on a slow disk, so that one
// records into the editor's copy of the board another has just written: the
// copy holds the other's record, and that one is not written again.
TEST_F(Faults, ABoardSavedOverAndOverWhileThreeRecordGetsEachRecordOnce) {
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const auto here = scratch.path() / ("class" + std::to_string(round));
    std::filesystem::create_directory(here);
    write_file(here / "board.txt", kOld);
    std::filesystem::create_symlink("board.txt", here / "ranking.txt");
    const Editor editor(here / "board.txt");
    Program::Options slow = testing_support::quick_program(here);
    slow.environment.emplace_back("TOVAMIR_SHIM_SLOW_SYNC", "300");
    std::vector<std::unique_ptr<Program>> pupils;
    for (int pupil = 0; pupil < 3; ++pupil) pupils.push_back(std::make_unique<Program>(slow));
    for (int pupil = 0; pupil < 3; ++pupil) pupils[pupil]->type(session(char('A' + pupil)));
    std::string recorded;
    for (int pupil = 0; pupil < 3; ++pupil) {
      Program& program = *pupils[pupil];
      EXPECT_EQ(program.wait_exit(30), 0);
      const bool told_recorded = program.output().find(texts::kAskName + texts::kRecorded) != std::string::npos;
      EXPECT_TRUE(told_recorded ||
                  program.output().find(texts::kAskName + texts::kNotRecorded) != std::string::npos);
      if (told_recorded) recorded += char('A' + pupil);
    }
    const std::string board = read_file(here / "board.txt");
    for (const char name : std::string("ABC")) {
      EXPECT_LE(times_on(board, "0 " + std::string(3, name) + " "),
                recorded.find(name) == std::string::npos ? 0u : 1u)
          << name << ": " << board;
    }
    EXPECT_GT(editor.saves(), 0);
  }
}

// A listing and a recording give up on the board after a while, listing the
// defaults and saying the record failed, instead of never coming back: both
// five seconds after they started waiting, as the README says, not earlier
// and not much later. The figures are the README's, not the program's
// constant, so that a changed constant fails here.
TEST_F(Faults, ABoardLockedForeverIsGivenUpNotWaitedFor) {
  constexpr auto kPromised = testing_support::waits::kLockWait;
  constexpr auto kLatest = kPromised + std::chrono::milliseconds(1500);
  write_file(board(), kOld);
  Program recording(options());
  recording.type(missed_quiz());
  ASSERT_NE(recording.wait_for(texts::kOffer), std::string::npos);
  const HeldLock held(board());
  ASSERT_GE(held.fd, 0);
  Program listing(options());
  // The listing waits from when it reads the 2, which is after this.
  const auto asked = Program::Clock::now();
  listing.type("2\nx\n3\n");
  const auto named = Program::Clock::now();
  recording.type(testing_support::accepted('Z'));
  EXPECT_EQ(listing.wait_exit(30), 0);
  EXPECT_EQ(recording.wait_exit(30), 0);
  const std::string listing_shown = texts::kListing + texts::kDefaultRows;
  const std::size_t listed = listing.output().find(listing_shown);
  ASSERT_NE(listed, std::string::npos) << listing.output();
  const auto listing_waited = listing.arrival(listed + listing_shown.size() - 1) - asked;
  EXPECT_GE(listing_waited, kPromised);
  EXPECT_LE(listing_waited, kLatest);
  const std::size_t verdict = recording.output().find(texts::kAskName + texts::kNotRecorded);
  ASSERT_NE(verdict, std::string::npos);
  const auto waited = recording.arrival(verdict + texts::kAskName.size()) - named;
  EXPECT_GE(waited, kPromised);
  EXPECT_LE(waited, kLatest);
  EXPECT_EQ(read_file(board()), kOld);
}

// A classmate who holds the lock and keeps touching the board (`flock
// ranking.txt sh -c 'while :; do touch ranking.txt; sleep 2; done'`) makes it
// seem to move; the wait still ends, a minute after the name and not three,
// as the README says, on the program's clock, which the shim makes run
// twenty times as fast here.
TEST_F(Faults, ABoardTouchedUnderALockHeldForeverIsGivenUpInTheEnd) {
  constexpr int kSpeed = 20;
  write_file(board(), kOld);
  Program::Options fast = options();
  fast.environment.emplace_back("TOVAMIR_SHIM_FAST_CLOCK", std::to_string(kSpeed));
  Program recording(fast);
  recording.type(missed_quiz());
  ASSERT_NE(recording.wait_for(texts::kOffer), std::string::npos);
  const HeldLock held(board());
  ASSERT_GE(held.fd, 0);
  std::atomic<bool> stop{false};
  std::thread toucher([&] {
    while (!stop) {
      futimens(held.fd, nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const auto named = Program::Clock::now();
  recording.type(testing_support::accepted('Z'));
  const int status = recording.wait_exit(30);
  stop = true;
  toucher.join();
  EXPECT_EQ(status, 0);
  const std::size_t verdict = recording.output().find(texts::kAskName + texts::kNotRecorded);
  ASSERT_NE(verdict, std::string::npos);
  const auto waited = recording.arrival(verdict + texts::kAskName.size()) - named;
  EXPECT_GE(waited, testing_support::waits::kLockWaitMost / kSpeed);
  EXPECT_LT(waited, 3 * testing_support::waits::kLockWaitMost / kSpeed);
  EXPECT_EQ(read_file(board()), kOld);
}

// While this copy waits for the lock, the board stops being the file it waits
// for as the lock is let go: another copy renames its new board over it, or
// the teacher moves it aside into an archive and another copy records into a
// new one. The lock then got guards no board: the board is looked for again,
// the other record kept, the archive left as it was.
TEST_F(Faults, ALockOfABoardJustReplacedIsNotWrittenUnder) {
  const auto archive = scratch.path() / "week1.txt";
  for (const bool moved_aside : {false, true}) {
    SCOPED_TRACE(moved_aside ? "moved aside" : "renamed over");
    std::filesystem::remove(archive);
    write_file(board(), kOld);
    Program program(options());
    program.type(missed_quiz());
    ASSERT_NE(program.wait_for(texts::kOffer), std::string::npos);
    auto held = std::make_unique<HeldLock>(board());
    ASSERT_GE(held->fd, 0);
    program.type(testing_support::accepted('Z'));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // at the lock by now
    if (moved_aside) std::filesystem::rename(board(), archive);
    write_file(scratch.path() / "other.txt", board_after("Y"));
    std::filesystem::rename(scratch.path() / "other.txt", board());
    held.reset();
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_NE(program.output().find(texts::kAskName + texts::kRecorded), std::string::npos);
    EXPECT_EQ(read_file(board()), board_after("YZ"));
    if (moved_aside) {
      EXPECT_EQ(read_file(archive), kOld);
    }
  }
}

// A board reached through a link, whose lock is held and never let go, while
// `sed -i ranking.txt` replaces the link itself with a file: the copy waiting
// for the old file's lock sees that the path names another file now and
// records into that one, instead of waiting for a file that is no board.
TEST_F(Faults, ALinkReplacedWhileTheLockIsAwaitedIsFollowedToTheNewBoard) {
  write_file(scratch.path() / "board.txt", kOld);
  std::filesystem::create_symlink("board.txt", board());
  Program program(options());
  program.type(missed_quiz());
  ASSERT_NE(program.wait_for(texts::kOffer), std::string::npos);
  const HeldLock held(scratch.path() / "board.txt");
  ASSERT_GE(held.fd, 0);
  program.type(testing_support::accepted('Z'));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // at the lock by now
  write_file(scratch.path() / "saved.txt", board_after("Y"));
  std::filesystem::rename(scratch.path() / "saved.txt", board());
  const auto replaced = Program::Clock::now();
  EXPECT_EQ(program.wait_exit(), 0);
  const std::size_t verdict = program.output().find(texts::kAskName + texts::kRecorded);
  ASSERT_NE(verdict, std::string::npos);
  EXPECT_LT(program.arrival(verdict + texts::kAskName.size()) - replaced, testing_support::waits::kLockWait);
  EXPECT_EQ(read_file(board()), board_after("YZ"));
  EXPECT_EQ(read_file(scratch.path() / "board.txt"), kOld);
}

// A lock held while the offer is made and let go while the pupil types: the
// board, which could not be read for the offer, is read under the lock once
// the name is in, and the record goes where it belongs on it.
TEST_F(Faults, ABoardLockedAtTheOfferAndLetGoIsRecorded) {
  write_file(board(), kOld);
  auto held = std::make_unique<HeldLock>(board());
  ASSERT_GE(held->fd, 0);
  Program program(options());
  program.type("1\n");
  // All right: 100 beats the ten defaults, all the program holds.
  ASSERT_EQ(testing_support::answer_quiz(program, 0, testing_support::all("r"), kPiped).size(), 10u);
  ASSERT_NE(program.wait_for(texts::kOffer, 0, 30), std::string::npos);
  held.reset();
  program.type("1\nZed\n3\n");
  EXPECT_EQ(program.wait_exit(), 0);
  EXPECT_NE(program.output().find(texts::kAskName + texts::kRecorded), std::string::npos) << program.output();
  EXPECT_EQ(read_file(board()), "100 Zed -1 a -2 b -3 c -4 d -5 e -6 f -7 g -8 h -9 i ");
}

// The board's owner changes its mode while a recording waits for the lock:
// the new board renamed over it takes the mode the board has once the lock
// is had, not the one it had when the recording opened it.
TEST_F(Faults, ABoardWhoseModeChangesWhileTheLockIsAwaitedKeepsItsNewMode) {
  write_file(board(), kOld);
  std::filesystem::permissions(scratch.path(), std::filesystem::perms(0755));
  std::filesystem::permissions(board(), std::filesystem::perms(0644));
  Program program(options());
  program.type(missed_quiz() + "1\n");
  ASSERT_NE(program.wait_for(texts::kAskName), std::string::npos) << program.output();
  auto held = std::make_unique<HeldLock>(board());
  ASSERT_GE(held->fd, 0);
  program.type("ZZZ\n3\n");
  // Long enough for the recording to open the board and wait at its lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::filesystem::permissions(board(), std::filesystem::perms(0600));
  held.reset();
  EXPECT_EQ(program.wait_exit(), 0);
  EXPECT_NE(program.output().find(texts::kAskName + texts::kRecorded), std::string::npos) << program.output();
  EXPECT_EQ(read_file(board()), board_after("Z"));
  EXPECT_EQ(std::filesystem::status(board()).permissions(), std::filesystem::perms(0600));
}

// The terminal closed, or Ctrl-C, while another holds the lock: nothing is
// being written yet, so the program ends at once.
TEST_F(Faults, ASignalWhileWaitingForTheLockEndsTheProgram) {
  for (const int signal : {SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    write_file(board(), kOld);
    Program program(options());
    program.type(missed_quiz());
    ASSERT_NE(program.wait_for(texts::kOffer), std::string::npos);
    const HeldLock held(board());
    ASSERT_GE(held.fd, 0);
    program.type(testing_support::accepted('Z'));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // at the lock by now
    kill(program.pid(), signal);
    EXPECT_EQ(program.wait_exit(2), 128 + signal);
    EXPECT_EQ(read_file(board()), kOld);
  }
}

// A pupil on a pipe who answers the first `right` questions right at the
// first attempt and misses the others three times.
class Pupil {
 public:
  Pupil(const Program::Options& options, int right) : program_(options), right_(right) { program_.type("1\n"); }
  Program& program() { return program_; }
  // Answers the next question once it is shown, without waiting for the
  // verdict; false if it is not shown.
  bool answer() {
    at_ = testing_support::type_course(program_, at_, question_++ < right_ ? "r" : "www", kPiped);
    return at_ != std::string::npos;
  }
  bool offered() { return program_.wait_for(texts::kOffer, at_) != std::string::npos; }

 private:
  Program program_;
  int right_;
  int question_ = 0;
  std::size_t at_ = 0;
};

// A class finishing together: eight copies in one folder read the board for
// the offer in one moment, then type their names in another; half the rounds
// start with no board at all.
TEST_F(Faults, EightPupilsRecordingTogetherAllKeepTheirPlaces) {
  std::string placed;
  for (int pupil = 7; pupil >= 0; --pupil)
    placed += std::to_string(10 * pupil + 10) + " p" + std::to_string(pupil) + " ";
  for (int round = 0; round < 20; ++round) {
    const bool fresh = round % 2 == 1;
    SCOPED_TRACE(testing::Message() << "round " << round << (fresh ? ", no board yet" : ""));
    std::filesystem::remove(board());
    if (!fresh) write_file(board(), kOld);
    std::vector<std::unique_ptr<Pupil>> pupils;
    for (int pupil = 0; pupil < 8; ++pupil) pupils.push_back(std::make_unique<Pupil>(options(), pupil + 1));
    for (auto& pupil : pupils)
      for (int question = 0; question < 9; ++question) ASSERT_TRUE(pupil->answer());
    for (auto& pupil : pupils) ASSERT_TRUE(pupil->answer());
    for (auto& pupil : pupils) {
      ASSERT_TRUE(pupil->offered());
      pupil->program().type("1\n");
    }
    for (int pupil = 0; pupil < 8; ++pupil) pupils[pupil]->program().type("p" + std::to_string(pupil) + "\n3\n");
    for (auto& pupil : pupils) {
      EXPECT_EQ(pupil->program().wait_exit(), 0);
      EXPECT_NE(pupil->program().output().find(texts::kAskName + texts::kRecorded), std::string::npos);
    }
    ASSERT_EQ(read_file(board()), placed + (fresh ? "0 xxx 0 xxx " : "-1 a -2 b "));
    ASSERT_EQ(scratch.names(), std::vector<std::string>{kBoardFile});
  }
}

// A class on a slow disk, where every sync takes hundreds of milliseconds:
// ten pupils give their names in one moment, and the last waits longer than
// five seconds for the lock; but the board changes at every record, so
// nobody gives up on a queue that moves.
struct SlowSync {
  bool in_place;
  const char* milliseconds;
};
void PrintTo(const SlowSync& disk, std::ostream* out) {
  *out << (disk.in_place ? "written in place, " : "replaced in one step, ") << disk.milliseconds << " ms a sync";
}
struct SlowDisk : Faults, testing::WithParamInterface<SlowSync> {};

TEST_P(SlowDisk, TenPupilsNamedAtOnceAllKeepTheirPlaces) {
  const SlowSync disk = GetParam();
  write_file(board(), kOld);
  const std::vector<std::string> names = second_name_if(disk.in_place);
  Program::Options slow = options();
  slow.environment.emplace_back("TOVAMIR_SHIM_SLOW_SYNC", disk.milliseconds);
  std::vector<std::unique_ptr<Pupil>> pupils;
  std::string placed;
  for (int pupil = 9; pupil >= 0; --pupil)
    placed += std::to_string(10 * pupil + 10) + " p" + std::to_string(pupil) + " ";
  for (int pupil = 0; pupil < 10; ++pupil) pupils.push_back(std::make_unique<Pupil>(slow, pupil + 1));
  for (auto& pupil : pupils)
    for (int question = 0; question < 10; ++question) ASSERT_TRUE(pupil->answer());
  for (auto& pupil : pupils) {
    ASSERT_TRUE(pupil->offered());
    pupil->program().type("1\n");
  }
  for (int pupil = 0; pupil < 10; ++pupil) pupils[pupil]->program().type("p" + std::to_string(pupil) + "\n3\n");
  for (auto& pupil : pupils) {
    EXPECT_EQ(pupil->program().wait_exit(60), 0);
    EXPECT_NE(pupil->program().output().find(texts::kAskName + texts::kRecorded), std::string::npos);
  }
  EXPECT_EQ(read_file(board()), placed);
  EXPECT_EQ(scratch.names(), names);
}

// A replaced board lets the next copy in at its rename, before the folder is
// synced, so ten copies queue for about 4.5 s at 400 ms a sync, and for
// longer than five seconds at 600 ms.
INSTANTIATE_TEST_SUITE_P(Faults, SlowDisk,
                         testing::Values(SlowSync{false, "400"}, SlowSync{false, "600"}, SlowSync{true, "700"}),
                         [](const testing::TestParamInfo<SlowSync>& info) {
                           return std::string(info.param.in_place ? "WrittenInPlace" : "ReplacedInOneStep") +
                                  info.param.milliseconds + "ms";
                         });

// Whether `pid` is stopped, as SIGTSTP leaves it, within a few seconds.
bool stops(pid_t pid) {
  for (int look = 0; look < 500; ++look) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t name_end = line.rfind(')');
    if (name_end != std::string::npos && line.compare(name_end, 3, ") T") == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A terminal closed, Ctrl-C, Ctrl-\, Ctrl-Z, a `kill` or a reader gone from
// the program's pipe while the board is written, at the rename that replaces
// it or at the cut after writing it in place, ends or stops the program only
// once the board is whole and nothing is left beside it.
TEST_F(Faults, AHangUpWhileTheBoardIsWrittenWaitsForTheWrite) {
  // Long names, so that a board written in place and not cut would still
  // show the old board's last bytes after the new one.
  std::string old, written = "0 ZZZ ";
  for (int place = 1; place <= 10; ++place) {
    const std::string entry = "-" + std::to_string(place) + " " + std::string(15, char('a' + place - 1));
    old += entry + "\n";
    if (place < 10) written += entry + " ";
  }
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGPIPE}) {
    for (const bool in_place : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + ", " +
                   (in_place ? "written in place" : "replaced in one step"));
      std::filesystem::remove(scratch.path() / "copy.txt");
      write_file(board(), old);
      const std::vector<std::string> names = second_name_if(in_place);
      Program::Options hanging_up = options();
      hanging_up.environment.emplace_back("TOVAMIR_SHIM_HANG_UP", std::to_string(signal));
      hanging_up.own_job = true;
      hanging_up.limits = {{RLIMIT_CORE, 0}};  // no core left beside the board
      Program program(hanging_up);
      program.type(session('Z'));
      if (signal == SIGTSTP) {
        // Stopped where the program lets it stop, and on once continued.
        ASSERT_TRUE(stops(program.pid()));
        EXPECT_EQ(read_file(board()), written);
        EXPECT_EQ(scratch.names(), names);
        kill(program.pid(), SIGCONT);
        EXPECT_EQ(program.wait_exit(), 0);
        continue;
      }
      EXPECT_EQ(program.wait_exit(), 128 + signal);
      EXPECT_EQ(read_file(board()), written);
      EXPECT_EQ(scratch.names(), names);
    }
  }
}

// Machines and files that are not as expected: each run lists the board,
// records or says it could not, and carries on to the menu.
TEST_F(Faults, OddMachinesAndFilesEndInATrueMessage) {
  struct Case {
    const char* label;
    std::string stored;       // the board before
    const char* environment;  // a shim fault, or nullptr
    std::vector<std::pair<int, rlim_t>> limits;
    bool recorded;  // else the board is left as it was
  } const cases[] = {
      {"a full disk", kOld, "TOVAMIR_SHIM_ENOSPC", {}, false},
      {"a file-size limit", kOld, nullptr, {{RLIMIT_FSIZE, 0}}, false},
      // Room for part of the board only: the write would stop among old bytes.
      {"a file-size limit below the board's size", kOld, nullptr, {{RLIMIT_FSIZE, 20}}, false},
      {"a byte-order mark an editor put in front", "\xEF\xBB\xBF" + kOld, nullptr, {}, true},
      {"a small stack", kOld, nullptr, {{RLIMIT_STACK, 64 * 1024}}, true},
      {"a file system without locks", kOld, "TOVAMIR_SHIM_NO_LOCKS", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    write_file(board(), c.stored);
    Program::Options odd = options();
    if (c.environment != nullptr) odd.environment.emplace_back(c.environment, "1");
    odd.limits = c.limits;
    Program program(odd);
    program.type("2\nx\n" + session('Z'));
    EXPECT_EQ(program.wait_exit(), 0);
    const std::string& shown = program.output();
    EXPECT_NE(shown.find(texts::kListing + testing_support::kOldFirstRow + "2  b              -2\n"),
              std::string::npos)
        << shown;
    const std::string message = texts::kAskName + (c.recorded ? texts::kRecorded : texts::kNotRecorded);
    EXPECT_NE(shown.find(message + "\n" + texts::kBanner), std::string::npos) << shown;
    EXPECT_EQ(read_file(board()), c.recorded ? board_after("Z") : c.stored);
    EXPECT_EQ(scratch.names(), std::vector<std::string>{kBoardFile});
  }
}

TEST_F(Faults, OddThingsNamedRankingTxtAreLeftAlone) {
  struct Case {
    const char* label;
    void (*make)(const std::filesystem::path& board);
  } const cases[] = {
      {"directory",
       [](const std::filesystem::path& board) {
         std::filesystem::create_directory(board);
         write_file(board / "inside", "kept");
       }},
      {"dangling link",
       [](const std::filesystem::path& board) { std::filesystem::create_symlink("elsewhere.txt", board); }},
      {"fifo", [](const std::filesystem::path& board) { ::mkfifo(board.c_str(), 0644); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(board());
    c.make(board());
    const auto before = std::filesystem::symlink_status(board()).type();
    Program program(options());
    list_then_record_all_right(program);
    EXPECT_NE(program.output().find(testing_support::kDefaultFirstRow), std::string::npos);
    EXPECT_NE(program.output().find(texts::kNotRecorded), std::string::npos);
    EXPECT_EQ(std::filesystem::symlink_status(board()).type(), before);
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "elsewhere.txt"));
    EXPECT_EQ(scratch.names(), std::vector<std::string>{kBoardFile});
  }
}

// Opening a FIFO wakes whoever waits at its other end, and opening a device
// may do anything: neither is opened at all, only looked at.
TEST_F(Faults, AFifoNamedRankingTxtIsNeverOpened) {
  ASSERT_EQ(::mkfifo(board().c_str(), 0666), 0);
  std::atomic<bool> opened{false};
  std::thread writer([&] {
    const int fd = ::open(board().c_str(), O_WRONLY);  // returns once a reader opens it
    opened = true;
    if (fd >= 0) ::close(fd);
  });
  Program program(options());
  list_then_record_all_right(program);
  EXPECT_NE(program.output().find(texts::kNotRecorded), std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a woken writer has time to say so
  EXPECT_FALSE(opened);
  const int release = ::open(board().c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  if (release >= 0) ::close(release);
}

// The same for a device in the board's place (here a second /dev/null): a
// watch on it sees every open, and the program makes none.
TEST_F(Faults, ADeviceNamedRankingTxtIsNeverOpened) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a device";
  ASSERT_EQ(::mknod(board().c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, board().c_str(), IN_OPEN), 0);
  const auto opens = [watch] {
    int count = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;)
      for (const char* at = events; at < events + got;
           at += sizeof(inotify_event) + reinterpret_cast<const inotify_event*>(at)->len)
        ++count;
    return count;
  };
  const int own = ::open(board().c_str(), O_WRONLY | O_CLOEXEC);
  if (own < 0) GTEST_SKIP() << "devices cannot be opened on this file system";
  ::close(own);
  ASSERT_EQ(opens(), 1) << "the watch missed the test's own open";

  Program program(options());
  list_then_record_all_right(program);
  EXPECT_NE(program.output().find(testing_support::kDefaultFirstRow), std::string::npos);
  EXPECT_NE(program.output().find(texts::kNotRecorded), std::string::npos);
  EXPECT_EQ(opens(), 0);
  EXPECT_TRUE(std::filesystem::is_character_file(board()));
  ::close(watch);
}

TEST_F(Faults, TheTerminalClosingMidQuizLosesNothing) {
  write_file(board(), kOld);
  // On a terminal, with real pauses: the pupil is mid-question.
  Program::Options on_terminal;
  on_terminal.directory = scratch.path().string();
  Program program(on_terminal);
  ASSERT_NE(program.wait_for(texts::kChoose), std::string::npos);
  program.type("1\n");
  ASSERT_EQ(testing_support::answer_quiz(program, 0, {"r"}, testing_support::quiz_screen("\r\n")).size(), 1u);
  program.close_input();
  const int status = program.wait_exit(5);
  EXPECT_TRUE(status == 0 || status == 128 + SIGHUP) << status;
  EXPECT_EQ(read_file(board()), kOld);
  EXPECT_EQ(strays(), 0u);
}

// Far below the 64 MiB words typed; a sanitizer's shadow memory needs more room.
#ifdef TOVAMIR_SANITIZED
constexpr long kMemoryBoundKib = 48 * 1024;
#else
constexpr long kMemoryBoundKib = 16 * 1024;
#endif

// Whatever a pupil types: huge words at every kind of prompt, NUL bytes,
// invalid UTF-8, escape sequences, a flood of typed-ahead answers.
TEST_F(Faults, AnyInputKeepsMemorySmallAndTheDialogueRight) {
  const std::string huge(64 << 20, '7');
  // kOld untouched, written back after a refusal, and with a place 1 taken.
  const std::string untouched = kOld, refused = board_after("");
  const auto first = [](const std::string& name) {
    return "0 " + name + " -1 a -2 b -3 c -4 d -5 e -6 f -7 g -8 h -9 i ";
  };
  struct Case {
    const char* label;
    std::string typed;     // everything but the final "3"
    std::string expected;  // a text the dialogue must show
    std::string stored;    // the board afterwards
  } const cases[] = {
      {"huge word at the menu", huge + "\n", texts::kChoose + "\n" + texts::kMenu, untouched},
      {"huge word as an answer", "1\n" + huge + "\n" + misses(29) + "2\n", texts::kTryAgain, refused},
      {"huge word at the offer", missed_quiz() + huge + "\n", texts::kOffer + texts::kMenu, refused},
      {"huge word as a name", missed_quiz() + "1\n" + std::string(64 << 20, 'n') + "\n", texts::kRecorded,
       first("nnnnnnnnnnnnnnn")},
      {"huge word at the listing", "2\n" + huge + "\n", texts::kBack + "\n" + texts::kMenu, untouched},
      {"NUL, invalid UTF-8 and escapes in a name",
       missed_quiz() + "1\n" + std::string("\x1b[2J\x07\xff\0", 7) + "\n2\nx\n", "1  ?[2J???",
       first("\x1b[2J\x07\xff?")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    write_file(board(), kOld);
    Program program(options());
    program.type(c.typed);
    ASSERT_TRUE(program.wait_idle(30));
    const long peak = program.peak_memory_kib();
    program.type("3\n");
    EXPECT_EQ(program.wait_exit(20), 0);
    EXPECT_NE(program.output().find(c.expected), std::string::npos);
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, kMemoryBoundKib) << "KiB";
    EXPECT_EQ(read_file(board()), c.stored);
  }
}

}  // namespace
