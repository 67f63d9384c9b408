// Prints the answer to the last question on the screen read from standard
// input, for scripts that drive the real program in a terminal
// (docs/screenshots.sh); exits 1 when the screen shows no question.

#include <cstdio>
#include <string>

#include "question.h"

int main() {
  std::string screen;
  char block[4096];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, stdin)) > 0;) screen.append(block, got);
  const auto question = testing_support::last_question(screen);
  if (!question) return 1;
  std::printf("%d\n", question->answer());
  return 0;
}
