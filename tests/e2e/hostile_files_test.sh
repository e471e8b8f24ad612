#!/usr/bin/env bash
# Hostile files chosen one after another in the real dialog. Each ends in an error box captioned
# "Wirolit" or in a new picture; after a refused file the view, the result field and the analysis
# stay as they were (computing again gives the same result), and the window keeps answering.
# A directory typed into the dialog opens it instead of being chosen. At the end the first picture
# loads and measures as before.
source "$(dirname "$0")/harness.sh"

"$E2E_TOOL" noise "$E2E_DIR/noise.bmp"
expected="$("$E2E_TOOL" moment "$E2E_DIR/noise.bmp" 260 perpendicular 0 150 200 1 1 .)"

hostile="$E2E_DIR/hostile"
mkdir -p "$hostile/folder.bmp"
: >"$hostile/empty.jpg"
echo "this is no picture" >"$hostile/text.bmp"
head -c 10 "$E2E_DIR/noise.bmp" >"$hostile/cut_header.bmp"
head -c 5000 "$E2E_DIR/noise.bmp" >"$hostile/cut_pixels.bmp"
# A 24-bit bitmap header claiming 65535 x 65535 pixels, followed by 6 bytes of pixels.
printf 'BM\x3c\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\xff\xff\x00\x00\xff\xff\x00\x00\x01\x00\x18\x00\x00\x00\x00\x00\x06\x00\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x10\x20\x30\x40\x50\x60' \
    >"$hostile/huge.bmp"
[[ "$(stat -c %s "$hostile/huge.bmp")" == 60 ]] || e2e_fail "the huge bitmap is not 60 bytes"
convert -size 160x120 gradient:navy-orange "$E2E_DIR/gradient.ppm"
cjpeg -quality 90 "$E2E_DIR/gradient.ppm" >"$E2E_DIR/gradient.jpg"
head -c $(($(stat -c %s "$E2E_DIR/gradient.jpg") / 2)) "$E2E_DIR/gradient.jpg" >"$hostile/half.jpg"

e2e_start_display
e2e_start_accessibility
e2e_start_app
e2e_wait_window

measure() {
    e2e_open_file "$E2E_DIR/noise.bmp"
    e2e_click 688 512                                        # "Wykrywaj obiekt"
    e2e_click $((E2E_VIEW_X + 150)) $((E2E_VIEW_Y + 200))   # the perpendicular axis
    e2e_click 688 552                                        # "Oblicz moment bezwladności"
    e2e_expect_no_error_box
    local moment
    moment="$(e2e_field_text 716 372)"
    [[ "$moment" == "$expected" ]] || e2e_fail "the result is '$moment', not '$expected'"
}
measure

view() {
    e2e_screenshot shot.png
    convert "$E2E_DIR/shot.png" -crop "580x388+$E2E_VIEW_X+$E2E_VIEW_Y" +repage "$E2E_DIR/$1"
}
same_view() {
    [[ "$(compare -metric AE "$E2E_DIR/$1" "$E2E_DIR/$2" null: 2>&1 || true)" == 0 ]]
}
view measured.png
# The view as it was, once the window has repainted what a closed error box covered.
view_unchanged() {
    local i
    for ((i = 0; i < 20; i++)); do
        view after.png
        same_view measured.png after.png && return 0
        sleep 0.1
    done
    return 1
}

# A file that must be refused with MESSAGE, leaving everything as it was.
refused() {
    e2e_open_file "$1"
    e2e_expect_error_box "$2"
    view_unchanged || e2e_fail "the view changed after refusing $1"
    [[ "$(e2e_field_text 716 372)" == "$expected" ]] || e2e_fail "the result field changed after $1"
}
refused "$hostile/empty.jpg" "JPEG error #41."
refused "$hostile/text.bmp" "Bitmap image is not valid."
refused "$hostile/cut_header.bmp" "Stream read error."
refused "$hostile/missing.bmp" "Cannot open file $hostile/missing.bmp."

# Refused, or read as far as it goes: either way the program carries on.
refused_or_shown() {
    e2e_open_file "$1"
    # A large file takes its time either way: wait for the box or the new picture.
    local i
    for ((i = 0; i < 50; i++)); do
        [[ -n "$(e2e_error_box_window)" ]] && break
        view after.png
        same_view measured.png after.png || break
        sleep 0.2
    done
    if [[ -n "$(e2e_error_box_window)" ]]; then
        e2e_wait_error_box
        echo "$(basename "$1"): refused with '$(e2e_error_box_text)'"
        e2e_dismiss_error_box
        view_unchanged || e2e_fail "the view changed after refusing $1"
    else
        view after.png
        ! same_view measured.png after.png || e2e_fail "neither an error box nor a new picture after $1"
        echo "$(basename "$1"): shown"
    fi
    [[ "$(e2e_field_text 716 372)" == "$expected" ]] || e2e_fail "the result field changed after $1"
}
refused_or_shown "$hostile/huge.bmp"

# A folder typed into the dialog is opened there; cancelling then reads nothing.
e2e_open_dialog
e2e_dialog_enter "$hostile/folder.bmp"
sleep 0.5
[[ -n "$(e2e_dialog_window)" ]] || e2e_fail "the dialog closed on a folder's name"
# The first Escape may only close the name field's completion list.
for ((i = 0; i < 3; i++)); do
    [[ -n "$(e2e_dialog_window)" ]] || break
    xdotool key Escape
    sleep 0.3
done
e2e_wait_dialog_closed
e2e_expect_no_error_box
view_unchanged || e2e_fail "the view changed after the folder"

# The refused files left the mask, the detection and the axis: the same result again.
e2e_set_field 716 372 ""
e2e_click 688 552
e2e_expect_no_error_box
[[ "$(e2e_field_text 716 372)" == "$expected" ]] || e2e_fail "computing again gives another result"

refused_or_shown "$hostile/cut_pixels.bmp"
# A JPEG that ends early is decoded as far as it goes: a new picture, no error.
e2e_open_file "$hostile/half.jpg"
e2e_expect_no_error_box
view after.png
! same_view measured.png after.png || e2e_fail "the cut JPEG was not shown"

measure

e2e_close_window
e2e_wait_exit 10
[[ "$E2E_APP_STATUS" == 0 ]] || e2e_fail "exit status $E2E_APP_STATUS after closing the window"
echo "ok"
