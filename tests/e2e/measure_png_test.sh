#!/usr/bin/env bash
# A PNG chosen in the real file dialog measures exactly as the picture it was made from: the
# stepped body of e2e_tool, stored with 16-bit samples, opened under Polish settings, detected at
# the threshold 300 (the body sums to 300, a band above it to 301) and measured about an oblique
# axis. The result field must hold exactly the text that e2e_tool works out from the BMP's pixels.
source "$(dirname "$0")/harness.sh"

"$E2E_TOOL" steps "$E2E_DIR/steps.bmp"
convert "$E2E_DIR/steps.bmp" PNG48:"$E2E_DIR/steps.png"
[[ "$(identify -format %z "$E2E_DIR/steps.png")" == 16 ]] || e2e_fail "the PNG has no 16-bit samples"
expected="$("$E2E_TOOL" moment "$E2E_DIR/steps.bmp" 300 oblique 22.5 250 200 2.5 0.3 ,)"

e2e_measure_steps "$E2E_DIR/steps.png" "$expected"
echo "ok"
