// The fall of a blurred edge as a band of pixels sees it: a straight edge blurred by a Gaussian
// of standard deviation s falls from the body's level to the paper's as 1 - Phi(x / s), x the
// distance outward from its half-way line. A band that reaches only so far either side of the
// edge sees only part of that fall: the sum of f (1 - f) across it, s / sqrt(pi) over the whole
// fall, is less, and so is the spread that its shares add to a body's second moments, s^2 over
// the whole fall, since beyond the band the paper's side counts none of the body and the body's
// side all of it.
#pragma once

namespace wirolit {

struct EdgeFall {
    // The blur's standard deviation, in pixels.
    double spread = 0;
    // The variance that the band's shares add to the second moments in each direction, per
    // area, in pixels squared.
    double variance = 0;
};

// The fall whose sum of f (1 - f) per length of the edge, over a band reaching `inside` pixels
// into the body from the half-way line and `outside` pixels out of it, is `width`. A width of the
// whole fall's or more is a blur as wide as the band tells: its spread is taken as the widest the
// band can hold.
EdgeFall FallWithin(double width, double inside, double outside);

}  // namespace wirolit
