#!/usr/bin/env bash
# "Wykrywaj obiekt" on a picture 388 rows high (shown pixel for pixel) puts the mask at the
# slider's default threshold 260 into the view: every pixel away from the two red row lines and
# the green marker equals the mask worked out here from the picture. The red lines lie on the
# first and last body rows; the marker of the axis not yet placed is the cross at the corner.
# A press then places a perpendicular axis: a green cross there and no other change.
source "$(dirname "$0")/harness.sh"

"$E2E_TOOL" noise "$E2E_DIR/noise.bmp"
read -r count first last < <("$E2E_TOOL" mask "$E2E_DIR/noise.bmp" 260 "$E2E_DIR/expected.ppm")
((count > 1000 && first == 100 && last == 370)) ||
    e2e_fail "the test picture gives $count body pixels in rows $first to $last"

e2e_start_display
e2e_start_app
e2e_wait_window
e2e_open_file "$E2E_DIR/noise.bmp"
e2e_click 688 512 # "Wykrywaj obiekt"
e2e_expect_no_error_box
e2e_screenshot detected.png

# The view's 300 x 388 pixels, with the given rectangles (left,top right,bottom) painted over in
# both the screenshot and the expected mask, must be equal.
expect_mask_except() {
    local shot="$1" draw=() rectangle
    shift
    for rectangle in "$@"; do draw+=(-draw "rectangle $rectangle"); done
    convert "$E2E_DIR/$shot" -crop "300x388+$E2E_VIEW_X+$E2E_VIEW_Y" +repage -fill magenta \
        "${draw[@]}" "$E2E_DIR/shown-masked.png"
    convert "$E2E_DIR/expected.ppm" -fill magenta "${draw[@]}" "$E2E_DIR/expected-masked.png"
    local differing
    differing="$(compare -metric AE "$E2E_DIR/shown-masked.png" "$E2E_DIR/expected-masked.png" \
        null: 2>&1 || true)"
    [[ "$differing" == 0 ]] || e2e_fail "$differing pixels of the view differ from the mask ($shot)"
}
lines=("0,$((first - 3)) 299,$((first + 3))" "0,$((last - 3)) 299,$((last + 3))")
corner="0,0 12,12"
expect_mask_except detected.png "${lines[@]}" "$corner"

expect_pixel() {
    local actual
    actual="$(e2e_pixel "$1" $((E2E_VIEW_X + $2)) $((E2E_VIEW_Y + $3)))"
    [[ "$actual" == "$4" ]] || e2e_fail "$1: view pixel ($2, $3) is $actual, not $4"
}
for x in 20 150 299; do
    expect_pixel detected.png "$x" "$first" "255,0,0"
    expect_pixel detected.png "$x" "$last" "255,0,0"
done
expect_pixel detected.png 6 0 "0,255,0"
expect_pixel detected.png 0 6 "0,255,0"

e2e_click $((E2E_VIEW_X + 150)) $((E2E_VIEW_Y + 200))
sleep 0.3
e2e_screenshot placed.png
for point in "150 200" "141 200" "159 200" "150 191" "150 209"; do
    read -r x y <<<"$point"
    expect_pixel placed.png "$x" "$y" "0,255,0"
done
expect_mask_except placed.png "${lines[@]}" "$corner" "138,188 162,212"

e2e_close_window
e2e_wait_exit 10
[[ "$E2E_APP_STATUS" == 0 ]] || e2e_fail "exit status $E2E_APP_STATUS after closing the window"
echo "ok"
