#!/usr/bin/env bash
# The real program places the axis without a mouse and takes pictures the desktop's ways:
# - after "Wybierz" the arrow keys move the cross-hair from the centre pixel of the empty view
#   (258, 194) and Return sets the green marker there, as a press there does;
# - a drag of two files from another program (XDND) is refused by the drop cursor, and a drag of
#   one picture file dropped on "Wykrywaj obiekt" loads it;
# - a PNG put on the clipboard by another program loads with Ctrl+V, shown as the same picture
#   chosen in the dialog.
source "$(dirname "$0")/harness.sh"

[[ -x "${E2E_DRAG_SOURCE:-}" ]] || e2e_fail "E2E_DRAG_SOURCE does not name the drag source"
"$E2E_TOOL" ramp "$E2E_DIR/ramp.bmp"
"$E2E_TOOL" steps "$E2E_DIR/steps.bmp"
convert "$E2E_DIR/steps.bmp" "$E2E_DIR/steps.png"

e2e_start_display
e2e_start_accessibility
e2e_start_app
e2e_wait_window

expect_pixel() {
    local actual
    actual="$(e2e_pixel "$1" $((E2E_VIEW_X + $2)) $((E2E_VIEW_Y + $3)))"
    [[ "$actual" == "$4" ]] || e2e_fail "$1: view pixel ($2, $3) is $actual, not $4"
}

# "Wybierz" (GroupBox5 at (648, 8), the button at (8, 184) in it).
e2e_click $((648 + 8 + 60)) $((8 + 184 + 12))
sleep 0.3
e2e_keys Right Right shift+Down Return
sleep 0.5
e2e_screenshot placed.png
expect_pixel placed.png $((260 - 5)) 204 "0,255,0"
expect_pixel placed.png 260 $((204 - 5)) "0,255,0"
expect_pixel placed.png $((258 - 5)) 194 "255,255,255"
expect_pixel placed.png 300 300 "255,255,255"

# Drags from the drag source to client (X, Y) of the window and prints how the drag ended.
drag_to() {
    local x="$1" y="$2"
    shift 2
    "$E2E_DRAG_SOURCE" "$@" >"$E2E_DIR/drag.out" 2>"$E2E_DIR/drag.err" &
    local source=$! i
    for ((i = 0; i < 100; i++)); do
        [[ -n "$(xdotool search --onlyvisible --name '^Drag source$' 2>/dev/null)" ]] && break
        sleep 0.1
    done
    sleep 0.3
    xdotool mousemove --sync 1000 200 mousedown 1
    sleep 0.3
    local position left top
    position="$(e2e_window_position)"
    left="${position%,*}"
    top="${position#*,}"
    for ((i = 1; i <= 10; i++)); do
        xdotool mousemove --sync $((1000 + (left + x - 1000) * i / 10)) $((200 + (top + y - 200) * i / 10))
        sleep 0.1
    done
    sleep 0.3
    xdotool mouseup 1
    for ((i = 0; i < 50; i++)); do
        kill -0 "$source" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$source" 2>/dev/null; then
        kill "$source"
        e2e_fail "the drag source did not end: $(cat "$E2E_DIR/drag.err")"
    fi
    wait "$source" || e2e_fail "the drag source failed: $(cat "$E2E_DIR/drag.err")"
    cat "$E2E_DIR/drag.out"
}

ended="$(drag_to 688 512 "file://$E2E_DIR/ramp.bmp" "file://$E2E_DIR/steps.bmp")"
[[ "$ended" == ignore ]] || e2e_fail "a drag of two files ended as '$ended', not refused"
e2e_expect_no_error_box
e2e_screenshot refused.png
expect_pixel refused.png $((260 - 5)) 204 "0,255,0"
expect_pixel refused.png 0 100 "255,255,255"

ended="$(drag_to 688 512 "file://$E2E_DIR/ramp.bmp")"
[[ "$ended" == copy ]] || e2e_fail "a drag of one picture file ended as '$ended', not as a copy"
e2e_expect_no_error_box
sleep 0.3
e2e_screenshot dropped.png
# The ramp's top half codes its column in red and green over blue 40 (see load_picture_test.sh).
for x in 0 300; do
    read -r _ r g b < <(e2e_view_row dropped.png 100 | awk -v x="$x" '$1 == x')
    column=$((r + 256 * g))
    [[ "$b" == 40 && $column -ge $((x * 640 / 517 - 1)) && $column -le $((x * 640 / 517 + 1)) ]] ||
        e2e_fail "display pixel ($x, 100) after the drop is $r,$g,$b, not the ramp's column $((x * 640 / 517))"
done

view_crop() {
    convert "$E2E_DIR/$1" -crop "580x388+$E2E_VIEW_X+$E2E_VIEW_Y" +repage "$E2E_DIR/$2"
}
xclip -selection clipboard -t image/png -i "$E2E_DIR/steps.png"
e2e_keys ctrl+v
e2e_expect_no_error_box
sleep 0.3
e2e_screenshot pasted.png
e2e_open_file "$E2E_DIR/steps.bmp"
e2e_expect_no_error_box
sleep 0.3
e2e_screenshot chosen.png
view_crop pasted.png pasted-view.png
view_crop chosen.png chosen-view.png
view_crop dropped.png dropped-view.png
differing="$(compare -metric AE "$E2E_DIR/pasted-view.png" "$E2E_DIR/chosen-view.png" null: 2>&1 || true)"
[[ "$differing" == 0 ]] || e2e_fail "the pasted picture shows $differing pixels unlike the same picture chosen in the dialog"
differing="$(compare -metric AE "$E2E_DIR/dropped-view.png" "$E2E_DIR/chosen-view.png" null: 2>&1 || true)"
[[ "$differing" != 0 ]] || e2e_fail "the chosen picture looks like the dropped one: the comparison shows nothing"

e2e_close_window
e2e_wait_exit 10
[[ "$E2E_APP_STATUS" == 0 ]] || e2e_fail "exit status $E2E_APP_STATUS after closing the window"
echo "ok"
