#!/usr/bin/env bash
# A press on the empty picture view of the real program draws the green cross there, on a white
# picture of the view's size; the rest of the window is untouched.
source "$(dirname "$0")/harness.sh"

# The picture view's top-left corner in the window: GroupBox1 at (8, 8), the view at (53, 21).
view_x=61
view_y=29

e2e_start_display
e2e_start_app
e2e_wait_window

e2e_click $((view_x + 100)) $((view_y + 50))
sleep 0.5
e2e_screenshot after.png

expect_pixel() {
    local actual
    actual="$(e2e_pixel after.png "$1" "$2")"
    [[ "$actual" == "$3" ]] || e2e_fail "pixel ($1, $2) is $actual, not $3"
}
expect_pixel $((view_x + 95)) $((view_y + 50)) "0,255,0"
expect_pixel $((view_x + 100)) $((view_y + 45)) "0,255,0"
expect_pixel $((view_x + 300)) $((view_y + 300)) "255,255,255"
expect_pixel $((view_x + 516)) $((view_y + 387)) "255,255,255"

e2e_close_window
e2e_wait_exit 10
[[ "$E2E_APP_STATUS" == 0 ]] || e2e_fail "exit status $E2E_APP_STATUS after closing the window"
echo "ok"
