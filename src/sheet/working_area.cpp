#include "sheet/working_area.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "detection/segmentation.h"
#include "platform/cores.h"
#include "platform/helper_bands.h"

namespace wirolit {

namespace {

constexpr std::int64_t kMaxHistogramBands = 4;
constexpr std::int64_t kMaxBodyBands = 16;

// Clears the columns [begin, end) of a one-bit mask row.
void ClearColumns(std::uint8_t* row, std::int64_t begin, std::int64_t end) {
    std::int64_t c = begin;
    for (; c < end && c % 8 != 0; ++c)
        row[c / 8] = static_cast<std::uint8_t>(row[c / 8] & ~(1u << (c % 8)));
    const std::int64_t whole = (end - c) / 8;
    if (whole > 0) {
        std::memset(row + c / 8, 0, static_cast<std::size_t>(whole));
        c += 8 * whole;
    }
    for (; c < end; ++c) row[c / 8] = static_cast<std::uint8_t>(row[c / 8] & ~(1u << (c % 8)));
}

// The histogram of R + G + B over the spans of rows [top, bottom).
SumHistogram HistogramOfRows(const GrayPicture& picture, const RowSpans& spans, std::int32_t top,
                             std::int32_t bottom) {
    SumHistogram histogram{};
    std::vector<std::uint16_t> sums(static_cast<std::size_t>(picture.width));
    for (std::int32_t y = top; y < bottom; ++y) {
        const auto r = static_cast<std::size_t>(y);
        const std::int32_t begin = spans.begin[r], end = spans.end[r];
        if (end <= begin) continue;
        picture.Sums(y, begin, end, sums.data());
        for (std::int32_t i = 0; i < end - begin; ++i)
            ++histogram[sums[static_cast<std::size_t>(i)]];
    }
    return histogram;
}

}  // namespace

SumHistogram HistogramInside(const GrayPicture& picture, const RowSpans& spans,
                             const PixelBox& box) {
    const auto bands = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        UsableCores(), 1, std::min<std::int64_t>(kMaxHistogramBands, box.height)));
    std::vector<SumHistogram> histograms(static_cast<std::size_t>(bands));
    DoRowsInBands(box.y, box.y + box.height, bands,
                  [&](std::int32_t band, std::int32_t begin, std::int32_t end) {
                      histograms[static_cast<std::size_t>(band)] =
                          HistogramOfRows(picture, spans, begin, end);
                  });
    SumHistogram histogram{};
    for (const SumHistogram& h : histograms) {
        for (std::size_t i = 0; i < histogram.size(); ++i) histogram[i] += h[i];
    }
    return histogram;
}

bool RowSpans::Covers(std::int64_t row, std::int64_t from, std::int64_t to) const {
    if (row < 0 || row >= static_cast<std::int64_t>(begin.size())) return false;
    const auto r = static_cast<std::size_t>(row);
    return begin[r] < end[r] && begin[r] <= from && to <= end[r];
}

std::optional<PixelBox> RowSpans::Box() const {
    std::int32_t left = 0, right = 0, top = -1, bottom = -1;
    for (std::size_t r = 0; r < begin.size(); ++r) {
        if (begin[r] == end[r]) continue;
        if (top < 0) {
            top = static_cast<std::int32_t>(r);
            left = begin[r];
            right = end[r];
        }
        bottom = static_cast<std::int32_t>(r);
        left = std::min(left, begin[r]);
        right = std::max(right, end[r]);
    }
    if (top < 0) return std::nullopt;
    return PixelBox{left, top, right - left, bottom - top + 1};
}

RowSpans SpansInside(const SheetFit& fit, PlanePoint topLeft, PlanePoint bottomRight,
                     std::int32_t width, std::int32_t height) {
    const std::array<PlanePoint, 4> inner{topLeft, PlanePoint{bottomRight.x, topLeft.y},
                                          bottomRight, PlanePoint{topLeft.x, bottomRight.y}};
    std::array<PlanePoint, 4> seen{};
    for (std::size_t k = 0; k < 4; ++k) seen[k] = fit.sheetToPicture.Map(inner[k]);
    RowSpans spans;
    spans.begin.assign(static_cast<std::size_t>(std::max(height, 0)), 0);
    spans.end.assign(spans.begin.size(), 0);
    for (std::int32_t y = 0; y < height; ++y) {
        double from = INFINITY;
        double to = -INFINITY;
        for (std::size_t k = 0; k < 4; ++k) {
            const PlanePoint a = seen[k];
            const PlanePoint b = seen[(k + 1) % 4];
            if ((a.y <= y && y <= b.y) || (b.y <= y && y <= a.y)) {
                const double x = a.y == b.y ? a.x : a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
                const double other = a.y == b.y ? b.x : x;
                from = std::min({from, x, other});
                to = std::max({to, x, other});
            }
        }
        if (from <= to) {
            const double last = static_cast<double>(width);
            const auto b = static_cast<std::int32_t>(std::clamp(std::ceil(from), 0.0, last));
            const auto e = static_cast<std::int32_t>(std::clamp(std::floor(to) + 1, 0.0, last));
            const auto r = static_cast<std::size_t>(y);
            spans.begin[r] = b;
            spans.end[r] = std::max(b, e);
        }
    }
    return spans;
}

RowSpans WorkingAreaSpans(const SheetFit& fit, const SheetLayout& layout, std::int32_t width,
                          std::int32_t height) {
    const double inset = layout.bodyInsetMm / 1000;
    const std::array<PlanePoint, 4> area = layout.WorkingArea();
    return SpansInside(fit, {area[0].x + inset, area[0].y + inset},
                       {area[2].x - inset, area[2].y - inset}, width, height);
}

Bitmap BodyInside(const GrayPicture& picture, const RowSpans& spans, const CandidateArea& area,
                  BodyTone tone, std::int32_t threshold) {
    if (spans.begin.size() != static_cast<std::size_t>(picture.height))
        throw std::invalid_argument("the spans are not those of the picture's rows");
    Bitmap mask = BlankMask(picture.width, picture.height);
    const auto bands = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        UsableCores(), 1, std::min<std::int64_t>(kMaxBodyBands, picture.height)));
    DoRowsInBands(
        0, picture.height, bands, [&](std::int32_t, std::int32_t top, std::int32_t bottom) {
            std::vector<std::uint16_t> sums(static_cast<std::size_t>(picture.width));
            for (std::int32_t y = std::max(top, area.top); y < std::min(bottom, area.bottom); ++y) {
                const auto r = static_cast<std::size_t>(y);
                const std::int32_t begin = std::max(spans.begin[r], area.left);
                const std::int32_t end = std::min(spans.end[r], area.right);
                if (end <= begin) continue;
                picture.Sums(y, begin, end, sums.data());
                std::uint8_t* bits = mask.Row(y);
                for (std::int32_t x = begin; x < end; ++x) {
                    if (IsBodySum(tone, sums[static_cast<std::size_t>(x - begin)], threshold))
                        bits[x / 8] = static_cast<std::uint8_t>(bits[x / 8] | 1u << (x % 8));
                }
            }
        });
    return mask;
}

void KeepSpans(Bitmap& mask, const RowSpans& spans) {
    if (mask.Format() != PixelFormat::Mask1)
        throw std::invalid_argument("a part of the sheet is kept in a one-bit mask");
    if (spans.begin.size() != static_cast<std::size_t>(mask.Height()))
        throw std::invalid_argument("the spans are not those of the mask's rows");
    for (std::int32_t y = 0; y < mask.Height(); ++y) {
        const auto r = static_cast<std::size_t>(y);
        ClearColumns(mask.Row(y), 0, spans.begin[r]);
        ClearColumns(mask.Row(y), spans.end[r], mask.Width());
    }
}

void KeepInside(Bitmap& mask, const SheetFit& fit, PlanePoint topLeft, PlanePoint bottomRight) {
    KeepSpans(mask, SpansInside(fit, topLeft, bottomRight, mask.Width(), mask.Height()));
}

void KeepWorkingArea(Bitmap& mask, const SheetFit& fit, const SheetLayout& layout) {
    KeepSpans(mask, WorkingAreaSpans(fit, layout, mask.Width(), mask.Height()));
}

}  // namespace wirolit
