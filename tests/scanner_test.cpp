#include "console/scanner.h"
#include "leaderboard/name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tovamir::Encoding;
using tovamir::Number;
using tovamir::Scanner;

// Input handed over `piece` bytes at a time (one by default), so that words
// cross block borders.
class Trickle final : public Scanner::Source {
 public:
  explicit Trickle(std::string bytes, std::size_t piece = 1)
      : bytes_(std::move(bytes)), piece_(piece) {}
  std::size_t fill(char* buffer, std::size_t capacity) override {
    std::size_t count = 0;
    while (count < piece_ && count < capacity && at_ < bytes_.size()) buffer[count++] = bytes_[at_++];
    return count;
  }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

// Reads one number word from `input` in blocks of `block` bytes, and the word
// after it, which the number must have left.
struct Judged {
  Number number;
  std::string rest;
};
Judged judge(const std::string& input, Encoding encoding, std::size_t block) {
  Trickle source(input, block);
  char buffer[8];
  Scanner in(source, buffer, block);
  const Number number = tovamir::take_number_word(in, encoding);
  tovamir::Name rest{};
  if (in.skip_space()) tovamir::take_name(in, rest, Encoding::utf8);
  return {number, rest};
}

struct NumberCase {
  std::string input;
  Number::Kind kind;
  int value;
  const char* rest;  // the next word left for later
};

// Each case in blocks of 1 to 4 bytes and in one block, so that every word,
// and every character of it, is also split at each of its bytes.
void expect_numbers(const std::vector<NumberCase>& cases, Encoding encoding) {
  for (const NumberCase& c : cases) {
    for (const std::size_t block : {1, 2, 3, 4, 8}) {
      SCOPED_TRACE(testing::Message() << testing::PrintToString(c.input) << " in blocks of " << block);
      const Judged got = judge(c.input, encoding, block);
      EXPECT_EQ(got.number.kind, c.kind);
      EXPECT_EQ(got.number.value, c.value);
      EXPECT_EQ(got.rest, c.rest);
    }
  }
}

TEST(NumberWord, TakesOneWholeWordAndJudgesIt) {
  const std::vector<NumberCase> cases = {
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
  // ASCII reads the same on either console.
  for (const Encoding encoding : {Encoding::utf8, Encoding::gbk}) {
    SCOPED_TRACE(encoding == Encoding::utf8 ? "utf-8" : "gbk");
    expect_numbers(cases, encoding);
  }
}

// What a Chinese input method types in full-width mode: ０-９ U+FF10..U+FF19,
// ＋ U+FF0B, － U+FF0D; in UTF-8 EF BC 90..99, 8B, 8D.
TEST(NumberWord, TakesFullWidthDigitsAndSignsOnUtf8) {
  expect_numbers(
      {
          {"３９ next", Number::integer, 39, "next"},
          {"０ next", Number::integer, 0, "next"},
          {"９ next", Number::integer, 9, "next"},
          {"０１２３４５６７８９ next", Number::integer, 123456789, "next"},
          {"３9 next", Number::integer, 39, "next"},
          {"3９ next", Number::integer, 39, "next"},
          {"1２3 next", Number::integer, 123, "next"},
          {"＋７ next", Number::integer, 7, "next"},
          {"－５ next", Number::integer, -5, "next"},
          {"+５ next", Number::integer, 5, "next"},
          {"－5 next", Number::integer, -5, "next"},
          {"\n３９", Number::integer, 39, ""},  // the input ends within the word's block
          {"２１４７４８３６４７ next", Number::integer, 2147483647, "next"},
          {"－２１４７４８３６４８ next", Number::integer, -2147483647 - 1, "next"},
          {"２１４７４８３６４８ next", Number::other, 0, "next"},
          {"-2147483６49 next", Number::other, 0, "next"},
          {"９９９９９９９９９９９ next", Number::other, 0, "next"},
          {"＋ next", Number::other, 0, "next"},
          {"－ next", Number::other, 0, "next"},
          {"＋－１ next", Number::other, 0, "next"},
          {"+－１ next", Number::other, 0, "next"},
          {"１－ next", Number::other, 0, "next"},
          {"１＋２ next", Number::other, 0, "next"},
          // A lead byte or prefix with nothing behind it, at a space or at the end.
          {"\xef next", Number::other, 0, "next"},
          {"\xef\xbc next", Number::other, 0, "next"},
          {"3\xef\xbc next", Number::other, 0, "next"},
          {"3\xef\xbc", Number::other, 0, ""},
          // Stray continuation bytes, alone and after a digit.
          {"\x93 next", Number::other, 0, "next"},
          {"3\x90 next", Number::other, 0, "next"},
          {"\xbc\x93 next", Number::other, 0, "next"},
          {"\xef\x93 next", Number::other, 0, "next"},
          // Next to the digits and signs, but not them: ／ U+FF0F, ： U+FF1A, ， U+FF0C, Ａ U+FF21.
          {"\xef\xbc\x8f next", Number::other, 0, "next"},
          {"\xef\xbc\x9a next", Number::other, 0, "next"},
          {"３\xef\xbc\x8c next", Number::other, 0, "next"},
          {"\xef\xbc\xa1 next", Number::other, 0, "next"},
          // Another prefix before the same trail byte: U+FD13, U+FF53 ｓ.
          {"\xef\xb4\x93 next", Number::other, 0, "next"},
          {"\xef\xbd\x93 next", Number::other, 0, "next"},
          // The GBK full-width digit is no digit on UTF-8.
          {"\xa3\xb3 next", Number::other, 0, "next"},
          // The ideographic space U+3000 separates nothing.
          {"３\xe3\x80\x80 next", Number::other, 0, "next"},
      },
      Encoding::utf8);
}

// The same characters in GBK (code page 936): A3 B0..B9, A3 AB, A3 AD.
TEST(NumberWord, TakesFullWidthDigitsAndSignsOnGbk) {
  expect_numbers(
      {
          {"\xa3\xb3\xa3\xb9 next", Number::integer, 39, "next"},
          {"\xa3\xb0 next", Number::integer, 0, "next"},
          {"\xa3\xb9 next", Number::integer, 9, "next"},
          {"\xa3\xb3" "9 next", Number::integer, 39, "next"},
          {"3\xa3\xb9 next", Number::integer, 39, "next"},
          {"\xa3\xab\xa3\xb7 next", Number::integer, 7, "next"},
          {"\xa3\xad\xa3\xb5 next", Number::integer, -5, "next"},
          {"+\xa3\xb5 next", Number::integer, 5, "next"},
          {"\xa3\xad" "5 next", Number::integer, -5, "next"},
          {"\n\xa3\xb3\xa3\xb9", Number::integer, 39, ""},
          {"\xa3\xb2\xa3\xb1\xa3\xb4\xa3\xb7\xa3\xb4\xa3\xb8\xa3\xb3\xa3\xb6\xa3\xb4\xa3\xb7 next",
           Number::integer, 2147483647, "next"},
          {"\xa3\xad\xa3\xb2\xa3\xb1\xa3\xb4\xa3\xb7\xa3\xb4\xa3\xb8\xa3\xb3\xa3\xb6\xa3\xb4\xa3\xb8 next",
           Number::integer, -2147483647 - 1, "next"},
          {"\xa3\xb2\xa3\xb1\xa3\xb4\xa3\xb7\xa3\xb4\xa3\xb8\xa3\xb3\xa3\xb6\xa3\xb4\xa3\xb8 next",
           Number::other, 0, "next"},
          {"-214748364\xa3\xb9 next", Number::other, 0, "next"},
          {"\xa3\xab next", Number::other, 0, "next"},
          {"\xa3\xad next", Number::other, 0, "next"},
          {"\xa3\xab\xa3\xad\xa3\xb1 next", Number::other, 0, "next"},
          {"\xa3\xb1\xa3\xad next", Number::other, 0, "next"},
          // A lone lead byte, at a space or at the end.
          {"\xa3 next", Number::other, 0, "next"},
          {"3\xa3 next", Number::other, 0, "next"},
          {"3\xa3", Number::other, 0, ""},
          // Pairs that are no digit: ／ A3 AF, ： A3 BA, Ａ A3 C1, ＃ A3 A3, 李 C0 EE,
          // and a digit's trail byte after another lead.
          {"\xa3\xaf next", Number::other, 0, "next"},
          {"\xa3\xba next", Number::other, 0, "next"},
          {"\xa3\xb3\xa3\xc1 next", Number::other, 0, "next"},
          {"\xa3\xa3\xb3 next", Number::other, 0, "next"},
          {"\xc0\xee next", Number::other, 0, "next"},
          {"\xa2\xb3 next", Number::other, 0, "next"},
          // A stray trail byte, alone and after a digit.
          {"\xb3 next", Number::other, 0, "next"},
          {"3\xb3 next", Number::other, 0, "next"},
          // The UTF-8 full-width digit is no digit on GBK.
          {"\xef\xbc\x93 next", Number::other, 0, "next"},
      },
      Encoding::gbk);
}

TEST(NumberWord, AHugeWordIsOneEntryThatMatchesNothing) {
  const std::string input = std::string(1 << 20, '9') + " 3";
  Scanner in(input);
  EXPECT_EQ(tovamir::take_number_word(in, Encoding::utf8).kind, Number::other);
  EXPECT_TRUE(tovamir::take_number_word(in, Encoding::utf8).is(3));
}

TEST(NumberWord, AHugeFullWidthWordIsOneEntryThatMatchesNothing) {
  std::string input;
  for (int i = 0; i < 1 << 18; ++i) input += "９";
  input += " ３";
  char buffer[7];  // a block size that splits the characters at every byte
  Trickle source(input, sizeof buffer);
  Scanner in(source, buffer, sizeof buffer);
  EXPECT_EQ(tovamir::take_number_word(in, Encoding::utf8).kind, Number::other);
  EXPECT_TRUE(tovamir::take_number_word(in, Encoding::utf8).is(3));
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
