// The game executable for Windows: the main window on the Win32 platform, a GUI program (no console).
// It takes no options; the game directory is the working directory, or the executable's own folder
// when the working directory holds no game (a shortcut that starts it elsewhere).
#include "app/form1.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/resource_ids.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

bool HoldsGame(const std::wstring& folder) {
  std::wstring probe = folder.empty() ? L"img\\logo.bmp" : folder + L"\\img\\logo.bmp";
  return GetFileAttributesW(probe.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void EnterGameDirectory() {
  if (HoldsGame(L"")) return;
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  std::wstring folder(path, n);
  size_t slash = folder.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return;
  folder.resize(slash);
  if (HoldsGame(folder)) SetCurrentDirectoryW(folder.c_str());
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  EnterGameDirectory();
  try {
    platform::Win32System sys(instance, platform::kGameIconResource);
    quirvane::Form1 form(sys);
    form.Form_Load();
    return form.StartupFailed ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quirvane: %s\n", e.what());
    MessageBoxW(nullptr, platform::Widen(e.what()).c_str(), L"Quirvane", MB_OK | MB_ICONERROR);
    return 1;
  }
}
