/*
 * Turns the measurement's enumerations into the words and numbers that the CSV and JSON records
 * share, so a word changed here changes in both. The words are string literals, so callers may
 * keep the pointers or view them without copying.
 */
#include "measure/record_words.h"

namespace wirolit {

// Any value other than None reads as "radial".
const char* LensName(LensModel lens) {
    return lens == LensModel::None ? "none" : "radial";
}

const char* FocalSourceName(FocalSource source) {
    switch (source) {
        case FocalSource::Exif:
            return "exif";
        case FocalSource::Plane:
            return "plane";
        case FocalSource::Assumed:
            // The case that breaks shares the return after the switch, which also gives a value
            // outside the listed cases a word.
            break;
    }
    return "assumed";
}

const char* KindName(AxisLine::Kind kind) {
    switch (kind) {
        case AxisLine::Kind::Vertical:
            return "vertical";
        case AxisLine::Kind::Horizontal:
            return "horizontal";
        case AxisLine::Kind::Oblique:
            return "oblique";
        case AxisLine::Kind::Perpendicular:
            break;
    }
    return "perpendicular";
}

// Only the oblique kind reads `angleDeg`; the others ignore what it holds. The empty result
// becomes an empty CSV field and a JSON null.
std::optional<double> AxisAngle(const AxisLine& axis) {
    switch (axis.kind) {
        case AxisLine::Kind::Vertical:
            return 90.0;
        case AxisLine::Kind::Horizontal:
            return 0.0;
        case AxisLine::Kind::Oblique:
            return axis.angleDeg;
        case AxisLine::Kind::Perpendicular:
            break;
    }
    return std::nullopt;
}

const char* MethodName(ThresholdMethod method) {
    switch (method) {
        case ThresholdMethod::Otsu:
            return "otsu";
        case ThresholdMethod::Triangle:
            return "triangle";
        case ThresholdMethod::Local:
            return "local";
        case ThresholdMethod::Fixed:
            break;
    }
    return "fixed";
}

const char* ToneName(BodyTone tone) {
    switch (tone) {
        case BodyTone::Light:
            return "light";
        case BodyTone::Auto:
            return "auto";
        case BodyTone::Dark:
            break;
    }
    return "dark";
}

const char* EdgeRuleName(EdgeRule rule) {
    return rule == EdgeRule::Whole ? "whole" : "share";
}

int OrientationTag(Orientation orientation) {
    // The enumerators' own numeric values are what the records show, so renumbering them would
    // change the output.
    return static_cast<int>(orientation);
}

bool NamesBodies(const MeasureRequest& request) {
    // True for Each and Largest. Both formats ask this one function, so they agree on when the
    // body's number, box and edge flag appear.
    return request.bodies != BodiesMode::One;
}

}  // namespace wirolit
