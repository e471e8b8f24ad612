#!/usr/bin/env bash
# A picture named on the command line is loaded once the window is up, as if chosen in the file
# dialog: it is shown, and the dialog then opens in its folder with its name filled in, so that
# Return alone loads it again. A picture that cannot be read gives the load's own error box over
# the window, the same box the dialog gives for it.
source "$(dirname "$0")/harness.sh"

"$E2E_TOOL" ramp "$E2E_DIR/ramp.bmp"
mkdir "$E2E_DIR/other"
printf 'not a picture at all' >"$E2E_DIR/other/broken.bmp"

# Display pixel (200, 100) copies picture column 247 of the ramp's top half: red 247, green 0,
# blue 40 give or take the neighbouring column; the detection mask is white there. Each waits up
# to five seconds for the view to show it.
view_pixel() {
    e2e_screenshot "$1"
    e2e_pixel "$1" $((E2E_VIEW_X + 200)) $((E2E_VIEW_Y + 100))
}
is_ramp() {
    local r g b
    IFS=, read -r r g b <<<"$1"
    [[ $b == 40 && $g == 0 && $r -ge 246 && $r -le 248 ]]
}
expect_view() {
    local kind="$1" shot="$2" why="$3" pixel i
    for ((i = 0; i < 50; i++)); do
        pixel="$(view_pixel "$shot")"
        if [[ $kind == ramp ]]; then is_ramp "$pixel" && return 0; fi
        if [[ $kind == mask ]]; then [[ $pixel == 255,255,255 ]] && return 0; fi
        sleep 0.1
    done
    e2e_fail "$why: view pixel (200, 100) is $pixel, not the $kind's"
}

# Return in the dialog as it opens, without typing.
dialog_return() {
    e2e_open_dialog
    xdotool mousemove --window "$E2E_DIALOG" 10 10
    xdotool windowfocus --sync "$E2E_DIALOG" 2>/dev/null || true
    xdotool key --clearmodifiers Return
    e2e_wait_dialog_closed
}

e2e_start_display
e2e_start_accessibility
# A name relative to the working folder is found there.
cd "$E2E_DIR"
e2e_start_app ramp.bmp
cd - >/dev/null
e2e_wait_window
# Without an icon theme that has it, the window carries the icon built into the program.
icons="$(xprop -id "$E2E_WINDOW" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')"
[[ "$icons" == *"Icon (16 x 16)"*"Icon (128 x 128)"* ]] || e2e_fail "the window's icons are: $icons"
expect_view ramp argument.png "after the start"
e2e_expect_no_error_box

e2e_click 688 512 # "Wykrywaj obiekt": the mask replaces the picture
expect_view mask mask.png "after detection"
dialog_return
expect_view ramp again.png "after Return in the dialog"
e2e_expect_no_error_box
e2e_close_window
e2e_wait_exit 10
[[ "$E2E_APP_STATUS" == 0 ]] || e2e_fail "exit status $E2E_APP_STATUS after closing the window"

e2e_start_app "$E2E_DIR/other/broken.bmp"
e2e_wait_window
e2e_wait_error_box
from_argument="$(e2e_error_box_text)"
[[ -n "$from_argument" ]] || e2e_fail "the error box for the broken picture says nothing"
e2e_dismiss_error_box
dialog_return
e2e_wait_error_box
from_dialog="$(e2e_error_box_text)"
[[ "$from_argument" == "$from_dialog" ]] ||
    e2e_fail "the argument's box says '$from_argument', the dialog's '$from_dialog'"
e2e_dismiss_error_box
e2e_close_window
e2e_wait_exit 10
[[ "$E2E_APP_STATUS" == 0 ]] || e2e_fail "exit status $E2E_APP_STATUS after closing the window"
echo "ok"
