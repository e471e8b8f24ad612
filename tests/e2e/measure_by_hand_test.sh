#!/usr/bin/env bash
# A whole measurement done the way a person does it (e2e_measure_steps: the dialog, the slider
# moved with the keyboard to 300, detection, an oblique axis at 22,5 degrees placed by a press,
# mass and length typed with the decimal comma). The result field must hold exactly the text
# worked out by e2e_tool from the picture's pixels. The body's sum is 300 and a band above it sums
# to 301, so a slider one step off either way changes the result (or finds nothing at all).
source "$(dirname "$0")/harness.sh"

"$E2E_TOOL" steps "$E2E_DIR/steps.bmp"
expected="$("$E2E_TOOL" moment "$E2E_DIR/steps.bmp" 300 oblique 22.5 250 200 2.5 0.3 ,)"

e2e_measure_steps "$E2E_DIR/steps.bmp" "$expected"
echo "ok"
