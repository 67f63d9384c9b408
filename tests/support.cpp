/*
 * Plays the user's side of a dialogue: when the scripted input runs out, the console hands its
 * recorded screen to a callback, and the pupil works out its next answer from that text. The
 * remaining helpers build boards and print them as text.
 */
#include "support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "question.h"
#include "texts.h"

namespace testing_support {

// The dialogues in this process record into "ranking.txt" in their scratch
// folders, never into a class board that the environment of the tests names.
[[maybe_unused]] const bool kNoBoardNamed = ::unsetenv("TOVAMIR_BOARD") == 0;

std::size_t ScriptedConsole::read_raw(char* buffer, std::size_t capacity) {
  // Asked only once all earlier input is handed out; an empty reply leaves count at 0, which ends
  // the input.
  if (at_ == input_.size() && more) {
    input_ += more(screen);
  }
  const std::size_t count = std::min({capacity, chunk, input_.size() - at_});
  input_.copy(buffer, count, at_);
  at_ += count;
  return count;
}

std::size_t occurrences(std::string_view text, std::string_view what) {
  std::size_t found = 0;
  // Resumes after the whole match, so overlapping matches count once: "aaa" holds one "aa".
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size()))
    ++found;
  return found;
}

std::function<std::string(const std::string&)> pupil(std::vector<std::vector<std::string>> quizzes,
                                                     std::vector<std::string> afters) {
  // Shared, so that copies of the returned function keep one count.
  auto afters_typed = std::make_shared<std::size_t>(0);
  return [quizzes, afters, afters_typed](const std::string& screen) -> std::string {
    const std::size_t finished = occurrences(screen, texts::kAllDone);
    const std::size_t asked = occurrences(screen, " = \n");
    if (asked == finished * 10 || finished >= quizzes.size()) {
      // Between quizzes: what the pupil types after a quiz, once, then the end.
      if (finished == 0 || *afters_typed != finished - 1 || *afters_typed >= afters.size()) return "";
      return afters[(*afters_typed)++];
    }
    // With one quiz finished and 13 questions asked, this is 13 - 1 - 10 = 2, the third question
    // of the second quiz.
    const std::size_t question = asked - 1 - finished * 10;
    const std::size_t attempt = occurrences(screen.substr(screen.rfind(" = \n")), "回答错误");
    const auto shown = last_question(screen);
    if (!shown) return "";
    // A course shorter than the attempts made throws here.
    return typed_for(quizzes[finished][question].at(attempt), shown->answer());
  };
}

std::vector<std::string> all(const std::string& course) { return std::vector<std::string>(10, course); }

tovamir::player entry(int score, const char* name) {
  tovamir::player made{score, {}};
  // Cuts a long name to fit, with its terminating null.
  std::snprintf(made.name, sizeof made.name, "%s", name);
  return made;
}

tovamir::Board numbered_board() {
  tovamir::Board board{};
  for (std::size_t i = 0; i < board.size(); ++i)
    board[i] = entry(static_cast<int>(100 + i), ("old" + std::to_string(i + 1)).c_str());
  return board;
}

std::string board_string(const tovamir::Board& board) {
  std::string text;
  for (const tovamir::player& p : board) text += std::to_string(p.score) + " " + p.name + " ";
  return text;
}

}  // namespace testing_support
