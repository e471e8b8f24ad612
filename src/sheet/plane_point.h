// A point of a plane: a picture's (pixels) or the sheet's (metres).
#pragma once

namespace wirolit {

struct PlanePoint {
    double x = 0;
    double y = 0;
};

}  // namespace wirolit
