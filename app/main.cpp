#include "console.h"
#include "leaderboard.h"
#include "menu.h"

int main() {
  return tovamir::run_on_terminal(
      [](tovamir::Console& console) { return tovamir::menu(console, tovamir::rank); });
}
