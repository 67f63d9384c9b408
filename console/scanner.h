#pragma once
// Word-level reading of a byte stream in fixed-size blocks. The console and the
// leaderboard file are both read through it, so a word of any length passes
// through a fixed amount of memory.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/text.h"

namespace tovamir {

// The ASCII whitespace of the C locale, which parts words everywhere.
constexpr bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

// What parts words besides ASCII whitespace. The board file keeps to ASCII
// whitespace; what the pupil types is also parted by the ideographic space
// U+3000, which the space bar types in an input method's full-width mode. It
// is matched as a whole character of `encoding`: in GBK its bytes A1 A1 may
// also be the end of one character and the start of the next (啊、 is B0 A1 A1 A2).
struct Blanks {
  bool ideographic_space;
  Encoding encoding;
};
constexpr Blanks kAsciiBlanks{false, Encoding::utf8};
constexpr Blanks typed_blanks(Encoding encoding) { return {true, encoding}; }

class Scanner {
 public:
  // Fills `buffer` with up to `capacity` new bytes; returns 0 at the end of the
  // input or on an error, after which `failed` tells the two apart.
  struct Source {
    virtual std::size_t fill(char* buffer, std::size_t capacity) = 0;
    virtual bool failed() const { return false; }

   protected:
    ~Source() = default;
  };

  // Reads what `source` puts into `block`, `capacity` bytes at a time; words
  // parted by the ideographic space need a block of at least three bytes.
  Scanner(Source& source, char* block, std::size_t capacity)
      : source_(&source), block_(block), capacity_(capacity), bytes_(block) {}
  // Reads `bytes` and nothing else, where they are.
  explicit Scanner(std::string_view bytes) : bytes_(bytes.data()), size_(bytes.size()) {}

  // The next byte without taking it, or -1 at the end of the input.
  int peek() {
    if (at_ == size_ && !more()) return -1;
    return static_cast<unsigned char>(bytes_[at_]);
  }
  // Takes the byte that peek() has just shown.
  void take() { ++at_; }

  // Skips what parts words; false when the input ends first.
  bool skip_space(Blanks blanks = kAsciiBlanks);

  // Takes the word in front (bytes up to the next blank or the end) and hands
  // it to `sink(const char*, std::size_t)` in pieces, never storing it.
  template <class Sink>
  void take_word(Sink&& sink, Blanks blanks = kAsciiBlanks) {
    for (;;) {
      const Piece piece = next_piece(blanks);
      if (piece.size > 0) sink(piece.bytes, piece.size);
      if (piece.last) return;
    }
  }

  // The end of the input has been met (the stream's end-of-file indicator).
  bool ended() const { return ended_; }
  // The input ended with a read error rather than its true end.
  bool failed() const { return source_ != nullptr && source_->failed(); }

 private:
  // Keeps the bytes at hand not yet taken and reads more behind them; false
  // at the end of the input.
  bool more();

  // The bytes of the word in front that are at hand, taken; the last piece
  // ends at a blank or at the end of the input. A character at the end of
  // what is at hand that may be a blank waits for the bytes behind it.
  struct Piece {
    const char* bytes;
    std::size_t size;
    bool last;
  };
  Piece next_piece(Blanks blanks);

  Source* source_ = nullptr;
  char* block_ = nullptr;  // where the source's bytes go; none for fixed bytes
  std::size_t capacity_ = 0;
  const char* bytes_;  // the bytes at hand: the block, or the fixed bytes
  std::size_t size_ = 0;
  std::size_t at_ = 0;
  bool ended_ = false;
};

// A number typed at a prompt: one whole word that is an integer in signed
// 32-bit range, its sign and digits ASCII or full-width (０-９, ＋, －, as a
// Chinese input method types them) in the console's encoding, parted from the
// next word as typed words are. `other` is any other word, taken whole; `end`,
// the input ending before a word.
struct Number {
  enum Kind { integer, other, end } kind;
  std::int32_t value;
  bool is(std::int32_t wanted) const { return kind == integer && value == wanted; }
};
// A word that stands for a number where a choice is shown labelled with it
// (是 for 1), in the console's encoding; the empty word stands for none.
struct Label {
  std::string_view word;
  std::int32_t value;
};
Number take_number_word(Scanner& in, Encoding encoding, Label label = {});

}  // namespace tovamir
