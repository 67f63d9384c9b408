// Boards grown far past anything the program writes: a classmate's
// `printf '1 x' > ranking.txt; truncate -s 15T ranking.txt`, a hole after the
// entries, blanks in front of them. The reading stops where the README says,
// nobody waits on it, and it holds no signal back.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "faults.h"

namespace {

using testing_support::kBoardFile;
using testing_support::kOld;
using testing_support::kPiped;
using testing_support::Program;
using testing_support::read_file;
using testing_support::ScratchDirectory;
using testing_support::write_file;
namespace texts = testing_support::texts;
using std::chrono::milliseconds;

// Where the README says the reading stops, not the program's constant, so
// that a changed constant fails here.
constexpr std::uintmax_t kReadingStops = 4u << 20;
// "At once" for a reading of at most that much, where a reading of the
// whole of a grown board takes hours.
constexpr auto kAtOnce = milliseconds(2000);

constexpr std::uintmax_t kGiB = std::uintmax_t{1} << 30;
constexpr std::uintmax_t kTiB = kGiB << 10;

// Lengthens `board` to `size` bytes with a hole, as `truncate -s` does, or to
// the largest half, quarter, ... of it that the file system takes; the size
// it has then.
std::uintmax_t grow(const std::filesystem::path& board, std::uintmax_t size) {
  const std::uintmax_t held = std::filesystem::file_size(board);
  for (; size > held; size /= 2)
    if (::truncate(board.c_str(), static_cast<off_t>(size)) == 0) return size;
  return held;
}

// A row of the listing, "%-3d%-15s%d\n", for a name of ASCII letters.
std::string row(int place, const std::string& name, int score) {
  char text[64];
  std::snprintf(text, sizeof text, "%-3d%-15s%d\n", place, name.c_str(), score);
  return text;
}

// The listing of kOld, its tenth name as `tenth`.
std::string old_rows(const std::string& tenth = "j") {
  std::string rows;
  for (int place = 1; place <= 10; ++place)
    rows += row(place, place == 10 ? tenth : std::string(1, char('a' + place - 1)), -place);
  return rows;
}

// The default rows after a first row of `first`.
std::string rows_after(const std::string& first) {
  return first + texts::kDefaultRows.substr(row(1, "xxx", 0).size());
}

// The three readings of a board in a session: the listing, the offer at the
// end of a quiz, and the recording under the lock once the name is in.
enum class Reading { listing, offer, recording };

void PrintTo(Reading reading, std::ostream* out) {
  *out << (reading == Reading::listing ? "listing" : reading == Reading::offer ? "offer" : "recording");
}

struct GrownBoard : testing::TestWithParam<Reading> {
  ScratchDirectory scratch;
  std::filesystem::path board() const { return scratch.path() / kBoardFile; }
  // The calendar clock a second on at each question, so that no two of them
  // need be alike, as on a slow machine.
  Program::Options options() const {
    Program::Options options = testing_support::quick_program(scratch.path());
    options.environment.emplace_back("TOVAMIR_SHIM_CLOCK", "1798000000");
    return options;
  }

  // Brings `program` to the keys that start the reading: at the menu, at the
  // tenth question of a quiz answered right, or at the name prompt after it.
  static void up_to(Program& program, Reading reading) {
    if (reading == Reading::listing) {
      ASSERT_NE(program.wait_for(texts::kChoose), std::string::npos);
      return;
    }
    program.type("1\n");
    const int before = reading == Reading::offer ? 9 : 10;
    ASSERT_EQ(testing_support::answer_quiz(program, 0, std::vector<std::string>(before, "r"), kPiped).size(),
              std::size_t(before));
    if (reading == Reading::recording) {
      ASSERT_NE(program.wait_for(texts::kOffer), std::string::npos);
      program.type("1\n");
      ASSERT_NE(program.wait_for(texts::kAskName), std::string::npos);
    }
  }
  // Types the keys that start the reading; when they went.
  static Program::Clock::time_point start(Program& program, Reading reading) {
    Program::Clock::time_point typed = Program::Clock::now();
    if (reading == Reading::listing) program.type("2\n");
    // The tenth question, after the ninth's verdict: the clock may have moved
    // on since the first, and the question with it.
    if (reading == Reading::offer)
      testing_support::type_course(program, program.output().rfind(kPiped.right), "r", kPiped, 10, &typed);
    if (reading == Reading::recording) program.type("Zed\n");
    return typed;
  }
  // What the program shows once the reading is done.
  static std::string read_by(Reading reading) {
    if (reading == Reading::listing) return texts::kBack;
    return reading == Reading::offer ? texts::kOffer : texts::kAskName + texts::kRecorded;
  }
  // The rest of the session: back from the listing, the offer refused.
  static std::string rest(Reading reading) {
    return reading == Reading::listing ? "x\n3\n" : reading == Reading::offer ? "2\n3\n" : "3\n";
  }
};

// B grows the board while A lists it, finishes a quiz or types a name, and
// another classmate, at the name prompt, gives a name in the same moment:
// each is done at once, and the entries read so far count.
TEST_P(GrownBoard, IsReadAtOnceAndLocksNobodyOut) {
  const Reading reading = GetParam();
  write_file(board(), "1 x");
  Program classmate(options());
  up_to(classmate, Reading::recording);
  Program pupil(options());
  up_to(pupil, reading);
  const std::uintmax_t size = grow(board(), 15 * kTiB);
  ASSERT_GE(size, kTiB) << "the file system takes no board of a tebibyte";
  const auto started = start(pupil, reading);
  const auto named = Program::Clock::now();
  classmate.type("Bee\n");

  const std::size_t read = pupil.wait_for(read_by(reading), 0, 10);
  ASSERT_NE(read, std::string::npos) << pupil.output();
  EXPECT_LE(pupil.arrival(read - 1) - started, kAtOnce);
  const std::size_t recorded = classmate.wait_for(texts::kAskName + texts::kRecorded, 0, 10);
  ASSERT_NE(recorded, std::string::npos) << classmate.output();
  EXPECT_LE(classmate.arrival(recorded - 1) - named, kAtOnce);
  pupil.type(rest(reading));
  classmate.type("3\n");
  EXPECT_EQ(pupil.wait_exit(), 0);
  EXPECT_EQ(classmate.wait_exit(), 0);

  // The name word runs into the hole: its first 15 bytes, the NULs as "?".
  const std::string x = "x??????????????";
  // Listed first, or second below the classmate's record.
  if (reading == Reading::listing) {
    EXPECT_NE(pupil.output().find(row(1, x, 1).substr(1)), std::string::npos) << pupil.output();
  }
  // Written back as ten entries, the hole gone; the two records in the
  // order they came.
  ASSERT_LT(std::filesystem::file_size(board()), 1024u);
  const std::string stored = read_file(board());
  std::string below = "1 " + x + " ";
  for (int place = reading == Reading::recording ? 4 : 3; place <= 10; ++place) below += "0 xxx ";
  if (reading == Reading::recording) {
    EXPECT_TRUE(stored == "100 Zed 100 Bee " + below || stored == "100 Bee 100 Zed " + below) << stored;
  } else {
    EXPECT_EQ(stored, "100 Bee " + below);
  }
}

// Ctrl-C, or a `kill`, while the board is read ends the program at once,
// whichever reading it is: nothing is being written yet. The shim holds the
// read, as a read of a board of terabytes would go on.
TEST_P(GrownBoard, ASignalWhileItIsReadEndsTheProgramAtOnce) {
  const Reading reading = GetParam();
  const std::filesystem::path hold = scratch.path() / "hold";
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    write_file(board(), kOld);
    Program::Options holding = options();
    holding.environment.emplace_back("TOVAMIR_SHIM_HOLD_READ", hold.string());
    Program pupil(holding);
    up_to(pupil, reading);
    write_file(hold, "");
    start(pupil, reading);
    for (int wait = 0; wait < 1000 && std::filesystem::exists(hold); ++wait)
      std::this_thread::sleep_for(milliseconds(10));
    ASSERT_FALSE(std::filesystem::exists(hold)) << "the reading was never held";
    kill(pupil.pid(), signal);
    EXPECT_EQ(pupil.wait_exit(1), 128 + signal);
    EXPECT_EQ(read_file(board()), kOld);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, GrownBoard, testing::Values(Reading::listing, Reading::offer, Reading::recording),
                         [](const testing::TestParamInfo<Reading>& info) {
                           return info.param == Reading::listing ? "Listing"
                                  : info.param == Reading::offer ? "Offer"
                                                                 : "Recording";
                         });

// Where the reading stops, as the README says: what lies past it is not
// read, and the entries before it count as for a board that ends there.
// Each listing comes at once, a hole of gibibytes behind it or not.
TEST(GrownBoards, TheReadingStopsAtFourMebibytes) {
  struct Case {
    const char* label;
    std::string stored;
    std::uintmax_t hole_to;  // the board lengthened with a hole to this size; 0: none
    std::string rows;
  } const cases[] = {
      {"a mebibyte of blanks in front of the entries", std::string(1u << 20, ' ') + kOld, 0, old_rows()},
      {"an entry that ends where the reading stops", std::string(kReadingStops - 5, ' ') + "7 far", 0,
       rows_after(row(1, "far", 7))},
      {"an entry that starts where the reading stops", std::string(kReadingStops, ' ') + "7 far ", 0,
       texts::kDefaultRows},
      {"ten entries, then a hole of gibibytes", kOld, 8 * kGiB, old_rows()},
      {"the tenth name running into a hole of gibibytes", kOld.substr(0, kOld.size() - 1), 8 * kGiB,
       old_rows("j??????????????")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ScratchDirectory scratch;
    const std::filesystem::path board = scratch.path() / kBoardFile;
    write_file(board, c.stored);
    const std::uintmax_t size = c.hole_to == 0 ? c.stored.size() : grow(board, c.hole_to);
    if (c.hole_to != 0) {
      ASSERT_GE(size, kGiB) << "the file system takes no board of gibibytes";
    }
    Program program(testing_support::quick_program(scratch.path()));
    ASSERT_NE(program.wait_for(texts::kChoose), std::string::npos);
    const auto asked = Program::Clock::now();
    program.type("2\n");
    const std::string listing = texts::kListing + c.rows;
    const std::size_t listed = program.wait_for(listing, 0, 10);
    if (listed == std::string::npos) {
      ADD_FAILURE() << program.output().substr(0, 4096);
      continue;
    }
    EXPECT_LE(program.arrival(listed - 1) - asked, kAtOnce);
    program.type("x\n3\n");
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_EQ(std::filesystem::file_size(board), size);
  }
}

}  // namespace
