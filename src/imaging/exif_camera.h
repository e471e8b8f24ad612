// The camera's focal length as an EXIF block records it, read through libexif beside the
// orientation (imaging/exif_orientation).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace wirolit {

// The tags of the EXIF directory that give the focal length, each as stored: none when the
// block lacks it or holds it in another form.
struct CameraTags {
    std::optional<double> focal35mm;        // FocalLengthIn35mmFilm, mm
    std::optional<double> focalMm;          // FocalLength, mm
    std::optional<double> planeXPerUnit;    // FocalPlaneXResolution, pixels per unit
    std::optional<double> planeUnitMm;      // FocalPlaneResolutionUnit, in mm (inch 25.4, cm 10)
    std::optional<double> pixelXDimension;  // PixelXDimension: the width the resolution is of

    bool operator==(const CameraTags&) const = default;
};

// The tags of `exif`, taken as OrientationOfExif takes the block (with or without the JPEG
// segment's header). A damaged block gives what it holds whole.
CameraTags CameraTagsOfExif(std::span<const std::uint8_t> exif);

}  // namespace wirolit
