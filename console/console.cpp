#include "console/console.h"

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

}  // namespace tovamir
