// The words and numbers that every record format gives the measurement's kinds: the axis's kind
// and angle, the threshold's method, the body's tone, the sheet's edge rule, the orientation tag,
// the sheet's lens and where the camera's focal length came from, and whether records name their
// body.
#pragma once

#include <optional>

#include "measure/request.h"
#include "platform/orientation.h"
#include "sheet/camera.h"

namespace wirolit {

const char* KindName(AxisLine::Kind kind);

// The angle of the named axis in the window's convention; the perpendicular axis has none.
std::optional<double> AxisAngle(const AxisLine& axis);

const char* MethodName(ThresholdMethod method);

// The body's tone as --body names it: dark, light or auto.
const char* ToneName(BodyTone tone);
// "share" or "whole".
const char* EdgeRuleName(EdgeRule rule);

int OrientationTag(Orientation orientation);

// "radial" or "none".
const char* LensName(LensModel lens);

// "exif", "plane" or "assumed".
const char* FocalSourceName(FocalSource source);

// Records of --bodies each and largest name their body and where it lies.
bool NamesBodies(const MeasureRequest& request);

}  // namespace wirolit
