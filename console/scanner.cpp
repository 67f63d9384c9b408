#include "console/scanner.h"

#include <cstring>

namespace tovamir {

bool Scanner::refill() {
  if (source_ == nullptr || ended_) {
    ended_ = true;
    return false;
  }
  at_ = 0;
  size_ = source_->fill(block_, capacity_);
  if (size_ == 0) ended_ = true;
  return size_ > 0;
}

namespace {

// Whether any of eight bytes is below 0x21, which every whitespace byte is.
bool has_low_byte(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return ((word - 0x2121212121212121u) & ~word & 0x8080808080808080u) != 0;
}

}  // namespace

std::size_t Scanner::word_end() const {
  // Eight bytes at a time, so that a long word is skipped at memory speed.
  const char* at = bytes_ + at_;
  const char* const end = bytes_ + size_;
  for (;;) {
    while (end - at >= 8 && !has_low_byte(at)) at += 8;
    const char* const stop = end - at >= 8 ? at + 8 : end;
    while (at < stop && !is_space(static_cast<unsigned char>(*at))) ++at;
    if (at < stop || at == end) return static_cast<std::size_t>(at - bytes_);
  }
}

bool Scanner::skip_space() {
  for (;;) {
    const int c = peek();
    if (c < 0) return false;
    if (!is_space(c)) return true;
    take();
  }
}

namespace {

// How one encoding writes the full-width digits and signs: a fixed prefix, then
// one byte that tells which. U+FF10..U+FF19, U+FF0B and U+FF0D.
struct FullWidth {
  unsigned char prefix[2];
  std::size_t prefix_size;
  unsigned char zero, plus, minus;
};
constexpr FullWidth kUtf8FullWidth{{0xEF, 0xBC}, 2, 0x90, 0x8B, 0x8D};
constexpr FullWidth kGbkFullWidth{{0xA3, 0x00}, 1, 0xB0, 0xAB, 0xAD};

// A number word judged a byte at a time, since take_word's pieces may split a
// full-width character; a word of any length takes the same room.
class NumberWord {
 public:
  explicit NumberWord(Encoding encoding)
      : form_(encoding == Encoding::utf8 ? kUtf8FullWidth : kGbkFullWidth) {}

  bool still_number() const { return number_; }

  void take(unsigned char c) {
    if (matched_ < form_.prefix_size) {
      if (c == form_.prefix[matched_]) {
        ++matched_;
      } else if (matched_ > 0) {
        number_ = false;  // begun like a full-width digit, but another character
      } else {
        character(c);
      }
      return;
    }
    matched_ = 0;
    if (c >= form_.zero && c <= form_.zero + 9) {
      character('0' + (c - form_.zero));
    } else if (c == form_.plus) {
      character('+');
    } else if (c == form_.minus) {
      character('-');
    } else {
      number_ = false;
    }
  }

  Number result() const {
    // A word that ends inside a character is no number either.
    if (!number_ || matched_ != 0 || !digits_ || (!negative_ && magnitude_ > INT32_MAX))
      return {Number::other, 0};
    return {Number::integer, static_cast<std::int32_t>(negative_ ? -magnitude_ : magnitude_)};
  }

 private:
  // One whole character, as its ASCII equivalent.
  void character(int c) {
    if (first_ && (c == '+' || c == '-')) {
      negative_ = c == '-';
    } else if (is_digit(c)) {
      digits_ = true;
      magnitude_ = magnitude_ * 10 + (c - '0');
      if (magnitude_ > std::int64_t{INT32_MAX} + 1) number_ = false;
    } else {
      number_ = false;
    }
    first_ = false;
  }

  const FullWidth& form_;
  std::size_t matched_ = 0;
  bool first_ = true;
  bool negative_ = false;
  bool digits_ = false;
  bool number_ = true;
  std::int64_t magnitude_ = 0;
};

}  // namespace

Number take_number_word(Scanner& in, Encoding encoding) {
  if (!in.skip_space()) return {Number::end, 0};
  NumberWord word(encoding);
  in.take_word([&](const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count && word.still_number(); ++i)
      word.take(static_cast<unsigned char>(bytes[i]));
  });
  return word.result();
}

}  // namespace tovamir
