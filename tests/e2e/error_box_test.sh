#!/usr/bin/env bash
# Errors reach the user in a box captioned with the program's title, "Wirolit", with the message
# and a full stop. Computing before any picture divides 0 by 0 (no display scale yet, axis at
# column 0); computing after a load but before any detection divides the mass by no body pixels.
# After each box the window carries on and the result field keeps its text.
source "$(dirname "$0")/harness.sh"

convert -size 80x60 xc:white "BMP3:$E2E_DIR/white.bmp"

e2e_start_display
e2e_start_accessibility
e2e_start_app
e2e_wait_window

e2e_click 688 552 # "Oblicz moment bezwladności"
e2e_wait_error_box
[[ "$(xdotool getwindowname "$E2E_BOX")" == Wirolit ]] || e2e_fail "the box's caption is not 'Wirolit'"
text="$(e2e_error_box_text)"
[[ "$text" == "Invalid floating point operation." ]] || e2e_fail "the box says '$text'"
e2e_dismiss_error_box
[[ -z "$(e2e_field_text 716 372)" ]] || e2e_fail "the result field is no longer empty"

e2e_open_file "$E2E_DIR/white.bmp"
e2e_expect_no_error_box
e2e_click 688 552
e2e_expect_error_box "Floating point division by zero."
[[ -z "$(e2e_field_text 716 372)" ]] || e2e_fail "the result field is no longer empty"
e2e_expect_no_error_box

e2e_close_window
e2e_wait_exit 10
[[ "$E2E_APP_STATUS" == 0 ]] || e2e_fail "exit status $E2E_APP_STATUS after closing the window"
echo "ok"
