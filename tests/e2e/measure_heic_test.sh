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

unset LC_ALL LC_NUMERIC
e2e_start_display
LANG=pl_PL.UTF-8 e2e_start_app
e2e_wait_window
e2e_open_file "$E2E_DIR/steps.heic"
e2e_expect_no_error_box

# The slider follows "Wzorcowa odległość" in the tab order. From 260: page keys step 2, arrows 1.
e2e_click 320 548
e2e_keys Tab
for ((i = 0; i < 19; i++)); do e2e_keys Page_Up; done
e2e_keys Right Right

e2e_click 688 512 # "Wykrywaj obiekt"
e2e_expect_no_error_box
e2e_click 664 112 # "Skośna"
e2e_set_field 720 164 "22,5"
e2e_click 716 204 # "Wybierz"
e2e_expect_no_error_box
e2e_click $((E2E_VIEW_X + 250)) $((E2E_VIEW_Y + 200))
e2e_set_field 180 548 "2,5"
e2e_set_field 320 548 "0,3"
e2e_click 688 552 # "Oblicz moment bezwladności"
e2e_expect_no_error_box

moment="$(e2e_field_text 716 372)"
[[ "$moment" == "$expected" ]] || e2e_fail "the result is '$moment', not '$expected'"

e2e_close_window
e2e_wait_exit 10
[[ "$E2E_APP_STATUS" == 0 ]] || e2e_fail "exit status $E2E_APP_STATUS after closing the window"
echo "ok"
