#include "scanner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tovamir::Number;
using tovamir::Scanner;

// Input handed over one byte at a time, so every word crosses a block border.
class Trickle final : public Scanner::Source {
 public:
  explicit Trickle(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t fill(char* buffer, std::size_t) override {
    if (at_ == bytes_.size()) return 0;
    buffer[0] = bytes_[at_++];
    return 1;
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

TEST(NumberWord, TakesOneWholeWordAndJudgesIt) {
  struct Case {
    const char* input;
    Number::Kind kind;
    int value;
    const char* rest;  // the next word left for later
  } const cases[] = {
      {"42 next", Number::integer, 42, "next"},
      {"\n\n  7\tnext", Number::integer, 7, "next"},
      {"+7 next", Number::integer, 7, "next"},
      {"-5 next", Number::integer, -5, "next"},
      {"007 next", Number::integer, 7, "next"},
      {"2147483647 next", Number::integer, 2147483647, "next"},
      {"-2147483648 next", Number::integer, -2147483647 - 1, "next"},
      {"2147483648 next", Number::other, 0, "next"},
      {"99999999999 next", Number::other, 0, "next"},
      {"-99999999999999999999 next", Number::other, 0, "next"},
      {"abc next", Number::other, 0, "next"},
      {"1.5 next", Number::other, 0, "next"},
      {"12abc next", Number::other, 0, "next"},
      {"- next", Number::other, 0, "next"},
      {"+-1 next", Number::other, 0, "next"},
      {"  \n ", Number::end, 0, ""},
      {"", Number::end, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Trickle source(c.input);
    char block[1];
    Scanner in(source, block, sizeof block);
    const Number got = tovamir::take_number_word(in);
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.value, c.value);
    tovamir::Name rest{};
    if (in.skip_space()) tovamir::take_name(in, rest, tovamir::Encoding::utf8);
    EXPECT_STREQ(rest, c.rest);
  }
}

TEST(NumberWord, AHugeWordIsOneEntryThatMatchesNothing) {
  const std::string input = std::string(1 << 20, '9') + " 3";
  Scanner in(input);
  EXPECT_EQ(tovamir::take_number_word(in).kind, Number::other);
  EXPECT_TRUE(tovamir::take_number_word(in).is(3));
}

TEST(NameWord, KeepsWholeCharactersWithinFifteenBytesAndDropsTheRest) {
  struct Case {
    std::string input;
    const char* name;
  } const cases[] = {
      {"Lily next", "Lily"},
      {"ABCDEFGHIJKLMNO next", "ABCDEFGHIJKLMNO"},
      {"ABCDEFGHIJKLMNOPQRS next", "ABCDEFGHIJKLMNO"},
      {"李小明李小明 next", "李小明李小"},
      {"a李小明李小明 next", "a李小明李"},
      {std::string("a\0b next", 8), "a?b"},
      {std::string(100000, 'z') + " next", "zzzzzzzzzzzzzzz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 40));
    Trickle source(c.input);
    char block[2];
    Scanner in(source, block, sizeof block);
    tovamir::Name name{};
    ASSERT_TRUE(in.skip_space());
    tovamir::take_name(in, name, tovamir::Encoding::utf8);
    EXPECT_STREQ(name, c.name);
    ASSERT_TRUE(in.skip_space());
    tovamir::take_name(in, name, tovamir::Encoding::utf8);
    EXPECT_STREQ(name, "next");
  }
}

}  // namespace
