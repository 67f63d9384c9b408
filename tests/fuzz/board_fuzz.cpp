// Arbitrary bytes as "ranking.txt", read into a table that is not the default.
// The first byte picks the encoding and the size of the blocks it is read in.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "board_format.h"
#include "leaderboard/board_file.h"
#include "leaderboard/display.h"

namespace {

using namespace tovamir;

// Gives out the bytes at most `size` at a time, so that the scanner has to refill in the middle of
// numbers, names and multibyte characters.
class Blocks final : public Scanner::Source {
 public:
  Blocks(std::string_view bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  std::size_t fill(char* buffer, std::size_t capacity) override {
    // The smallest of the room offered, the block size and what is left; zero once the bytes are
    // used up.
    const std::size_t count = std::min({capacity, size_, bytes_.size()});
    std::memcpy(buffer, bytes_.data(), count);
    bytes_.remove_prefix(count);
    return count;
  }

 private:
  std::string_view bytes_;
  std::size_t size_;
};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// Scores and names differ from place to place (place 4 holds 1003 and "start3"), so an entry that
// the input did not replace can be told from its neighbours.
Board starting_board() {
  Board board{};
  for (std::size_t i = 0; i < board.size(); ++i) {
    board[i].score = 1000 + static_cast<int>(i);
    std::snprintf(board[i].name, sizeof board[i].name, "start%zu", i);
  }
  return board;
}

// strcmp stops at the NUL, so bytes left over behind a name do not count as a difference.
bool same(const Board& a, const Board& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].score != b[i].score || std::strcmp(a[i].name, b[i].name) != 0) return false;
  return true;
}

void check_names(const Board& board) {
  for (const player& entry : board) {
    // This comes before the loop below, which runs until it meets the NUL.
    if (std::memchr(entry.name, '\0', sizeof entry.name) == nullptr) fail("name without NUL");
    if (entry.name[0] == '\0') fail("empty name");
    for (const char* c = entry.name; *c != '\0'; ++c)
      if (is_space(static_cast<unsigned char>(*c))) fail("whitespace in a name");
  }
}

void check_rows(const Board& board, Encoding encoding) {
  for (std::size_t i = 0; i < board.size(); ++i) {
    const RowText text = row_text(i + 1, board[i], encoding);
    const std::string_view row = text.view();
    if (row.empty() || row.back() != '\n') fail("row without its line feed");
    // The line feed that ends the row is a control itself, so it is cut off before the check.
    if (!testing_support::shows_no_controls(row.substr(0, row.size() - 1), encoding)) fail("control in a row");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Encoding encoding = (data[0] & 1) != 0 ? Encoding::gbk : Encoding::utf8;
  // Bit 0 is spent on the encoding, and the four bits above it give 1 to 16, which `buffer` below
  // can hold. Byte 0x07 means gbk and (7 >> 1) % 16 + 1 = 4 bytes a block.
  const std::size_t block = 1 + (data[0] >> 1) % 16;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const Board whole = as_read(starting_board(), read_entries(bytes, encoding));

  // Block borders change nothing.
  Blocks source(bytes, block);
  char buffer[16];
  Scanner in(source, buffer, block);
  const Board blocked = as_read(starting_board(), read_entries(in, encoding));
  if (!same(whole, blocked)) fail("block borders changed the reading");

  check_names(whole);
  check_rows(whole, encoding);

  // What is written reads back the same.
  const BoardText text = board_text(whole);
  // Read over another table than `whole` was: an entry missing from the text would show up as a
  // default one instead of being filled in from the starting board.
  const Board back = as_read(default_board(), read_entries(text.view(), encoding));
  if (!same(back, whole)) fail("written board reads back differently");
  return 0;
}
