#!/usr/bin/env bash
# The real program shows its one window with a 792 x 573 client area at the screen's top-left
# corner and ends with status 0 when the window is closed.
source "$(dirname "$0")/harness.sh"

e2e_start_display
e2e_start_app
e2e_wait_window

size="$(e2e_client_size)"
[[ "$size" == 792x573 ]] || e2e_fail "client area is $size, not 792x573"
position="$(e2e_window_position)"
[[ "$position" == 0,0 ]] || e2e_fail "the window is at $position, not at the top-left corner"
e2e_screenshot window.png
[[ -s "$E2E_DIR/window.png" ]] || e2e_fail "no screenshot of the window"

e2e_close_window
e2e_wait_exit 10
[[ "$E2E_APP_STATUS" == 0 ]] || e2e_fail "exit status $E2E_APP_STATUS after closing the window"
echo "ok"
