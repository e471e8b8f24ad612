// The shortest text that reads back to the same double, as the reports write every number.
#pragma once

#include <string>

namespace wirolit {

std::string ShortestText(double value);

}  // namespace wirolit
