// The text and caption rules of the error box.
#pragma once

#include <string>
#include <string_view>

namespace wirolit {

// The message as the box shows it: a full stop is appended unless the message is empty or ends
// in a character whose code is 46 (".") or lower.
std::string ErrorBoxText(std::string_view message);

// The message of the exception being handled, before the box's full stop: a system error's own
// message (NUL bytes included), "Out of memory" for a failed allocation, what() of any other
// standard exception and "Unknown error" for anything else. Call it only inside a catch block.
std::string CurrentErrorMessage();

// The application title from the program's file path: the file name without its folder, cut at
// its first ".", every letter after the first in lower case ("wirolit" gives "Wirolit").
std::string ApplicationTitle(std::string_view programPath);

}  // namespace wirolit
