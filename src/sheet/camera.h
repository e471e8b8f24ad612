// The camera that took a photo of the sheet: its focal length in pixels, from the file's EXIF
// tags, from the fitted plane when the photo is slanted enough to fix it, or assumed, and its
// height above the sheet from the plane and that focal length.
#pragma once

#include <cstdint>
#include <optional>

#include "imaging/exif_camera.h"
#include "sheet/homography.h"

namespace wirolit {

enum class FocalSource { Exif, Plane, Assumed };

// The 35 mm film's diagonal, which the equivalent focal lengths are of.
inline constexpr double kFilmDiagonalMm = 43.2666;
// A phone's main camera when nothing says otherwise: 26 mm equivalent.
inline constexpr double kAssumedFocal35mm = 26;
// Equivalent focal lengths outside these are not a camera's: an EXIF tag that gives one is
// ignored.
inline constexpr double kLeastFocal35mm = 8;
inline constexpr double kMostFocal35mm = 1200;
// The plane fixes the focal length only when the photo was taken at least this far from
// straight down.
inline constexpr double kLeastSlantForFocalDeg = 12;

// The focal length in pixels that `tags` give a picture of `width` x `height` pixels:
// FocalLengthIn35mmFilm over the film's diagonal, else FocalLength times the focal plane's
// resolution (scaled from PixelXDimension to the picture's width). None without either; an
// absurd one (a 35 mm equivalent outside kLeastFocal35mm to kMostFocal35mm, a focal length not
// above 0 or above kMostFocal35mm) is none too, and the first such tag's millimetres are left in
// `ignoredMm`.
std::optional<double> FocalOfTags(const CameraTags& tags, std::int32_t width, std::int32_t height,
                                  std::optional<double>& ignoredMm);

// The focal length of kAssumedFocal35mm.
double AssumedFocalPx(std::int32_t width, std::int32_t height);

// The focal length that makes `sheetToPicture` (to a pin-hole picture with its principal point
// at `centre`) a camera's view of a plane, by least squares on the two conditions of a rotation
// (its first two columns orthogonal and of one length); none when they do not fix it: a view
// less slanted than kLeastSlantForFocalDeg, or no positive solution within the equivalents above.
std::optional<double> FocalOfPlane(const Homography& sheetToPicture, PlanePoint centre,
                                   std::int32_t width, std::int32_t height);

// The camera's height in metres above the sheet seen through `sheetToPicture` by a camera of
// `focalPx` with its principal point at `centre`.
double CameraHeightM(const Homography& sheetToPicture, PlanePoint centre, double focalPx);

}  // namespace wirolit
