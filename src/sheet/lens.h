// The lens's radial distortion about the picture's centre: Brown's model with two terms.
//
// A pin-hole camera would show a point at p; the lens shows it at
//     c + (p - c) (1 + k1 r^2 + k2 r^4),   r = |p - c| / scale,
// with c the picture's centre and `scale` the focal length in pixels, so that k1 and k2 are the
// coefficients of normalised coordinates that calibrations quote. With k1 = k2 = 0 the lens is
// straight and both maps are the identity, exactly.
#pragma once

#include "sheet/plane_point.h"

namespace wirolit {

struct RadialLens {
    double cx = 0;
    double cy = 0;
    double scale = 1;
    double k1 = 0;
    double k2 = 0;

    bool Straight() const { return k1 == 0 && k2 == 0; }
    // Where the lens shows the point that a pin-hole would show at `pinHole`.
    PlanePoint Distort(PlanePoint pinHole) const;
    // Where a pin-hole would show the point that the lens shows at `seen`: the inverse of Distort
    // by Newton's steps on the radius, within Reach().
    PlanePoint Undistort(PlanePoint seen) const;
    // The radius (pixels, before distortion) up to which Distort moves points outward as they
    // move outward, so that it is one to one there; infinite when it is everywhere.
    double Reach() const;
    // The radius in the photo that Reach() comes to.
    double SeenReach() const;
    // The same map with its radius normalised by `otherScale`.
    RadialLens Rescaled(double otherScale) const;
};

// A lens centred on the picture of `width` x `height` pixels (pixel centres on whole numbers),
// normalised by `scale`.
RadialLens CentredLens(int width, int height, double scale, double k1 = 0, double k2 = 0);

}  // namespace wirolit
