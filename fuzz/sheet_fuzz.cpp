// The sheet's path on arbitrary pictures: the markers found, the plane fitted (alone, or with the
// lens from the corners and the outline traced in the picture), the working area's
// spans, its automatic threshold, the paper's grain, the bodies classified in it (from the gray
// picture's sums, which must give the body that the picture itself gives) and summed on the
// sheet's plane. Bytes make a small picture and the paper, or the paper and the marker corners
// themselves (so that the fit, the spans and the sums meet every plane the corners give). Nothing
// may crash, and a measurement that succeeds has finite numbers of the right signs throughout.
//
// Byte 0: bits 0-1 the paper (3 also A4), bit 2 corners instead of pixels, bit 3 pixels of three
// bytes (else one gray byte), bit 4 a light body, bit 5 the lens fitted with the plane. Bytes 1-4
// the width and height, little-endian, 1 to 640 and 1 to 480. Then the pixels row by row, white
// past the bytes; or markers of 17 bytes each: the ID, then four corners of two little-endian int16
// in sixteenths of a pixel.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "detection/auto_threshold.h"
#include "detection/segmentation.h"
#include "platform/errors.h"
#include "sheet/camera.h"
#include "sheet/gray_picture.h"
#include "sheet/homography.h"
#include "sheet/lens_fit.h"
#include "sheet/markers.h"
#include "sheet/paper_grain.h"
#include "sheet/paper_level.h"
#include "sheet/plane_sums.h"
#include "sheet/working_area.h"

namespace {

using namespace wirolit;

void Check(bool holds) {
    if (!holds) std::abort();
}

bool Finite(double v) {
    return std::isfinite(v);
}

std::int32_t Word(const std::uint8_t* p) {
    return p[0] | p[1] << 8;
}

Bitmap PictureOf(const std::uint8_t* data, std::size_t size, std::int32_t width,
                 std::int32_t height, bool colour) {
    Bitmap picture = Bitmap::White(width, height, PixelFormat::Rgb24);
    const std::size_t each = colour ? 3 : 1;
    std::size_t at = 0;
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = picture.Row(y);
        for (std::int32_t x = 0; x < width && at + each <= size; ++x, at += each) {
            for (std::size_t c = 0; c < 3; ++c) row[3 * x + c] = data[at + (colour ? c : 0)];
        }
    }
    return picture;
}

std::vector<DetectedMarker> MarkersOf(const std::uint8_t* data, std::size_t size) {
    std::vector<DetectedMarker> markers;
    for (std::size_t at = 0; at + 17 <= size; at += 17) {
        DetectedMarker m;
        m.id = data[at] % 40;
        for (std::size_t k = 0; k < 4; ++k) {
            const auto coordinate = [&](std::size_t i) {
                return static_cast<std::int16_t>(Word(data + at + 1 + 4 * k + 2 * i)) / 16.0;
            };
            m.corners[k] = {coordinate(0), coordinate(1)};
        }
        markers.push_back(m);
    }
    return markers;
}

void CheckFit(const SheetFit& fit) {
    Check(Finite(fit.rmsPx) && fit.rmsPx >= 0 && fit.rmsPx <= kMaxSheetRmsPx);
    Check(fit.markersUsed >= 3);
    Check(Finite(fit.pixelSizeMinM) && Finite(fit.pixelSizeMaxM));
    Check(0 < fit.pixelSizeMinM && fit.pixelSizeMinM <= fit.pixelSizeMaxM);
    for (const double v : fit.pictureToSheet.m) Check(Finite(v));
    for (const double v : fit.sheetToPicture.m) Check(Finite(v));
    Check(Finite(fit.rmsPxPlaneAlone) && fit.rmsPxPlaneAlone >= 0);
    Check(Finite(fit.lens.k1) && Finite(fit.lens.k2));
    // A lens kept is one to one over the whole picture.
    Check(fit.lens.Straight() ||
          fit.lens.SeenReach() > std::hypot(fit.lens.cx + 0.5, fit.lens.cy + 0.5));
}

void CheckBody(const MassProperties& p) {
    Check(p.pixels > 0);
    Check(Finite(p.areaM2) && p.areaM2 > 0);
    for (const double v :
         {p.centroidM[0], p.centroidM[1], p.centroidPx[0], p.centroidPx[1], p.inertiaXY})
        Check(Finite(v));
    for (const double v : {p.inertiaXX, p.inertiaYY, p.inertiaPolar}) Check(Finite(v) && v >= 0);
    for (const PrincipalAxis& axis : p.principal)
        Check(Finite(axis.momentKgm2) && axis.momentKgm2 >= 0 && Finite(axis.angleDeg));
}

// The command's steps after the fit: the working area, the paper's level, the threshold of
// contrast to it, the paper's grain, the body in it on the sheet's plane. Under a fixed threshold
// the body classified from the gray picture's sums is the one the picture itself gives.
void MeasureInWorkingArea(Bitmap picture, const SheetFit& fit, const SheetLayout& layout,
                          BodyTone tone) {
    const GrayPicture gray = GrayOf(picture);
    const RowSpans spans = WorkingAreaSpans(fit, layout, gray.width, gray.height);
    const std::optional<PixelBox> box = spans.Box();
    if (!box) return;
    const PaperLevel paper(gray, spans, *box, 4, {});
    BodyRule rule;
    rule.tone = tone;
    rule.threshold = 383;
    rule.region = *box;
    const CandidateArea area = CandidateAreaOf(rule, gray.width, gray.height, Orientation::TopLeft);
    MaskSink sink(rule);
    sink.Take(std::move(picture));
    DetectedBody expected = sink.Finish();
    KeepSpans(expected.mask, spans);
    const PaperSplit fixed = BodyAgainstPaper(gray, spans, area, paper,
                                              {.tone = tone, .relative = false, .threshold = 383});
    for (std::int32_t y = 0; y < fixed.mask.Height(); ++y)
        Check(std::memcmp(fixed.mask.Row(y), expected.mask.Row(y), fixed.mask.Stride()) == 0);

    const std::optional<std::int32_t> threshold =
        OtsuThreshold(HistogramsInside(gray, spans, paper).contrasts);
    if (!threshold) return;
    CheckPaperGrain(gray, spans, paper, *threshold, tone);
    PaperSplit split = BodyAgainstPaper(gray, spans, area, paper,
                                        {.tone = tone, .relative = true, .threshold = *threshold});
    Check(split.level >= 0 && split.level <= kMaxChannelSum);
    Check(split.spread >= 0 && split.spread <= 1.5);
    DetectedBody body;
    body.mask = std::move(split.mask);
    if (!BlackBox(body.mask)) return;
    CheckBody(MeasureOnSheet(body.mask, fit, 1.0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const Paper paper = std::array{Paper::A4, Paper::Letter, Paper::A3, Paper::A4}[data[0] & 3];
    const bool corners = (data[0] >> 2) & 1;
    const bool colour = (data[0] >> 3) & 1;
    const BodyTone tone = (data[0] >> 4) & 1 ? BodyTone::Light : BodyTone::Dark;
    const bool lens = (data[0] >> 5) & 1;
    const std::int32_t width = 1 + Word(data + 1) % 640;
    const std::int32_t height = 1 + Word(data + 3) % 480;
    const SheetLayout& layout = LayoutOf(paper);
    try {
        Bitmap picture;
        std::vector<DetectedMarker> found;
        if (corners) {
            picture = Bitmap::White(width, height, PixelFormat::Rgb24);
            for (std::int32_t y = height / 4; y < height * 3 / 4; ++y)
                for (std::int32_t x = width / 4; x < width * 3 / 4; ++x)
                    picture.SetPixel(x, y, clBlack);
            found = MarkersOf(data + 5, size - 5);
        } else {
            picture = PictureOf(data + 5, size - 5, width, height, colour);
            found = DetectMarkers(GrayOf(picture), layout.markers.size());
            for (const DetectedMarker& m : found)
                for (const PlanePoint& c : m.corners) Check(Finite(c.x) && Finite(c.y));
        }
        const std::vector<DetectedMarker> own = SheetMarkersOrError(found, paper);
        Check(own.size() >= 3);
        const SheetFit fit =
            lens ? FitSheetWithLens(own, layout, GrayOf(picture), AssumedFocalPx(width, height))
                 : FitSheet(own, layout, width, height);
        CheckFit(fit);
        MeasureInWorkingArea(std::move(picture), fit, layout, tone);
    } catch (const Exception&) {
    }
    return 0;
}
