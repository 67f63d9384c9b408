#pragma once
// Word-level reading of a byte stream in fixed-size blocks. The console and the
// leaderboard file are both read through it, so a word of any length passes
// through a fixed amount of memory.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/text.h"

namespace tovamir {

// The ASCII whitespace of the C locale: the only word separators.
constexpr bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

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

  // Reads what `source` puts into `block`, `capacity` bytes at a time.
  Scanner(Source& source, char* block, std::size_t capacity)
      : source_(&source), block_(block), capacity_(capacity), bytes_(block) {}
  // Reads `bytes` and nothing else, where they are.
  explicit Scanner(std::string_view bytes) : bytes_(bytes.data()), size_(bytes.size()) {}

  // The next byte without taking it, or -1 at the end of the input.
  int peek() {
    if (at_ == size_ && !refill()) return -1;
    return static_cast<unsigned char>(bytes_[at_]);
  }
  // Takes the byte that peek() has just shown.
  void take() { ++at_; }

  // Skips whitespace; false when the input ends first.
  bool skip_space();

  // Takes the word in front (bytes up to the next whitespace or the end) and
  // hands it to `sink(const char*, std::size_t)` in pieces, never storing it.
  template <class Sink>
  void take_word(Sink&& sink) {
    while (peek() >= 0) {
      const std::size_t end = word_end();
      sink(bytes_ + at_, end - at_);
      const bool word_ended = end < size_;
      at_ = end;
      if (word_ended) return;
    }
  }

  // The end of the input has been met (the stream's end-of-file indicator).
  bool ended() const { return ended_; }
  // The input ended with a read error rather than its true end.
  bool failed() const { return source_ != nullptr && source_->failed(); }

 private:
  bool refill();
  // Where the word in the bytes at hand from the current byte on ends: at the
  // next whitespace, or at the end of what is at hand.
  std::size_t word_end() const;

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
// Chinese input method types them) in the console's encoding. `other` is any
// other word, taken whole; `end`, the input ending before a word.
struct Number {
  enum Kind { integer, other, end } kind;
  std::int32_t value;
  bool is(std::int32_t wanted) const { return kind == integer && value == wanted; }
};
Number take_number_word(Scanner& in, Encoding encoding);

}  // namespace tovamir
