#pragma once
// The console: every effect on the pupil's terminal goes through here, so a
// test can script a whole dialogue and record what it shows. The platform layer
// (one file per platform) supplies the real terminal.

#include <cstddef>
#include <string_view>

#include "console/scanner.h"
#include "console/text.h"

#if defined(__GNUC__)
#define TOVAMIR_PRINTF(string_index, first_to_check) __attribute__((format(printf, string_index, first_to_check)))
#else
#define TOVAMIR_PRINTF(string_index, first_to_check)
#endif

namespace tovamir {

// The encoding of this platform's console, which its platform file names:
// UTF-8 on POSIX, GBK on Windows. The board keeps names in it, as typed.
extern const Encoding kConsoleEncoding;

// How a dialogue ended: it may go on, or the console's input has ended and the
// program finishes at once.
// (clang-format 14 lays an enum with an attribute out as a call.)
// clang-format off
enum class [[nodiscard]] Flow { go_on, input_ended };
// clang-format on

class Console : private Scanner::Source {
 public:
  Console() : input_(*this, buffer_, sizeof buffer_) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Text, shown no later than the next pause or read.
  virtual void write(std::string_view text) = 0;
  // A blank screen; the next output starts at its top-left corner.
  virtual void clear() = 0;
  // Black text on a bright white background from now on. Follows a clear.
  virtual void colour() = 0;
  // Waits `milliseconds` with the text shown; keys typed meanwhile stay queued.
  virtual void pause(int milliseconds) = 0;
  // The encoding of what is typed and shown here: names, full-width digits.
  virtual Encoding encoding() const = 0;

  // Formatted text, as printf would write it.
  void print(const char* format, ...) TOVAMIR_PRINTF(2, 3);

  // The reads a prompt can make; each takes the next word of the one input
  // stream (typed words: Blanks) and leaves the rest for later prompts.
  // `label` is a word taken for a number where the choices are shown with it.
  Number read_number(Label label = {}) { return take_number_word(input_, encoding(), label); }
  // Hands the word to `sink(const char*, std::size_t)` in pieces, so that a
  // word of any length passes through the console's fixed buffer.
  template <class Sink>
  Flow read_word(Sink&& sink) {
    const Blanks typed = typed_blanks(encoding());
    if (!input_.skip_space(typed)) return Flow::input_ended;
    input_.take_word(sink, typed);
    return Flow::go_on;
  }
  // Takes one word of any length and drops it.
  Flow read_any_word() {
    return read_word([](const char*, std::size_t) {});
  }

  // The input has ended (or failed) at some prompt.
  bool input_ended() const { return input_.ended(); }

 protected:
  ~Console() = default;

 private:
  // Blocks until at least one byte is typed; 0 at the end of the input.
  virtual std::size_t read_raw(char* buffer, std::size_t capacity) = 0;
  std::size_t fill(char* buffer, std::size_t capacity) final { return read_raw(buffer, capacity); }

  char buffer_[4096];
  Scanner input_;
};

// Runs `session` on the process's own terminal, returns its result, and
// leaves the terminal in its normal colours.
int run_on_terminal(int (*session)(Console&));

}  // namespace tovamir
