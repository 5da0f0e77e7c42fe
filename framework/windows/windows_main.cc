// The program's start on Windows: WinMain hands over to AfxWinMain, which
// runs the global application object on the platform's own windows.
#include <exception>

#include "framework/cwinapp.h"
#include "framework/platform.h"
#include "framework/windows/handler_exception.h"
#include "framework/winmain.h"

int WINAPI AfxWinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) {
    MessageBoxA(nullptr, "The program has no application object.", AfxGetAppName(),
                MB_OK | MB_ICONERROR);
    return 1;
  }
  // A fault of the program, said in a box: a windowed program has nowhere
  // else to say it.
  try {
    const int status = framework::RunApplication(*app);
    if (std::exception_ptr kept = framework::windows::TakeHandlerException()) {
      std::rethrow_exception(kept);
    }
    return status;
  } catch (const std::exception& e) {
    MessageBoxA(nullptr, e.what(), AfxGetAppName(), MB_OK | MB_ICONERROR);
  } catch (...) {
    MessageBoxA(nullptr, "The program stopped on an unknown exception.", AfxGetAppName(),
                MB_OK | MB_ICONERROR);
  }
  return 1;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show) {
  return AfxWinMain(instance, previous, command_line, show);
}
