// A drawn Rgb24 picture as a QImage, for reading its pixels back by colour.
#pragma once

#include <QImage>

#include "platform/bitmap.h"

inline QImage ImageOf(const wirolit::Bitmap& pixels) {
    return QImage(pixels.Bits(), pixels.Width(), pixels.Height(),
                  static_cast<qsizetype>(pixels.Stride()), QImage::Format_BGR888)
        .convertToFormat(QImage::Format_RGB32);
}
