// For the Windows tests: reads back what Explorer's Properties and Task
// Manager read from a program, through the same calls. Prints the version
// resource's strings and fixed version, then the sizes of the program's
// first icon, one "name=value" a line.

// The wide forms of the resource types, RT_GROUP_ICON among them.
#define UNICODE
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

#pragma pack(push, 2)
// An icon group as a program's resources hold it: a header, then one entry a size.
struct GroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
struct Group {
  WORD reserved, type, count;
  GroupEntry entries[1];
};
#pragma pack(pop)

// `wide` in UTF-8.
std::string utf8(const wchar_t* wide) {
  char bytes[512];
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, bytes, sizeof bytes, nullptr, nullptr);
  return size > 0 ? std::string(bytes, static_cast<std::size_t>(size - 1)) : std::string();
}

void print_string(const std::vector<char>& info, const wchar_t* name) {
  const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueW(info.data(), path.c_str(), &value, &length) && length > 0)
    std::printf("%s=%s\n", utf8(name).c_str(), utf8(static_cast<const wchar_t*>(value)).c_str());
}

// The first icon group's sizes, 0 standing for 256.
BOOL CALLBACK print_icon_sizes(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR) {
  const HRSRC found = FindResourceW(module, name, type);
  const HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
  const auto* group = loaded != nullptr ? static_cast<const Group*>(LockResource(loaded)) : nullptr;
  if (group == nullptr) return FALSE;
  std::printf("icon=");
  for (WORD i = 0; i < group->count; ++i)
    std::printf("%s%d", i == 0 ? "" : " ", group->entries[i].width == 0 ? 256 : group->entries[i].width);
  std::printf("\n");
  return FALSE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
  std::vector<char> info(size);
  if (size == 0 || !GetFileVersionInfoW(argv[1], 0, size, info.data())) return 1;
  for (const wchar_t* name : {L"ProductName", L"ProductVersion", L"FileVersion", L"FileDescription"})
    print_string(info, name);
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueW(info.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    std::printf("fixed=%u.%u.%u.%u\n", unsigned{HIWORD(fixed->dwFileVersionMS)},
                unsigned{LOWORD(fixed->dwFileVersionMS)}, unsigned{HIWORD(fixed->dwFileVersionLS)},
                unsigned{LOWORD(fixed->dwFileVersionLS)});
  }
  const HMODULE program =
      LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (program != nullptr) EnumResourceNamesW(program, RT_GROUP_ICON, print_icon_sizes, 0);
  return 0;
}
