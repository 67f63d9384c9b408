// Arbitrary bytes as everything a pupil types, through the menu loop with the
// pauses recorded, in a scratch directory. Byte 0 picks the file found at
// start, byte 1 the size of the pieces the input arrives in; a byte 0x01 in
// the input stands for the right answer to the question on the screen, so
// that right answers and recordings are reached.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "board_format.h"
#include "app/menu.h"
#include "leaderboard/leaderboard.h"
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
      texts::kBanner, texts::kChoices,
      texts::kRight, texts::kTryAgain, texts::kLastChance, texts::kAllDone,
      texts::kSmart, texts::kGood, texts::kOk, texts::kPass, texts::kTryHarder, "\n",
      texts::kOffer, texts::kAskName, texts::kRecorded, texts::kNotRecorded,
      texts::kListing, texts::kBack,
  };
  return std::find(std::begin(known), std::end(known), text) != std::end(known);
}

// A question exactly as the quiz writes it, within 0 to 50; its answer in `answer`.
bool is_question(std::string_view text, int& answer) {
  const auto question = testing_support::last_question(text);
  if (!question || text != question->text() + "\n") return false;
  answer = question->answer();
  return question->left <= 50 && question->right <= 50 && answer >= 0 && answer <= 50;
}

bool is_reveal(std::string_view text) {
  const std::string_view head = texts::kRevealed;
  const std::string tail = "\n" + texts::kMovingOn;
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

// The board, in the scratch folder: no environment names another (below).
constexpr char kBoard[] = "ranking.txt";

std::string read_board_file() {
  std::string text;
  if (std::FILE* file = std::fopen(kBoard, "rb")) {
    char block[512];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, got);
    std::fclose(file);
  }
  return text;
}

class FuzzConsole final : public Console {
 public:
  FuzzConsole(std::string_view input, std::size_t piece) : input_(input), piece_(piece) {}

  void write(std::string_view text) override {
    ++effects_;
    if (is_known_text(text)) {
      if (text == texts::kAllDone) graded_ = true;
      return;
    }
    if (is_question(text, answer_) || is_reveal(text) || is_row(text)) return;
    fail("text outside the dialogue", text);
  }
  void clear() override {
    ++effects_;
    // Back at the menu after a quiz: the recording has stored the board.
    if (graded_ && !testing_support::is_ten_entries(read_board_file())) fail("board after a quiz", read_board_file());
    graded_ = false;
  }
  void colour() override { ++effects_; }
  void pause(int milliseconds) override {
    ++effects_;
    if (milliseconds != 1000 && milliseconds != 2000) fail("pause length");
  }
  Encoding encoding() const override { return Encoding::utf8; }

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
        const std::string answer = std::to_string(answer_);
        if (count + answer.size() > limit) break;
        std::memcpy(buffer + count, answer.data(), answer.size());
        count += answer.size();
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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char scratch[] = "/tmp/tovamir-fuzz-XXXXXX";
  if (mkdtemp(scratch) == nullptr || chdir(scratch) != 0 || unsetenv("TOVAMIR_BOARD") != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::remove(kBoard);
  const std::size_t start = data[0] % (std::size(kStartingFiles) + 1);
  if (start < std::size(kStartingFiles)) {
    std::FILE* file = std::fopen(kBoard, "wb");
    std::fwrite(kStartingFiles[start].data(), 1, kStartingFiles[start].size(), file);
    std::fclose(file);
  }
  FuzzConsole console({reinterpret_cast<const char*>(data + 2), size - 2}, 1 + data[1] % 64);
  Board board = default_board();
  if (menu(console, board) != 0) fail("exit status");
  return 0;
}
