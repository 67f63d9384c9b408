// Arbitrary bytes as everything a pupil types, through the menu loop with the
// pauses recorded. Byte 0 picks the board found at start, byte 1 the size of
// the pieces the input arrives in; a byte 0x01 in the input stands for the
// right answer to the question on the screen, so that right answers and
// recordings are reached.
//
// The board lives in memory: this file defines the store (store.h), so the
// linker leaves the platform's out and an input costs no system call, while
// the entries are read, updated and written by the same code as the file's.
// The file itself, with its links, locks and syncs, is the fault tests' to check.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "app/menu.h"
#include "board_format.h"
#include "leaderboard/board_file.h"
#include "leaderboard/environment.h"
#include "leaderboard/store.h"
#include "question.h"
#include "texts.h"

namespace {

using namespace tovamir;

[[noreturn]] void fail(const char* what, std::string_view text = {}) {
  std::fprintf(stderr, "invariant broken: %s: [%.*s]\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

namespace texts = testing_support::texts;

// Every text the dialogue writes whole, besides questions, reveals and rows.
// Made on first use: the texts it views are globals of other headers, made in
// an order that no global here may rely on.
bool is_known_text(std::string_view text) {
  static const std::string_view known[] = {
      texts::kBanner, texts::kChoices, texts::kRight,    texts::kTryAgain,    texts::kLastChance, texts::kAllDone,
      texts::kSmart,  texts::kGood,    texts::kOk,       texts::kPass,        texts::kTryHarder,  "\n",
      texts::kOffer,  texts::kAskName, texts::kRecorded, texts::kNotRecorded, texts::kListing,    texts::kBack,
  };
  return std::find(std::begin(known), std::end(known), text) != std::end(known);
}

// `question` as the quiz writes it, made without the heap: this runs for
// every question of every input.
bool is_written_as(std::string_view text, const testing_support::ShownQuestion& question) {
  char made[40];
  char* at = std::to_chars(made, std::end(made), question.left).ptr;
  at = std::copy_n(" ? ", 3, at);
  at[-2] = question.op;
  at = std::to_chars(at, std::end(made), question.right).ptr;
  at = std::copy_n(" = \n", 4, at);
  return text == std::string_view(made, static_cast<std::size_t>(at - made));
}

// A question exactly as the quiz writes it, within 0 to 50; its answer in `answer`.
bool is_question(std::string_view text, int& answer) {
  if (!text.ends_with(" = \n")) return false;
  const auto question = testing_support::last_question(text);
  if (!question || !is_written_as(text, *question)) return false;
  answer = question->answer();
  return question->left <= 50 && question->right <= 50 && answer >= 0 && answer <= 50;
}

bool is_reveal(std::string_view text) {
  const std::string_view head = texts::kAnswerWas;
  static const std::string tail = "\n" + texts::kMovingOn;
  if (!text.starts_with(head) || !text.ends_with(tail)) return false;
  const std::string_view number = text.substr(head.size(), text.size() - head.size() - tail.size());
  return !number.empty() && number.size() <= 2 && number.find_first_not_of("0123456789") == std::string_view::npos;
}

// A listing row: its place, then nothing that could drive the terminal.
bool is_row(std::string_view text) {
  if (text.size() < 5 || text.back() != '\n') return false;
  const std::string_view place = text.substr(0, 3);
  if (place != "10 " && !(place[0] >= '1' && place[0] <= '9' && place.substr(1) == "  ")) return false;
  return testing_support::shows_no_controls(text.substr(0, text.size() - 1), Encoding::utf8);
}

// What the board file holds. A missing board is made empty when it is read,
// so in memory it is the empty one.
std::string stored;

// Hands out the stored bytes a block at a time, as the file is read.
class StoredSource final : public Scanner::Source {
 public:
  explicit StoredSource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t fill(char* buffer, std::size_t capacity) override {
    const std::size_t count = std::min(capacity, bytes_.size());
    std::memcpy(buffer, bytes_.data(), count);
    bytes_.remove_prefix(count);
    return count;
  }

 private:
  std::string_view bytes_;
};

StoredEntries read_stored() {
  static char block[1 << 16];
  StoredSource source(stored);
  Scanner in(source, block, sizeof block);
  return read_entries(in, kBoardEncoding);
}

class FuzzConsole final : public Console {
 public:
  FuzzConsole(std::string_view input, std::size_t piece) : input_(input), piece_(piece) {}

  void write(std::string_view text) override {
    ++effects_;
    // Questions and rows start with a digit, and no other text does.
    if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
      if (is_question(text, answer_) || is_row(text)) return;
    } else if (is_known_text(text)) {
      if (text == texts::kAllDone) graded_ = true;
      return;
    } else if (is_reveal(text)) {
      return;
    }
    fail("text outside the dialogue", text);
  }
  void clear() override {
    ++effects_;
    // Back at the menu after a quiz: the recording has stored the board.
    if (graded_ && !testing_support::is_ten_entries(stored)) fail("board after a quiz", stored);
    graded_ = false;
  }
  void colour() override { ++effects_; }
  void pause(int milliseconds) override {
    ++effects_;
    if (milliseconds != 1000 && milliseconds != 2000) fail("pause length");
  }
  Encoding encoding() const override { return tovamir::kConsoleEncoding; }

  // Every effect follows some input taken; more than that means a loop.
  void check_bounded() const {
    if (effects_ > 64 * (input_.size() + consumed_ + 16)) fail("too many effects for the input");
  }

 private:
  std::size_t read_raw(char* buffer, std::size_t capacity) override {
    check_bounded();
    std::size_t count = 0;
    const std::size_t limit = std::min(capacity, piece_);
    while (count < limit && !input_.empty()) {
      if (input_[0] == '\x01') {
        char answer[12];
        const char* end = std::to_chars(answer, std::end(answer), answer_).ptr;
        const auto length = static_cast<std::size_t>(end - answer);
        if (count + length > limit) break;
        std::memcpy(buffer + count, answer, length);
        count += length;
      } else {
        buffer[count++] = input_[0];
      }
      input_.remove_prefix(1);
      ++consumed_;
    }
    return count;
  }

  std::string_view input_;
  std::size_t piece_;
  std::size_t consumed_ = 0;
  std::size_t effects_ = 0;
  int answer_ = 0;
  bool graded_ = false;
};

constexpr std::string_view kStartingFiles[] = {
    "",
    "86 Lily 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx ",
    "95 李小明\r\n90 Bob\r\n85 Cat\r\n80 Dan\r\n75 Eve\r\n",
    "100 a 100 b 100 c 100 d 100 e 100 f 100 g 100 h 100 i 100 j ",
    "-5 low - 7 x\x1b[2J 99999999999 z",
};

}  // namespace

// The store over the board in memory: an update reads the entries again
// before it writes, as the file's store does under its lock.
namespace tovamir {

// No variable names a board in memory.
const char* path_from_environment(const char*) { return nullptr; }

Loaded load_board(const char*) { return {true, read_stored()}; }

bool update_board(const char*, BoardUpdate& update) {
  stored.assign(update.text(read_stored()).view());
  return true;
}

}  // namespace tovamir

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t start = data[0] % (std::size(kStartingFiles) + 1);  // the last: no board
  stored.assign(start < std::size(kStartingFiles) ? kStartingFiles[start] : std::string_view{});
  FuzzConsole console({reinterpret_cast<const char*>(data + 2), size - 2}, 1 + data[1] % 64);
  Board board = default_board();
  if (menu(console, board) != 0) fail("exit status");
  return 0;
}
