// The Windows console build under Wine, on a console and on pipes, and its
// board's store.
//
// On a pseudo-terminal Wine draws the program's console there, in the host's
// encoding (UTF-8 here), with its clears and colours as control sequences; a
// small screen model reads them back, so that a test sees what a pupil sees.
// On pipes the program writes GBK with CR LF line ends, and no commands run.

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console_screen.h"
#include "leaderboard/store.h"
#include "named_board.h"
#include "pause.h"
#include "program.h"
#include "question.h"
#include "support.h"
#include "texts.h"
#include "waits.h"

namespace {

using std::chrono::milliseconds;
using testing_support::expect_pause;
using testing_support::kBoardFile;
using testing_support::NamedBoard;
using testing_support::Program;
using testing_support::read_file;
using testing_support::ScratchDirectory;
using testing_support::Screen;
using testing_support::write_file;
namespace waits = testing_support::waits;
// How much later than the pause the verdict before it may arrive: Wine may
// draw it late on a busy machine.
constexpr milliseconds kLate{2000};
namespace texts = testing_support::texts;

// `utf8` in GBK, the Windows build's encoding, converted by the C library.
std::string gbk(std::string_view utf8) {
  const iconv_t to_gbk = iconv_open("GBK", "UTF-8");
  std::string made(2 * utf8.size(), '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char* out = made.data();
  std::size_t out_left = made.size();
  const bool opened = to_gbk != reinterpret_cast<iconv_t>(-1);
  if (!opened || iconv(to_gbk, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1)) {
    std::fprintf(stderr, "no GBK form of \"%.*s\"\n", static_cast<int>(utf8.size()), utf8.data());
    std::abort();
  }
  iconv_close(to_gbk);
  made.resize(made.size() - out_left);
  return made;
}

// The texts as the Windows build writes them on pipes: GBK, each line feed as CR LF.
std::string piped(std::string_view text) { return gbk(texts::on_terminal(text)); }
const std::string kMenu = piped(texts::kMenu);
const std::string kRight = piped(texts::kRight);
const std::string kMovingOn = piped(texts::kMovingOn);
const std::string kDone = piped(texts::kAllDone);
const std::string kSmart = piped(texts::kSmart + "\n");
const std::string kOffer = piped(texts::kOffer);
const std::string kAskName = piped(texts::kAskName);
const std::string kRecorded = piped(texts::kRecorded);
const std::string kNotRecorded = piped(texts::kNotRecorded);
const std::string kListing = piped(texts::kListing);
const std::string kBack = piped(texts::kBack);
const testing_support::QuizScreen kPipeQuiz{" = \r\n", kRight, kMovingOn};
// Sixteen bytes in GBK, of which seven whole characters fit. Read as
// UTF-8 its fifteenth byte would start no character and be kept.
const std::string kShortName = gbk("李小明");
const std::string kLongName = gbk("李小明李小明李明");
const std::string kKeptName = kLongName.substr(0, 14);

// `count` default entries, as they fill a board's lower places.
std::string defaults(int count) {
  std::string entries;
  for (int entry = 0; entry < count; ++entry) entries += "0 xxx ";
  return entries;
}

// The menu as the console shows it, a row each: the tabs take 32 columns.
const std::vector<std::string> kMenuRows = [] {
  std::vector<std::string> rows;
  std::string row;
  for (const char c : texts::kMenu) {
    if (c == '\n') {
      rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
      row.clear();
    } else {
      row += c == '\t' ? std::string(8, ' ') : std::string(1, c);
    }
  }
  rows.push_back(row);
  return rows;
}();

// Through the console, Enter ends a line as a carriage return.
constexpr char kEnter[] = "\r";

// `text` as Wine's console draws it on the pseudo-terminal: a carriage return
// ends each line, then the terminal's own CR LF.
std::string as_drawn(std::string_view text) {
  std::string drawn;
  for (const char c : text) drawn += c == '\n' ? std::string("\r\r\n") : std::string(1, c);
  return drawn;
}

struct Windows : testing::Test {
  ScratchDirectory scratch;
  const std::filesystem::path board = scratch.path() / kBoardFile;

  Program::Options on_pipes() const {
    Program::Options made;
    made.directory = scratch.path().string();
    made.terminal = false;
    made.command = {"wine", TOVAMIR_WINDOWS_PROGRAM};
    made.environment = {{"WINEPREFIX", TOVAMIR_WINE_PREFIX}, {"WINEDEBUG", "-all"}};
    return made;
  }
  // A pseudo-terminal of 24 by 80 in a UTF-8 locale, which Wine draws its
  // console on. Wine reads it raw, once it has set it so: raw from the start,
  // so that no key typed before then is taken as a line discipline takes it.
  Program::Options on_console() const {
    Program::Options made = on_pipes();
    made.terminal = true;
    made.raw_keys = true;
    made.term = "xterm";
    made.environment.insert(made.environment.end(), {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}});
    return made;
  }
  // The helper that holds the board's lock until it is sent a line.
  Program::Options lock_holder() const {
    Program::Options made = on_pipes();
    made.command = {"wine", TOVAMIR_WINDOWS_BOARD_LOCK, kBoardFile};
    return made;
  }
  // Takes the offer of a place that follows `from` and types the name once
  // `holder`, started then, holds the board's lock; `named` is when.
  void name_under_the_lock(Program& program, std::size_t from, std::optional<Program>& holder,
                           Program::Clock::time_point& named) const {
    program.type("1\n");
    ASSERT_NE(program.wait_for(kAskName, from, 20), std::string::npos);
    holder.emplace(lock_holder());
    ASSERT_NE(holder->wait_for("locked", 0, 60), std::string::npos);
    named = Program::Clock::now();
    program.type("Zoe\n");
  }
};

// Starts a quiz from the menu in each program and answers all ten questions
// right, a question in every program before the next; returns the offsets
// just past their offers of a place, or nothing if one did not come.
std::vector<std::size_t> to_the_offers(const std::vector<Program*>& programs) {
  std::vector<std::size_t> from;
  for (Program* program : programs) {
    if (program->wait_for(kMenu, 0, 60) == std::string::npos) return {};
    program->type("1\n");
    from.push_back(0);
  }
  for (int question = 0; question < 10; ++question) {
    std::vector<std::size_t> asked;
    for (std::size_t at = 0; at < programs.size(); ++at) {
      asked.push_back(testing_support::type_course(*programs[at], from[at], "r", kPipeQuiz, 20));
      if (asked.back() == std::string::npos) return {};
    }
    for (std::size_t at = 0; at < programs.size(); ++at) {
      from[at] = programs[at]->wait_for(kRight, asked[at], 20);
      if (from[at] == std::string::npos) return {};
    }
  }
  for (std::size_t at = 0; at < programs.size(); ++at) {
    from[at] = programs[at]->wait_for(kDone + kSmart + kOffer, from[at], 20);
    if (from[at] == std::string::npos) return {};
  }
  return from;
}
std::size_t to_the_offer(Program& program) {
  const std::vector<std::size_t> offers = to_the_offers({&program});
  return offers.empty() ? std::string::npos : offers[0];
}

// What the program says after the name prompt that follows `from`, up to the
// menu it goes back to: the clear ends that line.
std::string after_the_name(Program& program, std::size_t from) {
  const std::size_t asked = program.wait_for(kAskName, from, 20);
  if (asked == std::string::npos) return "<no name prompt>";
  const std::size_t menu = program.wait_for(kMenu, asked, 20);
  if (menu == std::string::npos) return program.output().substr(asked) + "<no menu>";
  return program.output().substr(asked, menu - kMenu.size() - asked);
}

// The menu stands alone on a cleared screen, in black on bright white.
void expect_menu_screen(const Program& program, std::size_t menu_end) {
  const Screen screen(std::string_view(program.output()).substr(0, menu_end));
  for (int row = 0; row < 5; ++row) EXPECT_EQ(screen.row(row), kMenuRows[static_cast<std::size_t>(row)]);
  EXPECT_TRUE(screen.blank_from(5));
  EXPECT_TRUE(screen.all_in(Screen::kBlack, Screen::kBrightWhite));
}

// Digits as a Chinese input method types them in its full-width mode, in UTF-8.
std::string full_width(int number) {
  std::string made;
  for (const char digit : std::to_string(number))
    made += std::string("\xef\xbc") + static_cast<char>(0x90 + (digit - '0'));
  return made;
}

// The texts arrive readable; every menu pass and the listing start on a
// cleared screen, and the menu shows black on bright white; a stored GBK name
// too long for its field is cut at a whole character and padded.
TEST_F(Windows, OnAConsoleEveryScreenIsClearedAndTheMenuIsBlackOnWhite) {
  write_file(board, "95 " + kLongName + " 90 Bob ");
  Program program(on_console());
  std::size_t menu = program.wait_for(texts::kChoose, 0, 60);
  ASSERT_NE(menu, std::string::npos);
  EXPECT_NE(program.output().find("1.开始测验"), std::string::npos);
  expect_menu_screen(program, menu);

  program.type(std::string("4") + kEnter);
  menu = program.wait_for(texts::kChoose, menu, 20);
  ASSERT_NE(menu, std::string::npos);
  expect_menu_screen(program, menu);

  program.type(std::string("2") + kEnter);
  const std::size_t listed = program.wait_for(texts::kBack, menu, 20);
  ASSERT_NE(listed, std::string::npos);
  const Screen screen(std::string_view(program.output()).substr(0, listed));
  const std::vector<std::string> rows = {"排行榜：", "1  李小明李小明李 95", "2  Bob            90",
                                         "3  xxx            0"};
  for (int row = 0; row < 4; ++row) EXPECT_EQ(screen.row(row), rows[static_cast<std::size_t>(row)]);
  EXPECT_EQ(screen.row(10), "10 xxx            0");
  EXPECT_EQ(screen.row(11), texts::kBack);
  EXPECT_TRUE(screen.blank_from(12));

  program.type(std::string("x") + kEnter + "3" + kEnter);
  EXPECT_EQ(program.wait_exit(60), 0);
  EXPECT_EQ(read_file(board), "95 " + kLongName + " 90 Bob ");
}

// Each question on a cleared screen; answers in full-width digits; the pauses
// after a right answer, after a revealed one and after "已记录"; a name typed
// in Chinese is stored in GBK.
TEST_F(Windows, OnAConsoleAQuizPausesAndRecordsAChineseName) {
  constexpr int kMissed = 3;
  Program program(on_console());
  ASSERT_NE(program.wait_for(texts::kChoose, 0, 60), std::string::npos);
  program.type(std::string("1") + kEnter);
  const std::string question_end = as_drawn(" = \n");
  std::size_t from = 0;
  std::vector<std::size_t> questions, verdicts;
  std::vector<Program::Clock::time_point> typed;
  for (int question = 0; question < 10; ++question) {
    SCOPED_TRACE(testing::Message() << "question " << question);
    const std::size_t line_end = program.wait_for(question_end, from, 20);
    ASSERT_NE(line_end, std::string::npos);
    const auto shown = testing_support::last_question(std::string_view(program.output()).substr(0, line_end));
    ASSERT_TRUE(shown);
    const Screen screen(std::string_view(program.output()).substr(0, line_end));
    EXPECT_EQ(screen.row(0) + " ", shown->text());
    EXPECT_TRUE(screen.blank_from(1));
    std::string keys;
    if (question == kMissed) {
      for (int attempt = 0; attempt < 3; ++attempt) keys += std::to_string(shown->answer() + 1) + kEnter;
    } else {
      keys = (question % 2 == 0 ? full_width(shown->answer()) : std::to_string(shown->answer())) + kEnter;
    }
    typed.push_back(Program::Clock::now());
    program.type(keys);
    const std::string verdict = question == kMissed ? texts::kMovingOn : as_drawn(texts::kRight);
    from = program.wait_for(verdict, line_end, 20);
    ASSERT_NE(from, std::string::npos);
    questions.push_back(line_end);
    verdicts.push_back(from);
  }
  for (std::size_t question = 0; question + 1 < 10; ++question) {
    SCOPED_TRACE(testing::Message() << "pause after question " << question);
    expect_pause(program, typed[question], verdicts[question] - 1, questions[question + 1] - 1,
                 question == kMissed ? waits::kAfterReveal + waits::kAfterQuestion : waits::kAfterQuestion, kLate);
  }

  const std::size_t offer = program.wait_for(as_drawn("2.否\n"), from, 20);
  ASSERT_NE(offer, std::string::npos);
  program.type(std::string("1") + kEnter);
  ASSERT_NE(program.wait_for(texts::kAskName, offer, 20), std::string::npos);
  const auto named = Program::Clock::now();
  program.type(std::string("李小明") + kEnter);
  const std::size_t recorded = program.wait_for(texts::kRecorded, offer, 20);
  ASSERT_NE(recorded, std::string::npos);
  const std::size_t menu = program.wait_for(texts::kChoose, recorded, 20);
  ASSERT_NE(menu, std::string::npos);
  expect_pause(program, named, recorded - 1, menu - 1, waits::kAfterRecording, kLate);
  expect_menu_screen(program, menu);
  program.type(std::string("3") + kEnter);
  EXPECT_EQ(program.wait_exit(60), 0);
  EXPECT_EQ(read_file(board), "90 " + kShortName + " " + defaults(9));
}

// On pipes: the texts in GBK, and no clear or colour, only the line that a
// clear ends.
TEST_F(Windows, OnPipesDrawsTheMenuInGbkAndQuits) {
  Program program(on_pipes());
  program.type("4\n3\n");
  EXPECT_EQ(program.wait_exit(60), 0);
  // The clear before the second menu ends the prompt's line.
  EXPECT_EQ(program.output(), kMenu + "\r\n" + kMenu);
  EXPECT_TRUE(scratch.names().empty());
}

// On a console, Ctrl-Z on a line ends the input there, as the C library's
// reads end it: what came before it is read (2, the listing), and the
// listing's wait for a word then meets the end, so the program ends.
TEST_F(Windows, OnAConsoleCtrlZEndsTheInput) {
  Program program(on_console());
  ASSERT_NE(program.wait_for(texts::kChoose, 0, 60), std::string::npos);
  program.type(std::string("2\x1a") + kEnter);
  EXPECT_EQ(program.wait_exit(60), 0);
  EXPECT_NE(program.output().find(texts::kBack), std::string::npos);
}

// On pipes: the pauses after a right answer, after a revealed one and after
// "已记录"; a GBK name cut to a whole character, stored and listed.
TEST_F(Windows, OnPipesAQuizPausesAndIsRecordedUnderAGbkName) {
  constexpr std::size_t kMissed = 3;
  Program program(on_pipes());
  ASSERT_NE(program.wait_for(kMenu, 0, 60), std::string::npos);
  program.type("1\n");
  std::vector<std::string> courses(10, "r");
  courses[kMissed] = "www";
  const auto answered = testing_support::answer_quiz(program, 0, courses, kPipeQuiz, 20);
  ASSERT_EQ(answered.size(), 10u);
  for (std::size_t question = 0; question + 1 < 10; ++question) {
    SCOPED_TRACE(testing::Message() << "pause after question " << question);
    expect_pause(program, answered[question].typed, answered[question].outcome_end - 1,
                 answered[question + 1].question_end - 1,
                 question == kMissed ? waits::kAfterReveal + waits::kAfterQuestion : waits::kAfterQuestion, kLate);
  }
  const std::size_t from = program.wait_for(kDone + kSmart + kOffer, answered.back().outcome_end, 20);
  ASSERT_NE(from, std::string::npos);
  program.type("1\n");
  ASSERT_NE(program.wait_for(kAskName, from, 20), std::string::npos);
  const auto named = Program::Clock::now();
  program.type(kLongName + "\n");
  const std::size_t recorded = program.wait_for(kRecorded, from, 20);
  ASSERT_NE(recorded, std::string::npos);
  const std::size_t menu = program.wait_for(kMenu, recorded, 20);
  ASSERT_NE(menu, std::string::npos);
  EXPECT_EQ(program.output().substr(recorded, menu - recorded), "\r\n" + kMenu);
  expect_pause(program, named, recorded - 1, menu - 1, waits::kAfterRecording, kLate);
  EXPECT_EQ(read_file(board), "90 " + kKeptName + " " + defaults(9));

  program.type("2\n");
  const std::size_t listed = program.wait_for(kBack, menu, 20);
  ASSERT_NE(listed, std::string::npos);
  EXPECT_NE(program.output().find(kListing + "1  " + kKeptName + " 90\r\n2  xxx            0\r\n", menu),
            std::string::npos);
  program.type("x\n3\n");
  EXPECT_EQ(program.wait_exit(60), 0);
}

// The board file is GBK: a stored name too long for its field is listed cut
// at a whole character and padded, and listing changes nothing.
TEST_F(Windows, TheListingReadsTheSameFileFormatInGbk) {
  const std::string stored = "95 " + kShortName + "\r\n90 Bob\r\n85 " + kLongName + "\r\n";
  write_file(board, stored);
  Program program(on_pipes());
  program.type("2\nx\n3\n");
  EXPECT_EQ(program.wait_exit(60), 0);
  EXPECT_NE(program.output().find(kListing + "1  " + kShortName +
                                  "         95\r\n"
                                  "2  Bob            90\r\n"
                                  "3  " +
                                  kKeptName +
                                  " 85\r\n"
                                  "4  xxx            0\r\n"),
            std::string::npos);
  EXPECT_EQ(read_file(board), stored);
}

// One copy waits at its name prompt while another records: neither holds the
// board open while its pupil types, so both records are kept, each where the
// board stood when it was written.
TEST_F(Windows, TwoCopiesRecordWhileOneWaitsAtItsName) {
  write_file(board, "95 Ann 90 Bob ");
  Program first(on_pipes());
  Program second(on_pipes());
  const std::vector<std::size_t> offers = to_the_offers({&first, &second});
  ASSERT_EQ(offers.size(), 2u);
  first.type("1\n");
  ASSERT_NE(first.wait_for(kAskName, offers[0], 20), std::string::npos);
  second.type("1\nZoe\n");
  EXPECT_EQ(after_the_name(second, offers[1]), kRecorded + "\r\n");
  first.type("Yan\n");
  EXPECT_EQ(after_the_name(first, offers[0]), kRecorded + "\r\n");

  first.type("3\n");
  second.type("3\n");
  EXPECT_EQ(first.wait_exit(60), 0);
  EXPECT_EQ(second.wait_exit(60), 0);
  // The same total goes below the one recorded before it.
  EXPECT_EQ(read_file(board), "100 Zoe 100 Yan 95 Ann 90 Bob " + defaults(6));
  EXPECT_EQ(scratch.names(), std::vector<std::string>{kBoardFile});
}

// While another copy holds the lock, a recording waits: five seconds while
// the board stands still, on as long as it changes, as each copy in a queue
// writes it in turn, and a minute at most while one who holds the lock keeps
// touching it. Each case names what the holder does every two seconds.
struct HeldLock {
  const char* label;
  std::vector<std::string> changes;  // entries added to the board in turn
  bool touched;                      // the board written as it is, until the verdict
  bool let_go;                       // the lock let go two seconds after the last change
  milliseconds at_least, below;      // the wait from the name to the verdict
};
void PrintTo(const HeldLock& held, std::ostream* out) { *out << held.label; }

const HeldLock kHeldLocks[] = {
    {"GivesUpOnALockHeldWhileTheBoardStandsStill",
     {},
     false,
     false,
     waits::kLockWait,
     waits::kLockWait + milliseconds(3000)},
    {"WaitsAsLongAsTheBoardMovesUnderTheLock",
     {"85 Cy ", "80 Dee ", "75 Eve "},
     false,
     true,
     waits::kLockWait + milliseconds(2000),
     waits::kLockWaitMost},
    // The test sleeps through that minute for real, beside the others.
    {"GivesUpOnABoardTouchedUnderALockHeldForever",
     {},
     true,
     false,
     waits::kLockWaitMost,
     waits::kLockWaitMost + milliseconds(10000)},
};

struct ARecording : Windows, testing::WithParamInterface<HeldLock> {};

TEST_P(ARecording, WaitsForTheLockAsTheBoardMoves) {
  const HeldLock& c = GetParam();
  std::string stored = "95 Ann 90 Bob ";
  write_file(board, stored);
  Program program(on_pipes());
  const std::size_t from = to_the_offer(program);
  ASSERT_NE(from, std::string::npos);
  std::optional<Program> holder;
  Program::Clock::time_point named;
  ASSERT_NO_FATAL_FAILURE(name_under_the_lock(program, from, holder, named));
  const auto verdict_within = [&](double seconds) {
    const std::size_t failed = program.wait_for(kNotRecorded, from, seconds);
    return failed != std::string::npos || program.output().find(kRecorded, from) != std::string::npos;
  };
  for (const std::string& entry : c.changes) {
    ASSERT_FALSE(verdict_within(2)) << "before " << entry;
    stored += entry;
    write_file(board, stored);
  }
  for (int touch = 0; c.touched && touch < 60 && !verdict_within(2); ++touch) write_file(board, stored);
  if (c.let_go) {
    ASSERT_FALSE(verdict_within(2)) << "after the last change";
    holder->type("\n");
  }
  const std::string& verdict = c.let_go ? kRecorded : kNotRecorded;
  const std::size_t said = program.wait_for(verdict, from, 20);
  ASSERT_NE(said, std::string::npos) << program.output().substr(from);
  const auto waited = std::chrono::duration_cast<milliseconds>(program.arrival(said - 1) - named);
  EXPECT_GE(waited, c.at_least);
  EXPECT_LT(waited, c.below);
  EXPECT_EQ(read_file(board),
            c.let_go ? "100 Zoe " + stored + defaults(7 - static_cast<int>(c.changes.size())) : stored);

  if (!c.let_go) holder->type("\n");
  EXPECT_NE(holder->wait_for("unlocked", 0, 20), std::string::npos);
  EXPECT_EQ(holder->wait_exit(60), 0);
  program.type("3\n");
  EXPECT_EQ(program.wait_exit(60), 0);
}
INSTANTIATE_TEST_SUITE_P(Windows, ARecording, testing::ValuesIn(kHeldLocks),
                         [](const testing::TestParamInfo<HeldLock>& info) {
                           return std::string(info.param.label);
                         });

// A lock held when the quiz ends: the board is waited for five seconds and the
// offer made from what the program holds; when the lock is let go while the
// pupil types the name, the board is read again under the lock and recorded.
TEST_F(Windows, ALockHeldAtTheOfferAndLetGoMeanwhileStillTakesTheRecord) {
  write_file(board, "95 Ann 90 Bob ");
  Program holder(lock_holder());
  ASSERT_NE(holder.wait_for("locked", 0, 60), std::string::npos);
  Program program(on_pipes());
  ASSERT_NE(program.wait_for(kMenu, 0, 60), std::string::npos);
  program.type("1\n");
  const std::size_t graded = testing_support::answer_all_right(program, kPipeQuiz.question_end, kRight, 20);
  ASSERT_NE(graded, std::string::npos);
  const auto last_answer = program.arrival(graded - 1);
  const std::size_t from = program.wait_for(kDone + kSmart + kOffer, graded, 20);
  ASSERT_NE(from, std::string::npos);
  // The last question's pause, the grade's, then the wait for the lock.
  EXPECT_GE(std::chrono::duration_cast<milliseconds>(program.arrival(from - 1) - last_answer),
            waits::kAfterQuestion + waits::kAfterGrade + waits::kLockWait);
  program.type("1\n");
  ASSERT_NE(program.wait_for(kAskName, from, 20), std::string::npos);
  holder.type("\n");
  ASSERT_NE(holder.wait_for("unlocked", 0, 20), std::string::npos);
  EXPECT_EQ(holder.wait_exit(60), 0);
  program.type("Zoe\n");
  EXPECT_EQ(after_the_name(program, from), kRecorded + "\r\n");
  program.type("3\n");
  EXPECT_EQ(program.wait_exit(60), 0);
  EXPECT_EQ(read_file(board), "100 Zoe 95 Ann 90 Bob " + defaults(7));
}

// Two copies given their names while a third holds the lock wait for it, and
// write the moment it is let go: each reads the board again under the lock,
// so both records are kept.
TEST_F(Windows, TwoCopiesWritingAtTheSameMomentBothKeepTheirRecords) {
  write_file(board, "95 Ann 90 Bob ");
  Program first(on_pipes());
  Program second(on_pipes());
  const std::vector<std::size_t> offers = to_the_offers({&first, &second});
  ASSERT_EQ(offers.size(), 2u);
  first.type("1\n");
  second.type("1\n");
  ASSERT_NE(first.wait_for(kAskName, offers[0], 20), std::string::npos);
  ASSERT_NE(second.wait_for(kAskName, offers[1], 20), std::string::npos);
  Program holder(lock_holder());
  ASSERT_NE(holder.wait_for("locked", 0, 60), std::string::npos);
  first.type("Yan\n");
  second.type("Zoe\n");
  // Both wait for the lock, well within the five seconds they would wait.
  EXPECT_EQ(first.wait_for(kRecorded, offers[0], 1.5), std::string::npos);
  EXPECT_EQ(second.wait_for(kRecorded, offers[1], 0.1), std::string::npos);
  holder.type("\n");
  EXPECT_EQ(after_the_name(first, offers[0]), kRecorded + "\r\n");
  EXPECT_EQ(after_the_name(second, offers[1]), kRecorded + "\r\n");
  EXPECT_EQ(holder.wait_exit(60), 0);

  first.type("3\n");
  second.type("3\n");
  EXPECT_EQ(first.wait_exit(60), 0);
  EXPECT_EQ(second.wait_exit(60), 0);
  // Whichever wrote first keeps the higher of the two equal places.
  const std::string rest = "95 Ann 90 Bob " + defaults(6);
  const std::string stored = read_file(board);
  EXPECT_TRUE(stored == "100 Yan 100 Zoe " + rest || stored == "100 Zoe 100 Yan " + rest) << stored;
}

// A board longer than its rewrite (twelve entries, names longer than their
// field, a byte-order mark that Notepad puts before the text) holds exactly
// the ten new entries afterwards.
TEST_F(Windows, ABoardLongerThanItsRewriteHoldsExactlyTheTenNewEntries) {
  write_file(board,
             "\xef\xbb\xbf"
             "95 Annabelle-Longfellow 90 Bob 85 Cyd 80 Dee 75 Eve 70 Fay 65 Gus 60 Hal "
             "55 Ivy 50 Jon 45 Kim 40 Lea ");
  Program program(on_pipes());
  const std::size_t from = to_the_offer(program);
  ASSERT_NE(from, std::string::npos);
  program.type("1\nZoe\n");
  EXPECT_EQ(after_the_name(program, from), kRecorded + "\r\n");
  program.type("3\n");
  EXPECT_EQ(program.wait_exit(60), 0);
  EXPECT_EQ(read_file(board),
            "100 Zoe 95 Annabelle-Longf 90 Bob 85 Cyd 80 Dee 75 Eve 70 Fay 65 Gus 60 Hal 55 Ivy ");
}

// A board a classmate lengthened to a tebibyte with a hole (`truncate -s`),
// its one name running into the hole: the reading stops at 4 MiB, so the
// listing and the recording come at once, the name's first 15 bytes kept
// with its NULs as "?", and the board is written back as ten entries. Wine
// starts slowly, so the time is taken from the keys to the screen they bring.
TEST_F(Windows, ABoardGrownToATebibyteIsListedAndRecordedAtOnce) {
  constexpr milliseconds kAtOnce{5000};
  write_file(board, "1 x");
  ASSERT_EQ(::truncate(board.c_str(), off_t{1} << 40), 0) << "the file system takes no board of a tebibyte";
  const std::string x = "x??????????????";
  Program program(on_pipes());
  ASSERT_NE(program.wait_for(kMenu, 0, 60), std::string::npos);
  const auto asked = Program::Clock::now();
  program.type("2\n");
  const std::size_t listed = program.wait_for(kListing + "1  " + x + "1\r\n", 0, 60);
  ASSERT_NE(listed, std::string::npos) << program.output();
  EXPECT_LE(program.arrival(listed - 1) - asked, kAtOnce);
  program.type("x\n");
  const std::size_t offered = to_the_offer(program);
  ASSERT_NE(offered, std::string::npos);
  program.type("1\n");
  ASSERT_NE(program.wait_for(kAskName, offered, 20), std::string::npos);
  const auto named = Program::Clock::now();
  program.type("Zoe\n");
  const std::size_t verdict = program.wait_for(kRecorded, offered, 60);
  ASSERT_NE(verdict, std::string::npos) << program.output().substr(offered);
  EXPECT_LE(program.arrival(verdict - 1) - named, kAtOnce);
  program.type("3\n");
  EXPECT_EQ(program.wait_exit(60), 0);
  ASSERT_LT(std::filesystem::file_size(board), 1024u);
  EXPECT_EQ(read_file(board), "100 Zoe 1 " + x + " " + defaults(8));
}

// Whether another process holds the board's rewrite lock: Wine holds a lock
// as a POSIX lock on the same bytes too.
bool lock_held(int fd) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = off_t{0x40000000} << 32;
  probe.l_len = 1;
  return fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

// An editor that renames its copy over the board while the board is written:
// the copy is read and written in turn, so the record is on the board once,
// beside the editor's change, and "已记录" is true. fanotify (which needs root)
// holds the program's read under the lock, once the lock is the named board's,
// until the rename is done.
TEST_F(Windows, ABoardSavedOverByAnEditorWhileItIsWrittenGetsTheRecordOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "fanotify needs root";
  write_file(board, "95 Ann 90 Bob ");
  const auto copy = scratch.path() / "ranking.txt.edit";
  write_file(copy, "95 Ann 90 Bob 85 Eve ");
  Program program(on_pipes());
  const std::size_t from = to_the_offer(program);
  ASSERT_NE(from, std::string::npos);
  program.type("1\n");
  ASSERT_NE(program.wait_for(kAskName, from, 20), std::string::npos);

  const int watch = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
  ASSERT_GE(watch, 0);
  ASSERT_EQ(fanotify_mark(watch, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, board.c_str()), 0);
  std::atomic<bool> renamed = false;
  std::thread editor([&] {
    // Wine reads a file's first bytes as it opens it, before any lock.
    while (!renamed) {
      pollfd ready{watch, POLLIN, 0};
      fanotify_event_metadata event{};
      if (poll(&ready, 1, 30000) != 1 || read(watch, &event, sizeof event) != sizeof event) return;
      if (lock_held(event.fd)) {
        renamed = std::rename(copy.c_str(), board.c_str()) == 0;
        fanotify_mark(watch, FAN_MARK_FLUSH, 0, AT_FDCWD, nullptr);  // the program's later reads go on freely
      }
      const fanotify_response allow{event.fd, FAN_ALLOW};
      EXPECT_EQ(write(watch, &allow, sizeof allow), static_cast<ssize_t>(sizeof allow));
      close(event.fd);
    }
  });
  program.type("Zoe\n");
  EXPECT_EQ(after_the_name(program, from), kRecorded + "\r\n");
  editor.join();
  close(watch);
  EXPECT_TRUE(renamed);
  program.type("3\n");
  EXPECT_EQ(program.wait_exit(60), 0);
  EXPECT_EQ(read_file(board), "100 Zoe 95 Ann 90 Bob 85 Eve " + defaults(6));
  EXPECT_EQ(scratch.names(), std::vector<std::string>{kBoardFile});
}

// A board that fopen(path, "w") would refuse is left as it is, even to a
// program that the permissions do not stop, and the pupil is told: read-only
// (attrib +r; Wine shows a file without write permission so), hidden or
// system (attrib +h, +s; Wine keeps them where Samba does).
enum class Refused { read_only, hidden, system };
struct RefusedBoard : Windows, testing::WithParamInterface<Refused> {};

TEST_P(RefusedBoard, IsKeptAndTheRecordingFails) {
  const std::string stored = "95 Ann 90 Bob ";
  write_file(board, stored);
  if (GetParam() == Refused::read_only) {
    ASSERT_EQ(::chmod(board.c_str(), 0444), 0);
  } else {
    const std::string attributes = GetParam() == Refused::hidden ? "0x2" : "0x4";
    ASSERT_EQ(::setxattr(board.c_str(), "user.DOSATTRIB", attributes.data(), attributes.size(), 0), 0);
  }
  Program program(on_pipes());
  const std::size_t from = to_the_offer(program);
  ASSERT_NE(from, std::string::npos);
  program.type("1\nZoe\n");
  EXPECT_EQ(after_the_name(program, from), kNotRecorded + "\r\n");
  program.type("3\n");
  EXPECT_EQ(program.wait_exit(60), 0);
  EXPECT_EQ(read_file(board), stored);
  EXPECT_EQ(scratch.names(), std::vector<std::string>{kBoardFile});
}
INSTANTIATE_TEST_SUITE_P(Windows, RefusedBoard,
                         testing::Values(Refused::read_only, Refused::hidden, Refused::system),
                         [](const testing::TestParamInfo<Refused>& info) {
                           return std::string(info.param == Refused::read_only ? "ReadOnly"
                                              : info.param == Refused::hidden  ? "Hidden"
                                                                               : "System");
                         });

// The board that TOVAMIR_BOARD names, which the Windows program reads as
// UTF-16 whatever the system's code page: here from home\, into a folder with
// a Chinese name. A folder that does not exist is never made, and a name that
// GBK cannot spell (cläss) is refused, never taken for a look-alike (class).
// Longer than a Windows path may be: never shortened into another path, nor
// taken for an unset variable.
const std::string kTooLong = "..\\" + std::string(300, 'a') + "\\ranking.txt";
const std::string kHomeBoard = std::string("home/") + kBoardFile;
const NamedBoard kNamedBoards[] = {
    {"RelativeIntoAChineseFolder", "..\\\xe7\x8f\xad\xe7\xba\xa7\\ranking.txt",
     "\xe7\x8f\xad\xe7\xba\xa7/ranking.txt", true},
    {"AbsoluteWithSlashes", "@/\xe7\x8f\xad\xe7\xba\xa7/ranking.txt", "\xe7\x8f\xad\xe7\xba\xa7/ranking.txt",
     true},
    {"MissingBoardInAnotherFolder", "..\\class\\new.txt", "class/new.txt", false},
    {"FolderThatDoesNotExist", "..\\nowhere\\ranking.txt", "", false},
    {"NameGbkCannotSpell", "..\\cl\xc3\xa4ss\\ranking.txt", "", false},
    {"TooLongForAPath", kTooLong.c_str(), "", false},
    {"Empty", "", kHomeBoard.c_str(), false},
};

struct BoardNamedByTheVariable : Windows, testing::WithParamInterface<NamedBoard> {};

TEST_P(BoardNamedByTheVariable, IsTheOnlyBoardListedAndRecorded) {
  const NamedBoard& c = GetParam();
  const std::string stored = "95 Ann 90 Bob ";
  for (const char* folder : {"home", "class", "cl\xc3\xa4ss", "\xe7\x8f\xad\xe7\xba\xa7"})
    std::filesystem::create_directory(scratch.path() / folder);
  for (const char* board :
       {"class/ranking.txt", "cl\xc3\xa4ss/ranking.txt", "\xe7\x8f\xad\xe7\xba\xa7/ranking.txt"})
    write_file(scratch.path() / board, stored);
  std::string value = c.value;
  if (value.starts_with("@")) value.replace(0, 1, "Z:" + scratch.path().string());
  Program::Options options = on_pipes();
  options.directory = (scratch.path() / "home").string();
  options.environment.emplace_back("TOVAMIR_BOARD", value);
  options.environment.emplace_back("LC_ALL", "C.UTF-8");  // how Wine reads the variable and names files
  std::map<std::string, std::string> expected;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path()))
    if (entry.is_regular_file())
      expected[entry.path().lexically_relative(scratch.path()).string()] = read_file(entry.path());
  const bool recorded = *c.board != '\0';
  if (recorded) expected[c.board] = "100 Zoe " + (c.stored ? stored + defaults(7) : defaults(9));

  Program program(options);
  program.type("2\nx\n");
  const std::size_t from = to_the_offer(program);
  ASSERT_NE(from, std::string::npos);
  program.type("1\nZoe\n");
  EXPECT_EQ(after_the_name(program, from), (recorded ? kRecorded : kNotRecorded) + "\r\n");
  program.type("3\n");
  EXPECT_EQ(program.wait_exit(60), 0);
  EXPECT_NE(program.output().find(kListing + (c.stored ? "1  Ann            95\r\n" : "1  xxx            0\r\n")),
            std::string::npos)
      << program.output();
  std::map<std::string, std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path()))
    if (!entry.is_directory())
      found[entry.path().lexically_relative(scratch.path()).string()] = read_file(entry.path());
  EXPECT_EQ(found, expected);
}
INSTANTIATE_TEST_SUITE_P(Windows, BoardNamedByTheVariable, testing::ValuesIn(kNamedBoards),
                         [](const testing::TestParamInfo<NamedBoard>& info) {
                           return std::string(info.param.label);
                         });

// A board that another program holds open without sharing it for writing, as
// a spreadsheet holds the file it shows, cannot be written: the recording says
// "记录失败" at once, with no wait for a lock, and the board is as it was.
TEST_F(Windows, ABoardHeldOpenWithoutWriteSharingFailsAtOnceAndIsKept) {
  const std::string stored = "95 Ann 90 Bob ";
  write_file(board, stored);
  Program program(on_pipes());
  const std::size_t from = to_the_offer(program);
  ASSERT_NE(from, std::string::npos);
  program.type("1\n");
  ASSERT_NE(program.wait_for(kAskName, from, 20), std::string::npos);
  Program::Options holding = on_pipes();
  holding.command = {"wine", TOVAMIR_WINDOWS_BOARD_LOCK, "--no-write-sharing", kBoardFile};
  Program holder(holding);
  ASSERT_NE(holder.wait_for("held", 0, 60), std::string::npos) << holder.output();
  const Program::Clock::time_point named = Program::Clock::now();
  program.type("Zoe\n");
  EXPECT_EQ(after_the_name(program, from), kNotRecorded + "\r\n");
  const std::size_t failed = program.output().find(kNotRecorded, from);
  ASSERT_NE(failed, std::string::npos);
  // Well before the five seconds a recording waits for a lock.
  EXPECT_LT(std::chrono::duration_cast<milliseconds>(program.arrival(failed) - named),
            waits::kLockWait - milliseconds(2000));
  EXPECT_EQ(read_file(board), stored);
  holder.type("\n");
  EXPECT_NE(holder.wait_for("let go", 0, 20), std::string::npos);
  EXPECT_EQ(holder.wait_exit(60), 0);
  program.type("3\n");
  EXPECT_EQ(program.wait_exit(60), 0);
  EXPECT_EQ(read_file(board), stored);
  EXPECT_EQ(scratch.names(), std::vector<std::string>{kBoardFile});
}

// The board is read in GBK, as Notepad saves it as ANSI on a Chinese Windows:
// a board saved as UTF-8 (with its byte-order mark, which is skipped) shows
// each Chinese name as other characters, 小明 as 灏忔槑, and is not mended.
TEST_F(Windows, OnAConsoleABoardSavedAsUtf8ShowsOtherCharacters) {
  const std::string stored =
      "\xef\xbb\xbf"
      "90 小明 85 Bob ";
  write_file(board, stored);
  Program program(on_console());
  const std::size_t menu = program.wait_for(texts::kChoose, 0, 60);
  ASSERT_NE(menu, std::string::npos);
  program.type(std::string("2") + kEnter);
  const std::size_t listed = program.wait_for(texts::kBack, menu, 20);
  ASSERT_NE(listed, std::string::npos);
  const Screen screen(std::string_view(program.output()).substr(0, listed));
  EXPECT_EQ(screen.row(1), "1  灏忔槑         90");
  EXPECT_EQ(screen.row(2), "2  Bob            85");
  program.type(std::string("x") + kEnter + "3" + kEnter);
  EXPECT_EQ(program.wait_exit(60), 0);
  EXPECT_EQ(read_file(board), stored);
}

// Quitting with 3, or at the end of the input (Ctrl-Z), gives the console its
// colours back, every cell's and the text's after the program: run from cmd,
// the prompt is not left black on bright white.
TEST_F(Windows, OnAConsoleTheColoursAreGivenBackAtTheEnd) {
  // The colours Wine's console starts in, as it draws them: the terminal's own.
  constexpr int kDefaultText = 39;
  constexpr int kDefaultBackground = 49;
  for (const char* last : {"3", "\x1a"}) {
    SCOPED_TRACE(last[0] == '3' ? "3" : "Ctrl-Z");
    Program::Options from_cmd = on_console();
    from_cmd.command = {"wine", "cmd", "/c", std::string(TOVAMIR_WINDOWS_PROGRAM) + " & echo after"};
    Program program(from_cmd);
    const std::size_t menu = program.wait_for(texts::kChoose, 0, 60);
    ASSERT_NE(menu, std::string::npos);
    expect_menu_screen(program, menu);
    program.type(std::string(last) + kEnter);
    EXPECT_EQ(program.wait_exit(60), 0);
    const Screen screen(program.output());
    EXPECT_EQ(screen.row(0), kMenuRows[0]);
    EXPECT_EQ(screen.row(5), "after");
    EXPECT_TRUE(screen.all_in(kDefaultText, kDefaultBackground));
  }
}

// An input method's full-width space bar types U+3000, which the console
// hands over as GBK A1 A1: it parts the words at the menu, after the answers
// and after the name. At the offer 是, the yes choice's label, takes the place.
TEST_F(Windows, OnAConsoleAnIdeographicSpaceIsABlankAndYesIsTypedAsItIsLabelled) {
  const std::string space = "\xe3\x80\x80";
  Program program(on_console());
  ASSERT_NE(program.wait_for(texts::kChoose, 0, 60), std::string::npos);
  program.type("1" + space + kEnter);
  const std::string question_end = as_drawn(" = \n");
  std::size_t from = 0;
  for (int question = 0; question < 10; ++question) {
    SCOPED_TRACE(testing::Message() << "question " << question);
    const std::size_t line_end = program.wait_for(question_end, from, 20);
    ASSERT_NE(line_end, std::string::npos);
    const auto shown = testing_support::last_question(std::string_view(program.output()).substr(0, line_end));
    ASSERT_TRUE(shown);
    program.type(std::to_string(shown->answer()) + space + kEnter);
    from = program.wait_for(as_drawn(texts::kRight), line_end, 20);
    ASSERT_NE(from, std::string::npos);
  }
  const std::size_t offer = program.wait_for(as_drawn("2.否\n"), from, 20);
  ASSERT_NE(offer, std::string::npos);
  program.type(std::string("是") + kEnter);
  ASSERT_NE(program.wait_for(texts::kAskName, offer, 20), std::string::npos);
  program.type("李小明" + space + kEnter);
  const std::size_t recorded = program.wait_for(texts::kRecorded, offer, 20);
  ASSERT_NE(recorded, std::string::npos);
  ASSERT_NE(program.wait_for(texts::kChoose, recorded, 20), std::string::npos);
  program.type("3" + space + kEnter);
  EXPECT_EQ(program.wait_exit(60), 0);
  EXPECT_EQ(read_file(board), "100 " + kShortName + " " + defaults(9));
}

// What Explorer's Properties and Task Manager show, read back through the
// calls they make: the product, its version (the one of CMake's project()) and
// what it is, and an icon in the sizes that docs/icons.sh puts in its file.
TEST_F(Windows, TheProgramCarriesItsVersionInformationAndIcon) {
  Program::Options reader = on_pipes();
  reader.command = {"wine", TOVAMIR_WINDOWS_VERSION_INFO, TOVAMIR_WINDOWS_PROGRAM};
  Program program(reader);
  EXPECT_EQ(program.wait_exit(60), 0);
  const std::string version = TOVAMIR_VERSION;
  EXPECT_EQ(program.output(), "ProductName=Tovamir\r\nProductVersion=" + version + "\r\nFileVersion=" + version +
                                  "\r\nFileDescription=" TOVAMIR_DESCRIPTION "\r\nfixed=" + version +
                                  ".0\r\nicon=16 24 32 48 256\r\n");
}

}  // namespace
