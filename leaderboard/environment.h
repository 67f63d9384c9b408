#pragma once
// An environment variable read as a path the store opens. Below both the
// board's file (board_file.cpp, which asks for TOVAMIR_BOARD) and the store
// (store_posix.cpp, store_windows.cpp, which define it, since how the
// environment is read is the platform's), so that neither includes upwards.

namespace tovamir {

// The value of the environment variable `name` as a path the store opens:
// the bytes as they are on POSIX; on Windows, where the environment is
// UTF-16, in GBK, the code page of the console's texts. nullptr where it is
// unset or empty. A value that no path of the store can name (on Windows
// longer than a path may be, or with a character GBK lacks) comes back as "".
const char* path_from_environment(const char* name);

}  // namespace tovamir
