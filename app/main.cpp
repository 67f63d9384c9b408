/*
 * Runs the menu as one terminal session.
 */
#include "app/menu.h"
#include "console/console.h"
#include "leaderboard/board.h"

int main() {
  // The lambda must stay captureless to convert to a function pointer.
  return tovamir::run_on_terminal([](tovamir::Console& console) { return tovamir::menu(console, tovamir::rank); });
}
