#include "inertia/moment.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "axis/placement.h"
#include "platform/errors.h"
#include "platform/extended.h"
#include "support/recording_progress.h"
#include "support/reference_moment.h"

namespace wirolit {
namespace {

using testing::RecordingProgress;
using Input = testing::MomentInput;
using testing::ReferenceMoment;

// A result or the message of the error that ended the computation, and the bar's positions.
struct Outcome {
    std::optional<std::uint64_t> bits;
    std::string error;
    std::vector<std::int64_t> bar;
    bool operator==(const Outcome&) const = default;
};

template <typename Compute>
Outcome Run(Compute&& compute) {
    RecordingProgress bar;
    Outcome outcome;
    try {
        outcome.bits = std::bit_cast<std::uint64_t>(compute(bar));
    } catch (const Exception& e) {
        outcome.error = e.Message();
    }
    outcome.bar = bar.positions;
    return outcome;
}

Outcome Fast(const Input& in) {
    return Run([&](ProgressSink& bar) {
        return ComputeMoment(in.mask, in.count, in.first, in.last, in.mass, in.length, in.axis,
                             in.scale, bar);
    });
}

Outcome WithHelpers(const Input& in, int helpers) {
    return Run([&](ProgressSink& bar) {
        return ComputeMoment(in.mask, in.count, in.first, in.last, in.mass, in.length, in.axis,
                             in.scale, bar, helpers);
    });
}

Outcome Reference(const Input& in) {
    return Run([&](ProgressSink& bar) { return ReferenceMoment(in, bar); });
}

double Value(const Outcome& outcome) {
    EXPECT_TRUE(outcome.bits.has_value()) << outcome.error;
    return std::bit_cast<double>(outcome.bits.value_or(0));
}

Bitmap MaskWith(std::int32_t width, std::int32_t height,
                const std::vector<std::pair<int, int>>& black) {
    Bitmap mask = Bitmap::White(width, height, PixelFormat::Mask1);
    for (auto [c, r] : black) mask.SetPixel(c, r, clBlack);
    return mask;
}

// The 4 x 4 picture shown at 388 x 388, with the 2 x 2 body at columns and rows 1 and 2.
struct WorkedExample {
    Bitmap mask = MaskWith(4, 4, {{1, 1}, {2, 1}, {1, 2}, {2, 2}});
    Input input() const {
        Input in;
        in.mask = &mask;
        in.count = 4;
        in.first = 1;
        in.last = 2;
        in.mass = 4;
        in.length = 1;
        in.axis.x = 97;
        in.axis.y = 194;
        in.scale = 97;
        return in;
    }
};

TEST(ComputeMoment, WorkedExampleForEveryKind) {
    const WorkedExample example;
    struct Case {
        TAxisKind kind;
        double slope, intercept, expected;
    };
    for (const Case& c : {Case{akPerpendicular, 0, 0, 4}, Case{akVertical, 0, 0, 2},
                          Case{akHorizontal, 0, 0, 2}, Case{akOblique, 1, 97, 3}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Input in = example.input();
        in.axis.kind = c.kind;
        in.axis.slope = c.slope;
        in.axis.intercept = c.intercept;
        const Outcome outcome = Fast(in);
        EXPECT_EQ(Value(outcome), c.expected);
        EXPECT_EQ(outcome.bar, (std::vector<std::int64_t>{100, 200, 0}));
    }
}

TEST(ComputeMoment, AxisPointTiesRoundToEven) {
    // DisplayScale 2: the press (5, 7) is the image point (2, 4), not (3, 4).
    const Bitmap mask = MaskWith(8, 8, {{1, 4}});
    Input in;
    in.mask = &mask;
    in.count = 1;
    in.first = 4;
    in.last = 5;
    in.mass = 1;
    in.length = 1;
    in.axis = {akVertical, 5, 7, 0, 0};
    in.scale = 2;
    EXPECT_EQ(Value(Fast(in)), 1.0);
    in.axis.kind = akHorizontal;
    EXPECT_EQ(Value(Fast(in)), 0.0);
}

TEST(ComputeMoment, FailuresAndDegenerateInputs) {
    const WorkedExample example;
    const Bitmap narrow = MaskWith(1, 4, {{0, 1}, {0, 2}});
    const Bitmap columnZero = MaskWith(4, 4, {{0, 1}, {0, 2}});
    const std::string invalid = "Invalid floating point operation";
    const std::string zeroDivide = "Floating point division by zero";
    const std::string overflow = "Floating point overflow";
    struct Case {
        std::string what;
        Input in;
        Outcome expected;
    };
    auto with = [&](auto change) {
        Input in = example.input();
        change(in);
        return in;
    };
    auto value = [](double v, std::vector<std::int64_t> bar) {
        return Outcome{std::bit_cast<std::uint64_t>(v), "", std::move(bar)};
    };
    auto error = [](std::string message, std::vector<std::int64_t> bar = {}) {
        return Outcome{std::nullopt, std::move(message), std::move(bar)};
    };
    const std::vector<Case> cases = {
        {"no picture shown, axis at column 0", with([](Input& in) {
             in.scale = 0;
             in.axis.x = 0;
         }),
         error(invalid)},
        {"no picture shown, axis elsewhere", with([](Input& in) { in.scale = 0; }),
         error(zeroDivide)},
        {"nothing detected", with([](Input& in) { in.count = 0; }), error(zeroDivide)},
        {"nothing detected, mass 0", with([](Input& in) {
             in.count = 0;
             in.mass = 0;
         }),
         error(invalid)},
        {"one row", with([](Input& in) { in.last = 1; }), error(zeroDivide)},
        {"one row, length 0", with([](Input& in) {
             in.last = 1;
             in.length = 0;
         }),
         error(invalid)},
        {"last row above the first", with([](Input& in) {
             in.first = 3;
             in.last = 1;
         }),
         value(0, {0})},
        {"rows past the mask are background", with([](Input& in) { in.last = 5; }),
         value(0.25, {25, 50, 75, 100, 125, 0})},
        {"no mask", with([](Input& in) { in.mask = nullptr; }), value(0, {100, 200, 0})},
        {"mask one pixel wide", with([&](Input& in) { in.mask = &narrow; }),
         value(0, {100, 200, 0})},
        {"column 0 never counts", with([&](Input& in) { in.mask = &columnZero; }),
         value(0, {100, 200, 0})},
        {"negative mass", with([](Input& in) { in.mass = -4; }), value(-4, {100, 200, 0})},
        {"mass 0", with([](Input& in) { in.mass = 0; }), value(0, {100, 200, 0})},
        {"negative length", with([](Input& in) { in.length = -1; }), value(4, {100, 200, 0})},
        // Row 1 lies on the horizontal axis and adds 0; the first pixel of row 2 overflows.
        {"total beyond the double range", with([](Input& in) {
             in.axis.kind = akHorizontal;
             in.axis.y = 97;
             in.mass = 1.7e308;
             in.length = 3;
         }),
         error(overflow, {100})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome fast = Fast(c.in);
        EXPECT_EQ(fast, c.expected) << fast.error;
        EXPECT_EQ(fast, Reference(c.in));
    }
}

// Random blobs: filled ellipses, rectangles and specks, some touching column 0 and the edges.
Bitmap RandomMask(std::int32_t width, std::int32_t height, std::mt19937& random,
                  std::int32_t& count, std::int32_t& first, std::int32_t& last,
                  PixelFormat format = PixelFormat::Mask1) {
    Bitmap mask = Bitmap::White(width, height, format);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int blob = 0; blob < 6; ++blob) {
        const double cx = unit(random) * width, cy = unit(random) * height;
        const double rx = 2 + unit(random) * width / 3, ry = 2 + unit(random) * height / 3;
        const bool ellipse = blob % 2 == 0;
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) {
                const double u = (c - cx) / rx, v = (r - cy) / ry;
                const bool inside =
                    ellipse ? u * u + v * v <= 1 : std::abs(u) <= 1 && std::abs(v) <= 1;
                if (inside && unit(random) > 0.02) mask.SetPixel(c, r, clBlack);
            }
        }
    }
    for (int speck = 0; speck < 50; ++speck) {
        mask.SetPixel(random() % width, random() % height, clBlack);
    }
    // Colours next to black are background in the wider formats.
    if (format != PixelFormat::Mask1) {
        for (int speck = 0; speck < 200; ++speck) {
            mask.SetPixel(random() % width, random() % height, MakeColour(1, 0, 0));
        }
    }
    count = 0;
    first = -1;
    last = -1;
    for (int r = 1; r < height; ++r) {
        for (int c = 1; c < width; ++c) {
            if (mask.Pixel(c, r) != 0) continue;
            ++count;
            if (first < 0) first = r;
            last = r;
        }
    }
    return mask;
}

AxisPlacement Axis(TAxisKind kind, std::int32_t x, std::int32_t y, Extended angle = 0) {
    AxisPlacement axis{kind, x, y, 0, 0};
    if (kind == akOblique) {
        axis.slope = ObliqueSlope(angle);
        axis.intercept = ObliqueIntercept(x, y, axis.slope);
    }
    return axis;
}

TEST(ComputeMoment, AgreesBitForBitWithThePixelByPixelSum) {
    std::mt19937 random(20261222);
    struct Size {
        std::int32_t width, height;
    };
    // Heights that make DisplayScale a fraction, one exact copy, one enlargement.
    for (const Size size :
         {Size{520, 300}, Size{333, 777}, Size{410, 1001}, Size{600, 388}, Size{150, 97}}) {
        std::int32_t count = 0, first = 0, last = 0;
        const Bitmap mask = RandomMask(size.width, size.height, random, count, first, last);
        const double scale = StoreDouble(Divide(388, size.height));
        const std::int32_t viewWidth = static_cast<std::int32_t>(Round(size.width * scale));
        std::uniform_int_distribution<std::int32_t> column(0, viewWidth - 1), row(0, 387);
        struct Point {
            std::int32_t x, y;
        };
        // Random presses, a corner, and presses whose image point is a tie.
        std::vector<Point> points = {
            {0, 0}, {column(random), row(random)}, {column(random), row(random)}};
        points.push_back({static_cast<std::int32_t>(std::lround(7.5 * scale)),
                          static_cast<std::int32_t>(std::lround(20.5 * scale))});
        for (const Point p : points) {
            for (const auto& [kind, angle] : {std::pair{akPerpendicular, 0.0L},
                                              {akVertical, 0.0L},
                                              {akHorizontal, 0.0L},
                                              {akOblique, 30.0L},
                                              {akOblique, -60.0L},
                                              {akOblique, 89.9L},
                                              {akOblique, 135.0L}}) {
                for (const double mass : {1.0, 3.7, -2.5}) {
                    Input in{&mask, count, first, last, mass, 0.31, Axis(kind, p.x, p.y, angle),
                             scale};
                    SCOPED_TRACE(::testing::Message()
                                 << size.width << "x" << size.height << " at (" << p.x << ", "
                                 << p.y << ") kind " << int(kind) << " angle " << double(angle)
                                 << " mass " << mass);
                    const Outcome fast = Fast(in);
                    ASSERT_TRUE(fast.bits.has_value()) << fast.error;
                    ASSERT_EQ(fast, Reference(in));
                }
            }
        }
    }
}

// Odd integer terms on a total past 2^53: the 80-bit sums are exact, and about one in 512 falls
// exactly halfway between two doubles, where the ties to even of the stored total decide.
TEST(ComputeMoment, AgreesOnSumsThatTieBetweenDoubles) {
    std::mt19937 random(7);
    std::int32_t count = 0, first = 0, last = 0;
    const Bitmap mask = RandomMask(300, 388, random, count, first, last);
    for (const TAxisKind kind : {akPerpendicular, akVertical, akHorizontal}) {
        for (const double massPerPixel : {0x1p33 + 1, 0x1p40 + 3, 0x1p20 + 0.5}) {
            Input in{&mask,
                     count,
                     first,
                     last,
                     massPerPixel * count,
                     double(last - first),
                     Axis(kind, 151, 200),
                     1};
            SCOPED_TRACE(::testing::Message() << "kind " << int(kind) << " " << massPerPixel);
            ASSERT_EQ(Fast(in), Reference(in));
        }
    }
}

// Totals near either end of the double range: subnormal sums, and sums that overflow part way
// through a row.
TEST(ComputeMoment, AgreesAtTheEndsOfTheDoubleRange) {
    std::mt19937 random(11);
    std::int32_t count = 0, first = 0, last = 0;
    const Bitmap mask = RandomMask(200, 150, random, count, first, last);
    for (const TAxisKind kind : {akPerpendicular, akVertical, akHorizontal, akOblique}) {
        for (const double mass : {1e-300, -3e-305, 1e300, 1.5e303, -1.5e303, 1.7e308}) {
            for (const double length : {1e-10, 1.0, 30.0}) {
                Input in{&mask, count, first, last, mass, length, Axis(kind, 77, 140, 30), 2.5};
                SCOPED_TRACE(::testing::Message()
                             << "kind " << int(kind) << " mass " << mass << " length " << length);
                ASSERT_EQ(Fast(in), Reference(in));
            }
        }
    }
}

// Bits past a mask row's last column are storage, not pixels: set, they change nothing.
TEST(ComputeMoment, BitsPastTheLastColumnNeverCount) {
    for (const std::int32_t width : {5, 64, 70, 130}) {
        Bitmap mask = MaskWith(width, 3, {{1, 1}, {width - 1, 1}, {2, 2}});
        const double clean =
            Value(Fast(Input{&mask, 3, 1, 2, 1.0, 1.0, Axis(akPerpendicular, 0, 0, 0), 388.0 / 3}));
        for (std::int32_t r = 0; r < 3; ++r) {
            std::uint8_t* row = mask.Row(r);
            // Every other bit: runs that begin and end past the last column.
            for (std::int32_t c = width + 1; c < static_cast<std::int32_t>(mask.Stride() * 8);
                 c += 2) {
                row[c / 8] |= static_cast<std::uint8_t>(1u << (c % 8));
            }
        }
        const Input in{&mask, 3, 1, 2, 1.0, 1.0, Axis(akPerpendicular, 0, 0, 0), 388.0 / 3};
        EXPECT_EQ(Value(Fast(in)), clean) << width;
        EXPECT_EQ(Fast(in), Reference(in)) << width;
    }
}

// A mask wider than the column tables, with runs across the 65536-column segments and long
// solid runs.
TEST(ComputeMoment, AgreesOnMasksWiderThanTheColumnTables) {
    const std::int32_t width = (1 << 20) + 5000;
    Bitmap mask = Bitmap::White(width, 5, PixelFormat::Mask1);
    std::mt19937 random(5);
    for (int r = 1; r < 5; ++r) {
        for (const auto& [begin, end] :
             {std::pair{60000, 200000}, {131000, 131100}, {1048000, width}, {500000, 500001}}) {
            for (int c = begin + r; c < end; ++c) mask.SetPixel(c, r, clBlack);
        }
        for (int speck = 0; speck < 3000; ++speck) mask.SetPixel(random() % width, r, clBlack);
    }
    std::int32_t count = 0;
    for (int r = 1; r < 5; ++r) {
        for (int c = 1; c < width; ++c) count += mask.Pixel(c, r) == 0;
    }
    const double scale = 388.0 / 5;
    for (const TAxisKind kind : {akPerpendicular, akVertical, akHorizontal, akOblique}) {
        Input in{&mask, count, 1, 4, 3.0, 2.0, Axis(kind, 40000000, 200, 30), scale};
        SCOPED_TRACE(static_cast<int>(kind));
        ASSERT_EQ(Fast(in), Reference(in));
    }
}

// A mask tall enough for many chunks of rows, summed with its rows worked out ahead by several
// helpers, by the caller alone, and row by row: each as the pixel-by-pixel sum, bar and error.
TEST(ComputeMoment, RowsWorkedOutAheadAgreeWithThePixelByPixelSum) {
    std::mt19937 random(99);
    std::int32_t count = 0, first = 0, last = 0;
    const Bitmap mask = RandomMask(700, 1800, random, count, first, last);
    const double scale = 388.0 / 1800;
    auto input = [&](TAxisKind kind, Extended angle, double mass, double length) {
        return Input{&mask, count, first, last, mass, length, Axis(kind, 150, 200, angle), scale};
    };
    // A mass that takes the total past the double range about a third of the way down.
    const Outcome unit = Reference(input(akPerpendicular, 0, 1, 1e150));
    const double overflowingMass = DBL_MAX / Value(unit) * 3;
    struct Case {
        std::string what;
        Input in;
    };
    std::vector<Case> cases = {
        {"perpendicular", input(akPerpendicular, 0, 3.7, 0.31)},
        {"oblique at 30 degrees", input(akOblique, 30, 3.7, 0.31)},
        {"oblique at -60 degrees, negative mass", input(akOblique, -60, -2.5, 0.31)},
        // Integer terms past 2^53: many sums tie between two doubles.
        {"ties", input(akPerpendicular, 0, (0x1p33 + 1) * count, double(last - first))},
        {"overflow part way", input(akPerpendicular, 0, overflowingMass, 1e150)},
        {"oblique overflow part way", input(akOblique, 30, overflowingMass, 1e150)},
    };
    Input around = input(akOblique, 135, 1.0, 0.31);
    around.first = -40;
    around.last = mask.Height() + 25;
    cases.push_back({"rows above and below the mask", around});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome expected = Reference(c.in);
        for (const int helpers : {3, 1, 0, -1}) {
            SCOPED_TRACE(helpers);
            ASSERT_EQ(WithHelpers(c.in, helpers), expected);
        }
    }
    EXPECT_EQ(Reference(cases[4].in).error, "Floating point overflow");
    EXPECT_GT(Reference(cases[4].in).bar.size(), 100u);
}

TEST(ComputeMoment, ReadsOtherPixelFormatsThroughTheirColours) {
    std::mt19937 random(3);
    for (const PixelFormat format : {PixelFormat::Rgb24, PixelFormat::Rgb32}) {
        std::int32_t count = 0, first = 0, last = 0;
        const Bitmap mask = RandomMask(90, 70, random, count, first, last, format);
        for (const TAxisKind kind : {akPerpendicular, akVertical, akHorizontal, akOblique}) {
            Input in{&mask, count, first, last, 2.0, 0.5, Axis(kind, 200, 180, -60), 388.0 / 70};
            ASSERT_EQ(Fast(in), Reference(in));
        }
    }
}

// The physical sense of the sum. The reference length is the top-to-bottom extent as the product
// measures it, e = last - first rows, and every pixel is a square of side l = length / e.
struct Plate {
    Bitmap mask = Bitmap::White(400, 388, PixelFormat::Mask1);
    std::int32_t count = 0, first = -1, last = -1;

    template <typename Inside>
    explicit Plate(Inside inside) {
        for (int r = 1; r < mask.Height(); ++r) {
            for (int c = 1; c < mask.Width(); ++c) {
                if (!inside(c, r)) continue;
                mask.SetPixel(c, r, clBlack);
                ++count;
                if (first < 0) first = r;
                last = r;
            }
        }
    }
    double Moment(TAxisKind kind, std::int32_t x, std::int32_t y, double mass,
                  double length) const {
        RecordingProgress bar;
        // The mask is 388 rows high: display and image coordinates are the same.
        return ComputeMoment(&mask, count, first, last, mass, length, Axis(kind, x, y), 1.0, bar);
    }
};

TEST(ComputeMoment, DiscAboutItsCentreIsHalfMassTimesRadiusSquared) {
    // Radius 150 pixels about (200, 194): rows 44 to 344, so e = 300 = the diameter.
    const int radius = 150;
    const Plate disc([&](int c, int r) {
        return (c - 200) * (c - 200) + (r - 194) * (r - 194) <= radius * radius;
    });
    ASSERT_EQ(disc.last - disc.first, 2 * radius);
    const double mass = 2.5, diameter = 0.3;
    const double moment = disc.Moment(akPerpendicular, 200, 194, mass, diameter);
    const double r = diameter / 2;
    // The squares of the object pixels cover a disc of radius R - h and lie inside one of radius
    // R + h (h = sqrt(2)/2 is half a pixel's diagonal), so the mean of |p|^2 over them lies
    // between (R - h)^2 / 2 and (R + h)^2 / 2; the sum over pixel centres lacks each square's own
    // 1/6. The relative bound is about 2h/R, under 1% for R = 150.
    const double h = std::sqrt(2.0) / 2;
    const double low = ((radius - h) * (radius - h) / 2 - 1.0 / 6) / (radius * radius / 2.0);
    const double high = ((radius + h) * (radius + h) / 2) / (radius * radius / 2.0);
    EXPECT_GE(moment, mass * r * r / 2 * low);
    EXPECT_LE(moment, mass * r * r / 2 * high);
}

TEST(ComputeMoment, RectangleAboutItsCentreLinesIsMassTimesSideSquaredOverTwelve) {
    // Columns 100 to 300 (w = 201, centre 200), rows 134 to 254 (h = 121, centre 194).
    const int w = 201, h = 121;
    const Plate plate([&](int c, int r) { return c >= 100 && c <= 300 && r >= 134 && r <= 254; });
    ASSERT_EQ(plate.last - plate.first, h - 1);
    const double mass = 4.0, length = 0.6;
    const double pixel = length / (h - 1);
    const double width = w * pixel, height = h * pixel;
    // Summed over the pixel centres, each pixel's own moment (m_px l^2 / 12) is missing: the
    // sum is m (w^2 - 1) l^2 / 12, short of the plate's m (w l)^2 / 12 by exactly 1 / w^2.
    const double vertical = plate.Moment(akVertical, 200, 0, mass, length);
    const double expectedVertical = mass * width * width / 12;
    EXPECT_NEAR(vertical, expectedVertical * (1 - 1.0 / (w * w)), expectedVertical * 1e-12);
    const double horizontal = plate.Moment(akHorizontal, 0, 194, mass, length);
    const double expectedHorizontal = mass * height * height / 12;
    EXPECT_NEAR(horizontal, expectedHorizontal * (1 - 1.0 / (h * h)), expectedHorizontal * 1e-12);
    // The perpendicular axis through the centre adds the two: m (w^2 + h^2) / 12.
    const double polar = plate.Moment(akPerpendicular, 200, 194, mass, length);
    EXPECT_NEAR(polar, vertical + horizontal, (vertical + horizontal) * 1e-12);
}

}  // namespace
}  // namespace wirolit
