#!/usr/bin/env bash
# A whole measurement in the real program under Polish settings: load a picture of a disc
# through the file dialog, detect it, place the perpendicular axis at its centre and compute.
# A disc of uniform density about its centre has the moment m r^2 / 2: with the reference length
# 1 m across its diameter and the mass 1 kg that is 0.125, written with a decimal comma.
source "$(dirname "$0")/harness.sh"

view_x=61
view_y=29

convert -size 200x150 xc:white -fill 'rgb(40,40,60)' -draw "circle 100,75 100,30" \
    "BMP3:$E2E_DIR/disc.bmp"

e2e_start_display
LC_ALL=pl_PL.UTF-8 e2e_start_app
e2e_wait_window
e2e_open_file "$E2E_DIR/disc.bmp"

e2e_click 688 512                              # "Wykrywaj obiekt"
e2e_click $((view_x + 259)) $((view_y + 194))  # the disc's centre, shown 2.587 times enlarged
e2e_click 688 552                              # "Oblicz moment bezwladności"
sleep 0.5
e2e_screenshot measured.png
[[ "$(e2e_pixel measured.png $((view_x + 200)) $((view_y + 150)))" == "0,0,0" ]] ||
    e2e_fail "the view does not show the black mask of the disc"
[[ "$(e2e_pixel measured.png $((view_x + 30)) $((view_y + 300)))" == "255,255,255" ]] ||
    e2e_fail "the view does not show the white background of the mask"

e2e_click 716 371  # the result field
e2e_keys ctrl+a ctrl+c
sleep 0.3
moment="$(e2e_clipboard)"
[[ "$moment" =~ ^0,12[0-9]*$ ]] || e2e_fail "the result is '$moment', not about 0,125"
awk -v m="${moment/,/.}" 'BEGIN { exit !(m > 0.120 && m < 0.130) }' ||
    e2e_fail "the result $moment is not within 0,120 to 0,130"

e2e_close_window
e2e_wait_exit 10
[[ "$E2E_APP_STATUS" == 0 ]] || e2e_fail "exit status $E2E_APP_STATUS after closing the window"
echo "ok"
