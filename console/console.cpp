#include "console/console.h"
#include "console/standard_output.h"

#include <cstdarg>
#include <cstdio>

namespace tovamir {

void Console::print(const char* format, ...) {
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  const int size = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (size <= 0) return;
  const auto shown = static_cast<std::size_t>(size);
  write({text, shown < sizeof text ? shown : sizeof text - 1});
}

// Out of line: a buffer that is a local of an inline function takes its full
// size in a Windows program file.
StandardOutput::StandardOutput() {
  static char buffer[1 << 14];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

}  // namespace tovamir
