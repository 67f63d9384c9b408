#include "console/scanner.h"

#include <cstring>

namespace tovamir {

bool Scanner::more() {
  if (source_ == nullptr || ended_) {
    ended_ = true;
    return false;
  }
  // What waits for the bytes behind it is at most the first two bytes of a
  // blank. Copied by hand: a C library call more costs a lookup at start.
  const std::size_t kept = size_ - at_;
  if (kept > 2 || kept >= capacity_) return false;
  if (kept >= 1) block_[0] = bytes_[at_];
  if (kept == 2) block_[1] = bytes_[at_ + 1];
  at_ = 0;
  const std::size_t got = source_->fill(block_ + kept, capacity_ - kept);
  size_ = kept + got;
  if (got == 0) ended_ = true;
  return got > 0;
}

namespace {

// The ideographic space U+3000 as each console's encoding writes it.
constexpr std::string_view kUtf8Space = "\xE3\x80\x80";
constexpr std::string_view kGbkSpace = "\xA1\xA1";
std::string_view ideographic_space(Encoding encoding) {
  return encoding == Encoding::utf8 ? kUtf8Space : kGbkSpace;
}

// Whether `bytes` begin with `front`, compared a byte at a time: the few
// bytes of a blank or a label are not worth the C library's memcmp, whose
// lookup at start costs more than all the comparisons.
bool starts_with(std::string_view bytes, std::string_view front) {
  if (bytes.size() < front.size()) return false;
  for (std::size_t i = 0; i < front.size(); ++i)
    if (bytes[i] != front[i]) return false;
  return true;
}

std::uint64_t eight_bytes(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}
constexpr std::uint64_t kEach = 0x0101010101010101u;
constexpr std::uint64_t kHigh = 0x8080808080808080u;
// Whether any of eight bytes is below 0x21, which every whitespace byte is.
bool has_low_byte(std::uint64_t word) { return ((word - 0x21 * kEach) & ~word & kHigh) != 0; }
bool has_byte(std::uint64_t word, unsigned char byte) {
  const std::uint64_t differences = word ^ (byte * kEach);
  return ((differences - kEach) & ~differences & kHigh) != 0;
}

// Where a word ends in the bytes from `at` to `end`, eight bytes at a time
// where none of them can part words, so that a long word is skipped at memory
// speed. Each form finds what parts words under its rules.
struct Stop {
  const char* at;
  bool found;
};

Stop ascii_word_end(const char* at, const char* const end) {
  for (;;) {
    while (end - at >= 8 && !has_low_byte(eight_bytes(at))) at += 8;
    const char* const stop = end - at >= 8 ? at + 8 : end;
    while (at < stop && !is_space(static_cast<unsigned char>(*at))) ++at;
    if (at < stop || at == end) return {at, at < end};
  }
}

// In UTF-8 the ideographic space starts with E3, a byte that only ever
// starts a character: the bytes are looked at one by one. In GBK its bytes
// A1 A1 may also end one character and start the next: the word is walked a
// character at a time.
Stop typed_word_end(const char* at, const char* const end, Encoding encoding) {
  const std::string_view blank = ideographic_space(encoding);
  const bool by_characters = encoding == Encoding::gbk;
  // Eight bytes of which none can part words or start a character that might.
  const auto plain = [by_characters](std::uint64_t eight) {
    return !has_low_byte(eight) && (by_characters ? (eight & kHigh) == 0 : !has_byte(eight, 0xE3));
  };
  for (;;) {
    while (end - at >= 8 && plain(eight_bytes(at))) at += 8;
    for (const char* const stop = end - at >= 8 ? at + 8 : end; at < stop;) {
      const auto c = static_cast<unsigned char>(*at);
      if (is_space(c)) return {at, true};
      const auto left = static_cast<std::size_t>(end - at);
      // Its next bytes are still to come: in UTF-8 only where those at hand
      // begin the blank, so that a line break after them parts the word now.
      const bool may_start = by_characters ? c >= 0x80 : starts_with(blank, {at, left});
      if (may_start && left < blank.size()) return {at, false};
      if (starts_with({at, left}, blank)) return {at, true};
      at += by_characters ? first_character({at, left}, encoding).size : 1;
    }
    if (at >= end) return {end, false};
  }
}

}  // namespace

Scanner::Piece Scanner::next_piece(Blanks blanks) {
  for (;;) {
    if (at_ < size_) {
      const char* const from = bytes_ + at_;
      const char* const end = bytes_ + size_;
      const Stop stop =
          blanks.ideographic_space ? typed_word_end(from, end, blanks.encoding) : ascii_word_end(from, end);
      if (stop.at > from || stop.found) {
        at_ = static_cast<std::size_t>(stop.at - bytes_);
        return {from, static_cast<std::size_t>(stop.at - from), stop.found};
      }
    }
    // Nothing at hand, or a character that waits for its next bytes; at the
    // end of the input what is left ends the word.
    if (!more()) {
      const Piece rest{bytes_ + at_, size_ - at_, true};
      at_ = size_;
      return rest;
    }
  }
}

bool Scanner::skip_space(Blanks blanks) {
  const std::string_view blank =
      blanks.ideographic_space ? ideographic_space(blanks.encoding) : std::string_view();
  for (;;) {
    const int c = peek();
    if (c < 0) return false;
    if (is_space(c)) {
      take();
      continue;
    }
    // A word starts here unless the blank does; an input that ends within it
    // leaves its first bytes a word.
    if (blank.empty() || c != static_cast<unsigned char>(blank[0])) return true;
    while (size_ - at_ < blank.size())
      if (!more()) return true;
    if (!starts_with({bytes_ + at_, size_ - at_}, blank)) return true;
    at_ += blank.size();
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
  explicit NumberWord(Encoding encoding) : form_(encoding == Encoding::utf8 ? kUtf8FullWidth : kGbkFullWidth) {}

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
    if (!number_ || matched_ != 0 || !digits_ || (!negative_ && magnitude_ > INT32_MAX)) return {Number::other, 0};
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

// Whether a word that passes by in pieces is `word`, byte for byte.
class SameWord {
 public:
  explicit SameWord(std::string_view word) : word_(word) {}

  void take(std::string_view piece) {
    if (!same_) return;
    // Never past the word's end: seen_ grows only by what matched.
    same_ = starts_with({word_.data() + seen_, word_.size() - seen_}, piece);
    seen_ += piece.size();
  }
  bool whole() const { return same_ && !word_.empty() && seen_ == word_.size(); }

 private:
  std::string_view word_;
  std::size_t seen_ = 0;
  bool same_ = true;
};

}  // namespace

Number take_number_word(Scanner& in, Encoding encoding, Label label) {
  const Blanks typed = typed_blanks(encoding);
  if (!in.skip_space(typed)) return {Number::end, 0};
  NumberWord word(encoding);
  SameWord labelled(label.word);
  in.take_word(
      [&](const char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count && word.still_number(); ++i)
          word.take(static_cast<unsigned char>(bytes[i]));
        labelled.take({bytes, count});
      },
      typed);
  if (labelled.whole()) return {Number::integer, label.value};
  return word.result();
}

}  // namespace tovamir
