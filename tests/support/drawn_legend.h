// The legend of a drawn picture read back by colour: its box, the marks' swatches in it and the
// scale bar's length.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

#include "measure/annotation_legend.h"

// The bounding box of the legend's fill; none when the picture has no legend.
inline std::optional<QRect> LegendBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == wirolit::kLegendFill) box |= QRect(x, y, 1, 1);
    if (box.isNull()) return std::nullopt;
    return box;
}

// The swatches' colours, told apart also where the smoothing of a thin line blends it with the
// fill; the blue is bluer than the body colour that the number's swatch is filled with.
inline bool IsCentroidRed(QRgb c) {
    return qRed(c) - qGreen(c) > 100 && std::abs(qGreen(c) - qBlue(c)) < 30;
}
inline bool IsLeastAxisBlue(QRgb c) {
    return qBlue(c) - qRed(c) > 100 && qBlue(c) - qGreen(c) > 80;
}
inline bool IsLargestAxisOrange(QRgb c) {
    return qRed(c) > 200 && qGreen(c) - qBlue(c) > 50 && qRed(c) - qGreen(c) > 40;
}
inline bool IsAxisGreen(QRgb c) {
    return qGreen(c) - qRed(c) > 60 && qGreen(c) - qBlue(c) > 60;
}

inline bool AnyPixel(const QImage& image, const QRect& box, const std::function<bool(QRgb)>& is) {
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (is(image.pixel(x, y))) return true;
    return false;
}

// The longest run of pixels of exactly `colour` along a row of `box`: the scale bar, in black,
// is far longer than any stroke of the text.
inline int LongestRun(const QImage& image, const QRect& box, QRgb colour) {
    int longest = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        int run = 0;
        for (int x = box.left(); x <= box.right(); ++x) {
            run = image.pixel(x, y) == colour ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

// Whether `pixels` is, within a pixel, the length at `pixelsPerMm` of a round length: 1, 2 or 5
// times a power of ten millimetres.
inline bool IsRoundLength(int pixels, double pixelsPerMm) {
    for (int exponent = -6; exponent <= 6; ++exponent)
        for (const int step : {1, 2, 5})
            if (std::abs(step * std::pow(10.0, exponent) * pixelsPerMm - pixels) <= 1) return true;
    return false;
}
