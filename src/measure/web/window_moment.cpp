// The window's own number in the web build, which has not the window's moment sum: that sum is
// defined by the x87's 80-bit roundings, which WebAssembly cannot make, so a measurement that
// asks for it is refused. The body's moments themselves are the mass properties', as anywhere.
#include "measure/window_moment.h"

#include "platform/errors.h"

namespace wirolit {

WindowResult WindowMoment(const WindowPoint&, AxisLine::Kind, const Bitmap&, std::int32_t,
                          std::int32_t, std::int32_t, const std::string&, std::optional<int>) {
    throw Exception("the window's own number needs the 80-bit arithmetic of x86 processors");
}

}  // namespace wirolit
