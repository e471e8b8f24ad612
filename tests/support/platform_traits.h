// What some tests need of the platform they run on, so that they skip elsewhere with a reason:
// the x87's 80-bit long double, whose own limits (its smallest denormal, its last significand
// bit, its roundings of ties) they name, where WebAssembly's is IEEE quadruple; and the native
// file system's special files, which the web build under Node meets through Node's own; and the
// HEIF library, which the web build has not.
#pragma once

#include <limits>

namespace wirolit::testing {

inline constexpr bool kX87LongDouble = std::numeric_limits<long double>::digits == 64;
inline constexpr const char* kNotX87 = "long double is not the x87's 80-bit format here";

#ifdef __EMSCRIPTEN__
inline constexpr bool kWebBuild = true;
#else
inline constexpr bool kWebBuild = false;
#endif
inline constexpr const char* kNodeFiles =
    "Node's file system opens named pipes, devices and /proc files its own way";
inline constexpr const char* kNoHeifLibrary = "the web build reads no HEIF pictures";

}  // namespace wirolit::testing
