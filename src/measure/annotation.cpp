/*
 * Turns a stored mask and its measured bodies into a scene of coloured pixels, body lookup and
 * line geometry. The mask is first shrunk in its stored orientation, with bodies painted run by
 * run, and then turned upright. The bodies' centroids, axes and boxes are scaled onto that upright
 * picture without being turned, so they must already be in upright mask pixels, whereas the seeds
 * are looked up in the stored mask.
 */
#include "measure/annotation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "detection/body_walk.h"
#include "measure/scene_painting.h"
#include "platform/black_runs.h"

namespace wirolit {

namespace {

constexpr ViewColour kBody = MakeViewColour(150, 150, 150);
constexpr ViewColour kBackground = MakeViewColour(255, 255, 255);

// Where a column or row of the mask falls in the shrunk picture of `size` pixels.
struct Shrink {
    // Output pixels per mask pixel, at most 1: neighbouring mask pixels then land on the same or
    // adjacent output pixels, so painting leaves no gaps.
    double scale;
    int target(std::int32_t source, int size) const {
        // The clamp matters because the picture's size is rounded. At scale 0.25 a mask 9 wide
        // becomes 2 wide, and column 8 would land on 2, one past the end.
        return std::min(size - 1, static_cast<int>(source * scale));
    }
};

// A picture's pixels and which body each shows.
struct Layer {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<ViewColour> pixels;
    // 0 for background, a body's position in the list plus 1, or kUndrawnBody for body pixels that
    // belong to no listed body.
    std::vector<std::int32_t> hit;

    // The size of hit is read from pixels, so pixels must stay declared before it.
    Layer(std::int32_t w, std::int32_t h)
        : width(w),
          height(h),
          pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), kBackground),
          hit(pixels.size(), 0) {}
    std::size_t At(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x);
    }
};

// The stored mask shrunk by `shrink`: an output pixel is body when any mask pixel that falls on
// it is; numbered bodies in their colours, the one body of every body pixel as body 1.
Layer ShrunkMask(const Bitmap& mask, Shrink shrink, int width, int height,
                 Connectivity connectivity, const std::vector<AnnotatedBody>& bodies) {
    Layer layer(width, height);
    // The run's last pixel, end - 1, is mapped rather than its end, so even a run of one pixel
    // marks an output pixel. At scale 0.25 the run [5, 9) fills columns 1 to 2. Where runs share
    // an output pixel, the later one wins.
    const auto paint = [&](std::int32_t row, std::int32_t begin, std::int32_t end,
                           ViewColour colour, std::int32_t body) {
        const std::size_t line = layer.At(0, shrink.target(row, height));
        const std::size_t first = line + static_cast<std::size_t>(shrink.target(begin, width));
        const std::size_t last = line + static_cast<std::size_t>(shrink.target(end - 1, width));
        std::fill(layer.pixels.begin() + static_cast<std::ptrdiff_t>(first),
                  layer.pixels.begin() + static_cast<std::ptrdiff_t>(last) + 1, colour);
        std::fill(layer.hit.begin() + static_cast<std::ptrdiff_t>(first),
                  layer.hit.begin() + static_cast<std::ptrdiff_t>(last) + 1, body);
    };
    // The first body speaks for the whole list: number 0 there means the bodies are unnumbered.
    const bool numbered = !bodies.empty() && bodies.front().number > 0;
    const std::int32_t unnumbered = bodies.empty() || numbered ? kUndrawnBody : 1;
    // Every run is painted grey first; numbered bodies then go over it, which leaves grey only
    // what none of them covers.
    for (std::int32_t row = 0; row < mask.Height(); ++row) {
        ForEachBlackRun(mask, row, [&](std::int32_t begin, std::int32_t end) {
            paint(row, begin, end, kBody, unnumbered);
        });
    }
    if (!numbered) return layer;
    BodyWalk walk(mask, connectivity);
    for (std::size_t k = 0; k < bodies.size(); ++k) {
        const ViewColour colour = BodyColour(bodies[k].number);
        for (const auto& [row, begin, end] : walk.Runs(bodies[k].seed))
            paint(row, begin, end, colour, static_cast<std::int32_t>(k + 1));
    }
    return layer;
}

// The shrunk stored picture turned upright.
Layer Upright(const Layer& stored, Orientation orientation) {
    // Built from the shrunk size, since the coordinates it maps are those of the shrunk picture.
    const PixelTurn turn(orientation, stored.width, stored.height);
    const auto [width, height] = turn.UprightSize();
    Layer upright(width, height);
    // Going over the upright pixels and fetching each from the stored picture fills every one
    // exactly once.
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const auto [sx, sy] = turn.Stored(x, y);
            const std::size_t from =
                stored.At(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy));
            upright.pixels[upright.At(x, y)] = stored.pixels[from];
            upright.hit[upright.At(x, y)] = stored.hit[from];
        }
    }
    return upright;
}

// What the legend explains, for a drawing at `scale` drawn pixels a mask pixel.
LegendContent LegendOf(const std::vector<AnnotatedBody>& bodies, bool scaleKnown, double scale) {
    LegendContent content;
    if (bodies.empty()) return content;
    content.axisKind = bodies.front().axis.kind;
    content.numbered = bodies.front().number > 0;
    const double pixelSize = bodies.front().properties.pixelSizeM;
    const bool oneScale = std::all_of(bodies.begin(), bodies.end(), [&](const AnnotatedBody& b) {
        return b.properties.pixelSizeM == pixelSize;
    });
    // Drawn pixels per mask pixel over metres per mask pixel: scale 0.5 at 0.001 m gives 500 drawn
    // pixels a metre. Bodies with differing pixel sizes have no common value, so the field keeps
    // its default.
    if (scaleKnown && oneScale) content.pixelsPerM = scale / pixelSize;
    return content;
}

}  // namespace

ViewScene AnnotationScene(const Bitmap& mask, const PixelTurn& turn, Connectivity connectivity,
                          const std::vector<AnnotatedBody>& bodies, bool scaleKnown) {
    const std::int32_t longSide = std::max(mask.Width(), mask.Height());
    const Shrink shrink{
        longSide > kAnnotationLongSide ? static_cast<double>(kAnnotationLongSide) / longSide : 1.0};
    // A thin mask could round to no pixels at all: at scale 0.25 a width of 1 gives 0, raised here
    // to 1.
    const int storedWidth = std::max(1, static_cast<int>(std::lround(mask.Width() * shrink.scale)));
    const int storedHeight =
        std::max(1, static_cast<int>(std::lround(mask.Height() * shrink.scale)));
    Layer layer = Upright(ShrunkMask(mask, shrink, storedWidth, storedHeight, connectivity, bodies),
                          turn.Turn());
    const double scale = shrink.scale;

    ViewScene scene;
    scene.kind = ViewScene::Kind::Picture;
    scene.width = layer.width;
    scene.height = layer.height;
    scene.pixels = std::move(layer.pixels);
    scene.hit = std::move(layer.hit);
    scene.legend = LegendOf(bodies, scaleKnown, scale);
    // Picture pixel (c, r) is the square centred at (c, r), so its centre lies at c + 1/2 in the
    // view's coordinates.
    auto place = [scale](std::array<double, 2> px) {
        return std::array<double, 2>{(px[0] + 0.5) * scale, (px[1] + 0.5) * scale};
    };
    // The inverse of place, as two rows of three: at scale 0.5, mask x = 3 is drawn at 1.75, and
    // 1.75 / 0.5 - 0.5 is 3 again.
    scene.toThrough = {1 / scale, 0, -0.5, 0, 1 / scale, -0.5};
    // One pixel up to a drawn long side of 400, then in proportion: 3 at 1200.
    scene.penWidth = std::max(1.0, longSide * scale / 400);
    const double mark = MarkSize(scene.penWidth);
    // One body's lines cross the whole picture; several bodies' lines cross their own boxes.
    const double wholeReach = 2.0 * (scene.width + scene.height);
    for (const AnnotatedBody& body : bodies) {
        const MassProperties& properties = body.properties;
        // A box of 300 by 400 at scale 0.5 has a drawn diagonal of 250 and gets a reach of 150
        // plus the mark.
        const double reach = body.number == 0
                                 ? wholeReach
                                 : 0.6 * std::hypot(body.box.width, body.box.height) * scale + mark;
        // Added in list order, so a hit of k + 1 refers to entry k here. The box is scaled without
        // place's half pixel because its corner is a pixel's edge, not a centre.
        scene.bodies.push_back(
            {body.number,
             body.number == 0 ? kBody : BodyColour(body.number),
             place(properties.centroidPx),
             {properties.principal[0].angleDeg, properties.principal[1].angleDeg},
             body.axis.kind,
             place(body.axis.throughPx),
             body.axis.angleDeg,
             reach,
             {body.box.x * scale, body.box.y * scale, body.box.width * scale,
              body.box.height * scale}});
    }
    return scene;
}

Bitmap DrawAnnotatedPicture(const Bitmap& mask, const PixelTurn& turn, Connectivity connectivity,
                            const std::vector<AnnotatedBody>& bodies, bool scaleKnown) {
    return PaintScene(AnnotationScene(mask, turn, connectivity, bodies, scaleKnown));
}

}  // namespace wirolit
