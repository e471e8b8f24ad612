// The record of the analysis: everything that lives from one event of the window to the next.
// There is one instance for the life of the window.
#pragma once

#include <cstdint>
#include <optional>

#include "axis/axis_kind.h"
#include "platform/bitmap.h"
#include "platform/extended.h"

namespace wirolit {

struct AnalysisState {
    std::optional<Bitmap> SourceBitmap;  // the picture as loaded, full resolution
    std::optional<Bitmap> MaskBitmap;    // object pixels black, background white
    std::int32_t ObjectPixelCount = 0;
    std::int32_t FirstObjectRow = 0;  // image row of the first object pixel found
    std::int32_t LastObjectRow = 0;   // image row of the last object pixel found after the first
    std::int32_t AxisX = 0;           // axis point, display coordinates
    std::int32_t AxisY = 0;
    Extended AxisAngle = 0;  // degrees, oblique axis only
    bool AwaitingAxisPoint = false;
    double DisplayScale = 0;     // display pixels per image pixel
    double Mass = 0;             // kg
    double ReferenceLength = 0;  // m, from the first to the last object row
    double Moment = 0;           // kg m^2
    double AxisSlope = 0;        // display rows per display column
    double AxisIntercept = 0;    // display row where the oblique axis crosses column 0
    TAxisKind AxisKind = akPerpendicular;
};

}  // namespace wirolit
