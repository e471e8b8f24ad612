#!/usr/bin/env bash
# A 640 x 480 picture chosen in the real file dialog is shown 517 x 388 at the view's place, each
# display pixel a copy of one picture pixel (nearest neighbour, no blending). The top half of the
# picture codes its column in red and green, the bottom half its row in green and blue, so every
# display pixel tells which picture pixel it copies.
source "$(dirname "$0")/harness.sh"

"$E2E_TOOL" ramp "$E2E_DIR/ramp.bmp"

e2e_start_display
e2e_start_app
e2e_wait_window
e2e_screenshot before.png
background="$(e2e_pixel before.png $((E2E_VIEW_X + 200)) $((E2E_VIEW_Y + 100)))"
e2e_open_file "$E2E_DIR/ramp.bmp"
e2e_expect_no_error_box
sleep 0.3
e2e_screenshot shown.png

# Reads "X R G B" lines of one display row (or "Y R G B" of one column) and checks that display
# pixel X copies picture column X * 640 / 517, give or take the one that the stretch routine's
# rounding picks, never going back; likewise for rows, 480 onto 388, from display row FIRST on.
check_copies() {
    local kind="$1" size="$2" shown="$3" first="${4:-0}"
    awk -v kind="$kind" -v size="$size" -v shown="$shown" -v first="$first" '
        function fail(why) { print kind " " $1 ": " why; bad = 1; exit 1 }
        $1 < first || $1 >= shown { next }
        {
            if (kind == "column") { if ($4 != 40 || $3 > 2) fail("not a copy: " $2 "," $3 "," $4); source = $2 + 256 * $3 }
            else { if ($2 != 250 || $3 < 10 || $3 > 11) fail("not a copy: " $2 "," $3 "," $4); source = 256 * ($3 - 10) + $4 }
            ideal = $1 * size / shown
            if (source < int(ideal) - 1 || source > int(ideal) + 1) fail("copies " source ", not about " ideal)
            if (count > 0 && source < previous) fail("copies " source " after " previous)
            previous = source; count++
        }
        END { if (!bad && count != shown - first) { print kind ": " count " of " shown - first " pixels checked"; exit 1 } }'
}

e2e_view_row shown.png 100 | check_copies column 640 517 || e2e_fail "display row 100 is no nearest-neighbour copy"
e2e_view_row shown.png 0 | check_copies column 640 517 || e2e_fail "display row 0 is no nearest-neighbour copy"
for x in 0 300 516; do
    convert "$E2E_DIR/shown.png" -crop "1x388+$((E2E_VIEW_X + x))+$E2E_VIEW_Y" +repage txt:- |
        awk -F'[,:() ]+' 'NR > 1 { print $2, $3, $4, $5 }' | check_copies row 480 388 194 ||
        e2e_fail "display column $x is no nearest-neighbour copy in the bottom half"
done

# The view ends after 517 columns and 388 rows: beyond them lies the group box as before.
for point in "517 100" "530 300" "200 388" "516 395"; do
    read -r x y <<<"$point"
    actual="$(e2e_pixel shown.png $((E2E_VIEW_X + x)) $((E2E_VIEW_Y + y)))"
    [[ "$actual" == "$background" ]] ||
        e2e_fail "view pixel ($x, $y) is $actual, not the background $background outside the picture"
done

e2e_close_window
e2e_wait_exit 10
[[ "$E2E_APP_STATUS" == 0 ]] || e2e_fail "exit status $E2E_APP_STATUS after closing the window"
echo "ok"
