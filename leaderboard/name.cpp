#include "leaderboard/name.h"

#include <cstring>

namespace tovamir {
namespace {

// The front of a word as it passes by in pieces: enough of it to tell whether
// the character that crosses byte 15 is whole, whatever the word's length.
class WordHead {
 public:
  void operator()(const char* bytes, std::size_t count) {
    const std::size_t room = sizeof bytes_ - size_;
    const std::size_t kept = count < room ? count : room;
    std::memcpy(bytes_ + size_, bytes, kept);
    size_ += kept;
  }

  void keep_in(Name& name, Encoding encoding) {
    for (std::size_t i = 0; i < size_; ++i)
      if (bytes_[i] == '\0') bytes_[i] = '?';
    const std::size_t kept =
        size_ <= kNameBytes ? size_ : whole_chars_within({bytes_, size_}, kNameBytes, encoding);
    std::memcpy(name, bytes_, kept);
    name[kept] = '\0';
  }

 private:
  char bytes_[kNameBytes + 4];  // 4: the longest character
  std::size_t size_ = 0;
};

}  // namespace

void take_name(Scanner& in, Name& name, Encoding encoding) {
  WordHead head;
  in.take_word(head);
  head.keep_in(name, encoding);
}

Flow read_name(Console& console, Name& name) {
  WordHead head;
  const Flow flow = console.read_word(head);
  if (flow == Flow::go_on) head.keep_in(name, console.encoding());
  return flow;
}

ShownName shown_name(std::string_view name, Encoding encoding) {
  ShownName shown{};
  std::size_t width = 0;
  for (std::size_t at = 0; at < name.size() && shown.size < kNameBytes;) {
    const Character c = first_character(name.substr(at), encoding);
    if (c.control) {
      shown.bytes[shown.size++] = '?';
      ++width;
    } else {
      for (std::size_t i = 0; i < c.size && shown.size < kNameBytes; ++i) shown.bytes[shown.size++] = name[at + i];
      width += c.columns;
    }
    at += c.size;
  }
  while (width < kNameBytes) {
    shown.bytes[shown.size++] = ' ';
    ++width;
  }
  return shown;
}

}  // namespace tovamir
