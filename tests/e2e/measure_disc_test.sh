#!/usr/bin/env bash
# A whole measurement in the real program under Polish settings: load a picture of a disc
# through the file dialog, detect it, place the perpendicular axis at its centre and compute.
# A disc of uniform density about its centre has the moment m r^2 / 2: with the reference length
# 1 m across its diameter and the mass 1 kg that is 0.125, written with a decimal comma.
source "$(dirname "$0")/harness.sh"

e2e_measure_disc
e2e_screenshot measured.png
[[ "$(e2e_pixel measured.png $((E2E_VIEW_X + 200)) $((E2E_VIEW_Y + 150)))" == "0,0,0" ]] ||
    e2e_fail "the view does not show the black mask of the disc"
[[ "$(e2e_pixel measured.png $((E2E_VIEW_X + 30)) $((E2E_VIEW_Y + 300)))" == "255,255,255" ]] ||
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
