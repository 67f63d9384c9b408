#pragma once
// The real program with the fault shim preloaded. No GoogleTest, so that the
// benchmark uses it too; a target that includes it defines TOVAMIR_SHIM, the
// shim's path, and depends on fault_shim.

#include <filesystem>
#include <string>

#include "program.h"

namespace testing_support {

// Why the shim cannot be preloaded into the program built here (a static
// program ignores LD_PRELOAD), or null where it can.
#ifdef TOVAMIR_NO_PRELOAD
inline constexpr const char* kNoPreload = TOVAMIR_NO_PRELOAD;
#else
inline constexpr const char* kNoPreload = nullptr;
#endif

// `options` with the shim preloaded and set to `fault` (one of its
// TOVAMIR_SHIM_ variables). A sanitized program accepts the shim loaded ahead
// of its runtime.
inline Program::Options with_shim(Program::Options options, const std::string& fault, const std::string& value) {
  options.environment.emplace_back("LD_PRELOAD", preloadable(TOVAMIR_SHIM));
  options.environment.emplace_back(fault, value);
  options.environment.emplace_back("ASAN_OPTIONS", "verify_asan_link_order=0");
  return options;
}

// The shim's stand-in for the kernel's hard-link protection, which the
// program reads: "1" or "0" whatever this machine's setting, which is
// machine-wide and may differ where the tests run.
inline constexpr char kProtectedHardLinks[] = "TOVAMIR_SHIM_PROTECTED_HARDLINKS";

// The real program on pipes in `directory`, its pauses skipped, the kernel's
// hard-link protection on as systemd sets it, so that a board with a second
// name is written in place.
inline Program::Options quick_program(const std::filesystem::path& directory) {
  Program::Options made;
  made.directory = directory.string();
  made.terminal = false;
  made.environment.emplace_back(kProtectedHardLinks, "1");
  return with_shim(made, "TOVAMIR_SHIM_NO_SLEEP", "1");
}

}  // namespace testing_support
