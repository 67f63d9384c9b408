#include "app/menu.h"

#include "leaderboard/display.h"
#include "quiz/quiz.h"

namespace tovamir {
namespace {

// What the menu shows on every pass: the banner, then the choices and the
// prompt, which ends without a line break.
constexpr char kBanner[] = "\t\t\t\t****Tovamir****\t\t\t\t\n";
constexpr char kChoices[] = "\t\t\t\t1.开始测验\n\t\t\t\t2.排行榜\n\t\t\t\t3.退出\n\t\t\t\t请选择：";

// Runs the part a choice names; any other number draws the menu again.
Flow dispatch(Console& console, Board& board, const Number& choice) {
  if (choice.is(1)) return test(console, board);
  if (choice.is(2)) return ranking(console, board);
  return Flow::go_on;
}

}  // namespace

int menu(Console& console, Board& board) {
  for (;;) {
    console.clear();
    console.colour();
    console.write(kBanner);
    console.write(kChoices);
    const Number choice = console.read_number();
    if (choice.kind == Number::end || choice.is(3)) return 0;
    if (dispatch(console, board, choice) == Flow::input_ended) return 0;
  }
}

}  // namespace tovamir
