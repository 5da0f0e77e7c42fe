// What a window procedure kept of a handler's exception
// (framework::platform::KeepHandlerException), for the program's start to
// throw again once the message loop has ended.
#pragma once

#include <exception>

namespace framework::windows {

// The kept exception, or null; it is kept no longer.
std::exception_ptr TakeHandlerException();

}  // namespace framework::windows
