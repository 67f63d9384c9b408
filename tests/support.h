#pragma once
// Test doubles: a console that plays a script and records the screen, a quiz
// pupil that answers from the printed questions, and boards to start from;
// with them the scratch folder and the file helpers (files.h).

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "files.h"
#include "leaderboard/board.h"
#include "leaderboard/name.h"
#include "waits.h"

namespace testing_support {

// The mark a pause of `pause` leaves on a scripted console's screen.
inline std::string paused(std::chrono::milliseconds pause) {
  return "<pause " + std::to_string(pause.count()) + ">";
}

// Records text as written and the effects as marks: <clear>, <colour>, <pause N>.
class ScriptedConsole final : public tovamir::Console {
 public:
  explicit ScriptedConsole(std::string input = "", tovamir::Encoding encoding = tovamir::Encoding::utf8)
      : input_(std::move(input)), encoding_(encoding) {}

  // Asked for more input when the script runs out; "" ends the input.
  std::function<std::string(const std::string& screen)> more;
  std::string screen;
  std::vector<int> pauses;
  // Hands the input out a few bytes at a time, so words cross block borders.
  std::size_t chunk = 3;

  void write(std::string_view text) override { screen += text; }
  void clear() override { screen += "<clear>"; }
  void colour() override { screen += "<colour>"; }
  void pause(int milliseconds) override {
    screen += "<pause " + std::to_string(milliseconds) + ">";
    pauses.push_back(milliseconds);
  }
  tovamir::Encoding encoding() const override { return encoding_; }

  // The next word of the input, read as a name is (cut to 15 bytes), or
  // "<end>": what a dialogue left for later reads.
  std::string next_word() {
    tovamir::Name word{};
    return tovamir::read_name(*this, word) == tovamir::Flow::go_on ? std::string(word) : std::string("<end>");
  }

 private:
  std::size_t read_raw(char* buffer, std::size_t capacity) override;

  std::string input_;
  std::size_t at_ = 0;
  tovamir::Encoding encoding_;
};

// How often `what` stands in `text`.
std::size_t occurrences(std::string_view text, std::string_view what);

// A pupil who answers ten questions by a plan, one course per question
// (question.h: "r", "wr", "www", ...), an attempt at a time. After the grade
// it types `after`, then nothing more. Several quizzes run one after the other.
std::function<std::string(const std::string&)> pupil(std::vector<std::vector<std::string>> quizzes,
                                                     std::vector<std::string> afters);

// A plan of ten questions that all take the same course.
std::vector<std::string> all(const std::string& course);

// A board with ten distinct entries, so what a reading keeps is visible.
tovamir::Board numbered_board();
tovamir::player entry(int score, const char* name);
std::string board_string(const tovamir::Board& board);

}  // namespace testing_support
