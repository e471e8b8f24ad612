// The bodies of a one-bit mask: its connected sets of black pixels, each with its exact sums.
//
// Memory: the mask is read row by row as runs of black pixels. Beside it the labelling keeps the
// runs of two rows with their labels, one small record for each body that still has a run in
// the last row read (its sums, box and first pixel, under union-find; the records of bodies that
// closed are used again), and the kept bodies that closed before a body numbered earlier. It
// never makes a picture of labels. Where the upright rows are stored columns (orientations 5 to
// 8) a body with a lower number can start in any later stored row, so every kept body's record
// is held until the last row. Filling holes takes one more plane of one bit a pixel, the size of
// the mask, and a stack of at most 2^20 runs (12 MiB).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/orientation.h"
#include "platform/pixel_box.h"
#include "platform/run_sums.h"

namespace wirolit {

// Which neighbours of a pixel join it: the four that share a side, or all eight.
enum class Connectivity { Four, Eight };

struct LabellingOptions {
    Connectivity connectivity = Connectivity::Eight;
    // The pixels that can be body; its border rows and columns are the edge. Clipped to the mask.
    PixelBox bounds;
    // Bodies of fewer pixels are dropped.
    std::int64_t minPixels = 1;
    // Bodies with a pixel on the edge are dropped.
    bool excludeEdgeBodies = false;
    // More bodies than this, after the filters, raise TooManyBodies.
    std::int64_t maxBodies = 10000;
    // Background that does not reach the edge, by the other connectivity (four neighbours for
    // eight-connected bodies, eight for four), is body.
    bool fillHoles = false;
    // The turn that makes the picture upright; bodies are numbered in its row-major order.
    Orientation order = Orientation::TopLeft;
};

struct LabelledBody {
    MaskSums sums;  // stored coordinates
    PixelBox box;   // the smallest rectangle that holds the body
    bool touchesEdge = false;
    std::array<std::int32_t, 2> firstPixel{};  // stored coordinates of its first upright pixel
};

// A mask with more bodies than the limit. The labelling stops at the first body past it.
class TooManyBodies : public Exception {
  public:
    explicit TooManyBodies(std::int64_t limit);
    std::int64_t Limit() const { return limit_; }

  private:
    std::int64_t limit_;
};

// `mask` with every hole of its bodies filled, as LabelBodies fills them with `fillHoles`: the
// background inside `bounds` that does not reach the border of `bounds` by the other
// connectivity than the bodies' becomes body. The pixels outside `bounds` are background.
Bitmap FilledHoles(const Bitmap& mask, const PixelBox& bounds, Connectivity connectivity);

// Receives the kept bodies one at a time, in the order of their numbers.
using BodyReceiver = std::function<void(const LabelledBody&)>;

// The bodies of LabelBodies handed to `receive` in the same order, each as soon as no body
// numbered before it can still be found: the rows are read in the upright picture's row order
// where the upright rows are stored rows (bottom up for orientations 3 and 4), and a closed body
// waits only for the open bodies that start before it. Where the upright rows are stored columns
// every body waits for the last row. TooManyBodies may come after some bodies were handed out.
void ForEachBody(const Bitmap& mask, const LabellingOptions& options, const BodyReceiver& receive);

// The bodies of `mask`, a PixelFormat::Mask1 picture (black is body; only the pixels inside the
// bounds are read), that pass the filters, in the order of their first pixel in the upright
// picture's rows. Throws std::invalid_argument for a mask in another storage.
std::vector<LabelledBody> LabelBodies(const Bitmap& mask, const LabellingOptions& options);

}  // namespace wirolit
