#pragma once
// For the Windows platform files alone: the code page of the console's
// encoding, which platform_windows.cpp names beside kConsoleEncoding.

namespace tovamir {

// GBK: the console's texts are converted through it, and the store opens
// paths in it.
extern const unsigned kConsoleCodePage;

}  // namespace tovamir
