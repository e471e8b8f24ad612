#include "detection/labelling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/interruption.h"
#include "platform/orientation.h"
#include "properties/mass_properties.h"
#include "support/labelling_reference.h"

namespace wirolit {
namespace {

// Takes digits from the low end and reverses them at the last step. A negative value keeps its
// sign through the loop and each remainder is negated instead, because negating the most negative
// value would overflow. For -120 the remainders 0, -2 and -1 give "021", then '-' is added, and
// reversing yields "-120".
std::string Decimal(Int128 value) {
    if (value == 0) return "0";
    const bool negative = value < 0;
    std::string digits;
    while (value != 0) {
        const auto digit = static_cast<int>(value % 10);
        digits.push_back(static_cast<char>('0' + (negative ? -digit : digit)));
        value /= 10;
    }
    if (negative) digits.push_back('-');
    return {digits.rbegin(), digits.rend()};
}

std::string Describe(const MaskSums& s) {
    return "n=" + std::to_string(s.count) + " x=" + Decimal(s.sumX) + " y=" + Decimal(s.sumY) +
           " xx=" + Decimal(s.sumXX) + " yy=" + Decimal(s.sumYY) + " xy=" + Decimal(s.sumXY);
}

// One line a body, so that a difference shows which body and which field.
std::string Describe(const std::vector<LabelledBody>& bodies) {
    std::string text;
    for (const LabelledBody& b : bodies) {
        text += Describe(b.sums) + " box=" + std::to_string(b.box.x) + "," +
                std::to_string(b.box.y) + " " + std::to_string(b.box.width) + "x" +
                std::to_string(b.box.height) + (b.touchesEdge ? " edge" : "") + "\n";
    }
    return text;
}

// '#' is body.
Bitmap MaskOf(const std::vector<std::string>& rows) {
    // The first row sets the width, so there must be at least one row and none may be longer than
    // the first. The loop sets the '#' pixels only and relies on a new mask being all background.
    Bitmap mask(static_cast<std::int32_t>(rows[0].size()), static_cast<std::int32_t>(rows.size()),
                PixelFormat::Mask1);
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            if (rows[y][x] == '#')
                mask.SetPixel(static_cast<std::int64_t>(x), static_cast<std::int64_t>(y), clBlack);
        }
    }
    return mask;
}

PixelBox Whole(const Bitmap& mask) {
    return {0, 0, mask.Width(), mask.Height()};
}

LabellingOptions Options(const Bitmap& mask, Connectivity connectivity = Connectivity::Eight) {
    LabellingOptions options;
    options.connectivity = connectivity;
    options.bounds = Whole(mask);
    return options;
}

TEST(LabelBodies, MatchesTheFloodFillOnRandomMasks) {
    // The fixed seed gives the same generator output on each run, so a round named in a failure
    // can be run again. Adding or removing a draw anywhere in the loop changes all the rounds
    // after it.
    std::mt19937 random(20240611);
    int tooMany = 0;
    for (int round = 0; round < 3000; ++round) {
        // Mostly small masks; some wider than a word, to cross word boundaries.
        const bool wide = round % 5 == 0;
        const std::int32_t w = 1 + static_cast<std::int32_t>(random() % (wide ? 200 : 40));
        const std::int32_t h = 1 + static_cast<std::int32_t>(random() % 30);
        Bitmap mask(w, h, PixelFormat::Mask1);
        const auto density = static_cast<double>(random() % 90 + 5) / 100;
        std::bernoulli_distribution black(density);
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x)
                if (black(random)) mask.SetPixel(x, y, clBlack);

        LabellingOptions o;
        o.connectivity = random() % 2 ? Connectivity::Eight : Connectivity::Four;
        o.fillHoles = random() % 2;
        o.order = static_cast<Orientation>(1 + random() % 8);
        o.bounds = Whole(mask);
        if (random() % 2) {
            // Bounds inside the mask, or reaching past it.
            o.bounds.x = static_cast<std::int32_t>(random() % w) - (random() % 4 == 0);
            // Either origin may be -1, and a size may exceed the mask's by one. For w = 10, x lies
            // in -1 to 9 and the width in 1 to 11, so the bounds can start before the mask, end
            // beyond it, or both.
            o.bounds.y = static_cast<std::int32_t>(random() % h) - (random() % 4 == 0);
            o.bounds.width = 1 + static_cast<std::int32_t>(random() % (w + 1));
            o.bounds.height = 1 + static_cast<std::int32_t>(random() % (h + 1));
        }
        if (random() % 3 == 0) o.minPixels = 1 + random() % 6;
        o.excludeEdgeBodies = random() % 3 == 0;
        // A limit of 0 to 11 is low enough for many masks to exceed it, which keeps the throwing
        // branch below in use.
        if (random() % 4 == 0) o.maxBodies = random() % 12;

        std::vector<LabelledBody> expected;
        // False means that the reference found more bodies than the limit allows, and LabelBodies
        // must then throw instead of returning a shortened list.
        const bool fits = testing::ReferenceLabels(mask, o, expected);
        SCOPED_TRACE("round " + std::to_string(round));
        if (!fits) {
            ++tooMany;
            EXPECT_THROW(LabelBodies(mask, o), TooManyBodies);
            continue;
        }
        // The text has one line per body in the order returned, so this compares the numbering for
        // the chosen orientation as well as the sums, boxes and edge flags.
        EXPECT_EQ(Describe(LabelBodies(mask, o)), Describe(expected));
    }
    // Guards the test itself: if the random options hardly ever passed the limit, the check for
    // the exception would prove little.
    EXPECT_GT(tooMany, 50);
}

struct Fixture {
    std::string name;
    std::vector<std::string> rows;
    Connectivity connectivity;
    bool fillHoles;
    std::vector<std::int64_t> pixels;  // of each body, in order
};

// The shapes where a labeller goes wrong: corners, merges from below, nesting.
TEST(LabelBodies, FixturesHaveTheirBodies) {
    const std::vector<std::string> diagonal = {"#..", ".#.", "..#"};
    // The arms of the U meet only in the third row, so a scan from the top sees two bodies until
    // then: 2 + 2 + 5 = 9 pixels. The right bar has 4 and the bottom bar 6, and those two touch
    // only at a corner, so eight neighbours join them into 10.
    const std::vector<std::string> u = {"#...#.#", "#...#.#", "#####.#", "......#", "######."};
    // The background winds from the centre out to the bottom edge, so nothing is enclosed and
    // filling must leave the 45 pixels as they are.
    const std::vector<std::string> spiral = {"#########", "#.......#", "#.#####.#",
                                             "#.#...#.#", "#.#.#.#.#", "#.#.###.#",
                                             "#.#.....#", "#.#######", "#........"};
    // The ring has 24 pixels around a 5 x 5 interior. Filling takes in the 24 white pixels and the
    // island, giving 7 x 7 = 49 in one body, so the island must no longer be reported separately.
    const std::vector<std::string> ringIsland = {".........", ".#######.", ".#.....#.",
                                                 ".#.....#.", ".#..#..#.", ".#.....#.",
                                                 ".#.....#.", ".#######.", "........."};
    // Closed for eight neighbours; the background leaks through the corners for four.
    const std::vector<std::string> diamond = {"...#...", "..#.#..", ".#...#.", "..#.#..",
                                              "...#..."};
    // The diamond's 8 pixels enclose 5, hence 13 when filled by eight neighbours. By four they are
    // 8 separate bodies that enclose nothing.
    const std::vector<Fixture> fixtures = {
        {"diagonal by eight", diagonal, Connectivity::Eight, false, {3}},
        {"diagonal by four", diagonal, Connectivity::Four, false, {1, 1, 1}},
        {"U merging below", u, Connectivity::Four, false, {9, 4, 6}},
        {"U and the bar that joins the row below at a corner",
         u,
         Connectivity::Eight,
         false,
         {9, 10}},
        {"spiral", spiral, Connectivity::Four, false, {45}},
        {"open spiral filled", spiral, Connectivity::Four, true, {45}},
        {"ring and island", ringIsland, Connectivity::Eight, false, {24, 1}},
        {"ring and island filled", ringIsland, Connectivity::Eight, true, {49}},
        {"ring and island filled by four", ringIsland, Connectivity::Four, true, {49}},
        {"diamond filled by eight", diamond, Connectivity::Eight, true, {13}},
        {"diamond by four", diamond, Connectivity::Four, true, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        const Bitmap mask = MaskOf(f.rows);
        LabellingOptions o = Options(mask, f.connectivity);
        o.fillHoles = f.fillHoles;
        const std::vector<LabelledBody> bodies = LabelBodies(mask, o);
        std::vector<std::int64_t> pixels;
        for (const LabelledBody& b : bodies) pixels.push_back(b.sums.count);
        EXPECT_EQ(pixels, f.pixels);
        std::vector<LabelledBody> expected;
        ASSERT_TRUE(testing::ReferenceLabels(mask, o, expected));
        EXPECT_EQ(Describe(bodies), Describe(expected));
    }
}

TEST(LabelBodies, ReadsOnlyTheBoundsWhoseBorderIsTheEdge) {
    const Bitmap mask = MaskOf({"#######", "#.....#", "#.##..#", "#.##.##", "#.....#", "#######"});
    LabellingOptions o = Options(mask);
    // Columns 1 to 4 and rows 1 to 3, which leaves out the frame and the pixel at (5, 3). The 2 x
    // 2 block is all that remains, and its sums and box are still expected in the coordinates of
    // the mask, not of the bounds.
    o.bounds = {1, 1, 4, 3};
    const std::vector<LabelledBody> bodies = LabelBodies(mask, o);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0].sums.count, 4);
    EXPECT_EQ(bodies[0].sums.sumX, 2 + 3 + 2 + 3);
    EXPECT_EQ(bodies[0].box.x, 2);
    EXPECT_EQ(bodies[0].box.y, 2);
    EXPECT_EQ(bodies[0].box.width, 2);
    EXPECT_EQ(bodies[0].box.height, 2);
    EXPECT_TRUE(bodies[0].touchesEdge);  // on the bottom row of the bounds
    o.excludeEdgeBodies = true;
    EXPECT_TRUE(LabelBodies(mask, o).empty());
    // One more row puts a blank row 4 below the block, so it no longer touches the edge of the
    // bounds.
    o.bounds = {1, 1, 4, 4};
    ASSERT_EQ(LabelBodies(mask, o).size(), 1u);
    EXPECT_FALSE(LabelBodies(mask, o)[0].touchesEdge);
}

TEST(LabelBodies, NumbersInTheRowsOfTheUprightPicture) {
    // A at (3, 0), B at (0, 2), C at (2, 2) in a stored picture of 4 x 3.
    const Bitmap mask = MaskOf({"...#", "....", "#.#."});
    // BottomRight puts stored (x, y) at (3 - x, 2 - y): C (1, 0), B (3, 0), A (0, 2). The three
    // bodies have different stored columns, so the column alone identifies each one. The order
    // changes only the sequence; the boxes stay in stored coordinates.
    struct Case {
        Orientation order;
        std::vector<std::int32_t> columns;  // the stored column of each body, in order
    };
    // Upright, RightTop puts stored (x, y) at (2 - y, x): B (0, 0), C (0, 2), A (2, 3).
    // LeftBottom puts it at (y, 3 - x): A (0, 0), C (2, 1), B (2, 3).
    for (const Case& c :
         {Case{Orientation::TopLeft, {3, 0, 2}}, Case{Orientation::RightTop, {0, 2, 3}},
          Case{Orientation::LeftBottom, {3, 2, 0}}, Case{Orientation::BottomRight, {2, 0, 3}}}) {
        LabellingOptions o = Options(mask);
        o.order = c.order;
        std::vector<std::int32_t> columns;
        for (const LabelledBody& b : LabelBodies(mask, o)) columns.push_back(b.box.x);
        EXPECT_EQ(columns, c.columns) << static_cast<int>(c.order);
    }
}

// Counts the rows the labelling has started: it asks once a row whether to go on.
class RowCount final : public InterruptionCheck {
  public:
    bool StopRequested() override {
        ++rows;
        return false;
    }
    int rows = 0;
};

TEST(ForEachBody, HandsEachBodyOutOnceNoEarlierOneCanAppear) {
    // Dots in rows 1, 3 and 5; a bar down column 0 that the dots to its right close before.
    const Bitmap dots =
        MaskOf({".......", ".#.#.#.", ".......", ".#.#.#.", ".......", ".#.#.#.", "......."});
    const Bitmap bar = MaskOf({"#.##", "#...", "#..#", "#...", "...."});
    struct Case {
        const Bitmap& mask;
        Orientation order;
        std::vector<int> rowsRead;  // when each body came, in the order of the numbers
    };
    const std::vector<Case> cases = {
        // A dot's row is followed by an empty one that closes it.
        {dots, Orientation::TopLeft, {3, 3, 3, 5, 5, 5, 7, 7, 7}},
        // Read from the bottom, the upright picture's row order.
        {dots, Orientation::BottomRight, {3, 3, 3, 5, 5, 5, 7, 7, 7}},
        // Upright rows are stored columns: a later stored row can hold a lower number.
        {dots, Orientation::RightTop, {7, 7, 7, 7, 7, 7, 7, 7, 7}},
        // Body 2 (row 0) closes after row 1 but waits for the bar, body 3 comes after both.
        {bar, Orientation::TopLeft, {5, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.order));
        LabellingOptions o = Options(c.mask);
        o.order = c.order;
        RowCount count;
        const ScopedInterruption scope(count);
        std::vector<int> rowsRead;
        std::vector<LabelledBody> handed;
        ForEachBody(c.mask, o, [&](const LabelledBody& b) {
            rowsRead.push_back(count.rows);
            handed.push_back(b);
        });
        EXPECT_EQ(rowsRead, c.rowsRead);
        EXPECT_EQ(Describe(handed), Describe(LabelBodies(c.mask, o)));
    }
}

TEST(LabelBodies, RaisesPastTheLimitOfBodies) {
    const Bitmap mask = MaskOf({"#.#.#", ".....", "#.#.#"});
    LabellingOptions o = Options(mask);
    // The six pixels are separate even by eight neighbours, and a count equal to the limit is
    // still allowed.
    o.maxBodies = 6;
    EXPECT_EQ(LabelBodies(mask, o).size(), 6u);
    o.maxBodies = 5;
    try {
        LabelBodies(mask, o);
        // Ends the test as failed when nothing is thrown; without it a missing exception would
        // pass unnoticed.
        FAIL() << "no error";
    } catch (const TooManyBodies& e) {
        EXPECT_EQ(e.Limit(), 5);
        EXPECT_EQ(e.Message(), "more than 5 bodies");
    }
    // The limit counts what the filters keep.
    o.excludeEdgeBodies = true;
    // All six pixels lie on the top or bottom row, so the filter drops each of them and the limit
    // of 5 is not reached.
    EXPECT_TRUE(LabelBodies(mask, o).empty());
}

TEST(LabelBodies, AddsUpToTheSumsOfTheWholeMask) {
    // Wider than 2^20 columns: the sums take their 128-bit closed forms.
    Bitmap mask((1 << 20) + 300, 3, PixelFormat::Mask1);
    // The steps repeat as 6, 5, 3, so no two pixels of this row touch. Three pixels in every 14
    // columns make about 225,000 bodies, which is why the limit is raised below.
    for (std::int32_t x = 5; x < mask.Width(); x += 1 + x % 7) mask.SetPixel(x, 1, clBlack);
    // This run crosses column 2^20 and joins the pixels of row 1 that lie above it.
    for (std::int32_t x = (1 << 20) - 10; x < mask.Width() - 3; ++x) mask.SetPixel(x, 2, clBlack);
    LabellingOptions o = Options(mask);
    o.maxBodies = 1 << 20;
    MaskSums total;
    for (const LabelledBody& b : LabelBodies(mask, o)) total += b.sums;
    EXPECT_EQ(Describe(total), Describe(SumMask(mask)));
}

// The peak resident memory since the last reset, in bytes; the reset sets it to what is
// resident now.
std::int64_t PeakResident() {
    // The result is negative when the file can't be opened or has no VmHWM line. Lines that don't
    // match leave kib at -1, and a match is converted from KiB, so 2048 becomes 2097152.
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long long kib = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %lld kB", &kib) == 1) break;
    std::fclose(status);
    return kib * 1024;
}

bool ResetPeakResident() {
    std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (!refs) return false;
    // Writing 5 asks Linux to reset the peak. The stream is buffered, so a refused write may show
    // up only at fclose; both results are checked, and the file is closed even if fputs failed.
    const bool written = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && written;
}

// 16384 x 16384 pixels of alternate black and white: 2^27 bodies by four neighbours.
Bitmap Checkerboard(std::int32_t side) {
    Bitmap mask(side, side, PixelFormat::Mask1);
    // 0x55 and 0xAA are the same alternating bits shifted by one pixel, so neighbouring rows are
    // opposite.
    for (std::int32_t y = 0; y < side; ++y)
        std::memset(mask.Row(y), (y % 2) ? 0xAA : 0x55, mask.Stride());
    return mask;
}

TEST(LabelBodies, StopsAtTheLimitOnAHugeCheckerboard) {
    const bool reset = ResetPeakResident();
    const std::int64_t before = PeakResident();
    const Bitmap mask = Checkerboard(16384);
    const auto start = std::chrono::steady_clock::now();
    LabellingOptions o = Options(mask, Connectivity::Four);
    // Dropping the first row and column leaves an odd side of 16383, so all four corners have the
    // same colour. The count of edge squares at the end depends on this.
    o.bounds = {1, 1, mask.Width() - 1, mask.Height() - 1};
    EXPECT_THROW(LabelBodies(mask, o), TooManyBodies);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took.count(), 1.0);
    // Without the reset, a higher peak from an earlier test could hide the growth. The allowance
    // is the mask plus 64 MiB; even one byte for each of about 2^27 bodies would take 128 MiB and
    // fail.
    if (reset) {
        const std::int64_t maskBytes = static_cast<std::int64_t>(mask.Stride()) * mask.Height();
        EXPECT_LT(PeakResident() - before, maskBytes + (std::int64_t{64} << 20));
    }
    // By eight neighbours the black squares are one body; filling its holes makes it the whole
    // area but the 4 x 8191 white squares on the edge.
    o.connectivity = Connectivity::Eight;
    o.fillHoles = true;
    const std::vector<LabelledBody> one = LabelBodies(mask, o);
    ASSERT_EQ(one.size(), 1u);
    // Each side has 8191 white squares between its black corners. They lie on the edge of the
    // bounds and so are not holes, while each inner white square is shut in by four black ones.
    EXPECT_EQ(one[0].sums.count, std::int64_t{16383} * 16383 - 4 * 8191);
}

TEST(LabelBodies, FillsHolesWhenTheFloodStackOverflows) {
    // A comb of 2^20 + 2 teeth hanging from a frame open at the bottom: each gap between teeth
    // is a pocket that reaches the bottom edge only through the row under the teeth, from which
    // the flood fans out into more pockets than its stack holds.
    const std::int32_t width = (1 << 21) + 10;
    Bitmap mask(width, 6, PixelFormat::Mask1);
    for (std::int32_t x = 1; x <= width - 2; ++x) mask.SetPixel(x, 1, clBlack);
    for (std::int32_t y = 1; y <= 4; ++y) {
        mask.SetPixel(1, y, clBlack);
        mask.SetPixel(width - 2, y, clBlack);
        for (std::int32_t x = 3; x <= width - 4; x += 2) mask.SetPixel(x, y, clBlack);
    }
    LabellingOptions o = Options(mask);
    o.fillHoles = true;
    const std::vector<LabelledBody> bodies = LabelBodies(mask, o);
    ASSERT_EQ(bodies.size(), 1u);
    // No pocket is closed, so filling must add nothing. A pocket lost when the stack overflows
    // would be taken for a hole and make these sums larger than those of the mask.
    EXPECT_EQ(Describe(bodies[0].sums), Describe(SumMask(mask)));
}

}  // namespace
}  // namespace wirolit
