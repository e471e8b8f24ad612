#!/usr/bin/env bash
# A HEIC picture, as a phone writes them, chosen in the real file dialog and measured under
# Polish settings. The result field must hold exactly the text that e2e_tool works out from the
# pixels that heif-convert, a decoder independent of the program, gives for the same file. The
# body's sum is 300 and a band above it sums to more, so that a picture decoded otherwise
# changes the result.
source "$(dirname "$0")/harness.sh"

"$E2E_TOOL" steps "$E2E_DIR/steps.bmp"
convert "$E2E_DIR/steps.bmp" -define png:color-type=2 "$E2E_DIR/steps.png"
heif-enc -L -p chroma=444 --matrix_coefficients=0 -o "$E2E_DIR/steps.heic" "$E2E_DIR/steps.png" \
    >/dev/null
heif-convert "$E2E_DIR/steps.heic" "$E2E_DIR/decoded.png" >/dev/null
convert "$E2E_DIR/decoded.png" -type TrueColor "BMP3:$E2E_DIR/decoded.bmp"
expected="$("$E2E_TOOL" moment "$E2E_DIR/decoded.bmp" 300 oblique 22.5 250 200 2.5 0.3 ,)"

e2e_measure_steps "$E2E_DIR/steps.heic" "$expected"
echo "ok"
