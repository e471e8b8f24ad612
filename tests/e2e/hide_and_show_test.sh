#!/usr/bin/env bash
# Minimising and restoring the window keeps the picture, the drawings on it and every value.
# There is no window manager under the test display, so the window goes away and comes back the
# way a minimise and restore leaves it: unmapped, its contents gone from the screen, then mapped
# again and repainted by the program from what it holds.
source "$(dirname "$0")/harness.sh"

e2e_measure_disc
moment="$(e2e_field_text 716 371)"
[[ "$moment" =~ ^0,12[0-9]*$ ]] || e2e_fail "the result is '$moment' before hiding the window"
e2e_screenshot before.png

xdotool windowunmap --sync "$E2E_WINDOW"
sleep 0.3
xdotool windowmap --sync "$E2E_WINDOW"

# The picture view with the mask, the red row lines and the green cross (the caret of the
# focused field may blink elsewhere in the window), compared once the program has repainted.
view="517x388+$E2E_VIEW_X+$E2E_VIEW_Y"
convert "$E2E_DIR/before.png" -crop "$view" +repage "$E2E_DIR/view-before.png"
[[ "$(e2e_pixel view-before.png 259 194)" == "0,255,0" ]] || e2e_fail "no green cross before hiding"
for ((i = 0; i < 20; i++)); do
    sleep 0.25
    e2e_screenshot after.png
    convert "$E2E_DIR/after.png" -crop "$view" +repage "$E2E_DIR/view-after.png"
    differing="$(compare -metric AE "$E2E_DIR/view-before.png" "$E2E_DIR/view-after.png" null: \
        2>&1 || true)"
    [[ "$differing" == 0 ]] && break
done
[[ "$differing" == 0 ]] || e2e_fail "$differing pixels of the view differ after showing it again"
[[ "$(e2e_field_text 716 371)" == "$moment" ]] || e2e_fail "the result field changed"

# The axis and the detection are still in place: computing again gives the same result.
e2e_click 688 552
sleep 0.3
[[ "$(e2e_field_text 716 371)" == "$moment" ]] ||
    e2e_fail "computing again after showing the window gives another result"

e2e_close_window
e2e_wait_exit 10
[[ "$E2E_APP_STATUS" == 0 ]] || e2e_fail "exit status $E2E_APP_STATUS after closing the window"
echo "ok"
