// What a picture that the measurement has not the memory for says in its record: on the command
// line "Out of memory", as every reader refuses a picture past kMaxBitmapPixels; on the web page,
// whose WebAssembly memory is limited far below the machine's, the same with the limits named.
#pragma once

#include <string>

namespace wirolit {

std::string OutOfMemoryText();

}  // namespace wirolit
