#!/usr/bin/env bash
# Hostile texts in the number fields: each gives its error box and changes nothing else; the
# result field keeps the last result, and with good numbers back the same result comes again.
source "$(dirname "$0")/harness.sh"

"$E2E_TOOL" noise "$E2E_DIR/noise.bmp"
expected="$("$E2E_TOOL" moment "$E2E_DIR/noise.bmp" 260 perpendicular 0 150 200 1 1 .)"

unset LC_ALL LC_NUMERIC
e2e_start_display
e2e_start_accessibility
LANG=C.UTF-8 e2e_start_app
e2e_wait_window

compute_gives() {
    e2e_click 688 552 # "Oblicz moment bezwladności"
    e2e_expect_no_error_box
    local moment
    moment="$(e2e_field_text 716 372)"
    [[ "$moment" == "$1" ]] || e2e_fail "the result is '$moment', not '$1'"
}
e2e_open_file "$E2E_DIR/noise.bmp"
e2e_click 688 512
e2e_click $((E2E_VIEW_X + 150)) $((E2E_VIEW_Y + 200))
compute_gives "$expected"

# Pastes TEXT into the edit field at client (X, Y), for texts too long or too odd to type: xdotool
# types a character outside the keyboard map by remapping a key for it, which can lose the
# character when the program reads the changed map late.
paste_field() {
    printf '%s' "$3" | xclip -selection clipboard -i >/dev/null 2>&1
    e2e_click "$1" "$2"
    e2e_keys ctrl+a BackSpace ctrl+v
}

# The field at (X, Y) holds TEXT; the button at (BX, BY) must then show MESSAGE.
rejects() {
    local x="$1" y="$2" how="$3" text="$4" bx="$5" by="$6" message="$7"
    if [[ "$how" == paste ]]; then paste_field "$x" "$y" "$text"; else e2e_set_field "$x" "$y" "$text"; fi
    e2e_click "$bx" "$by"
    e2e_expect_error_box "$message"
    local moment
    moment="$(e2e_field_text 716 372)"
    [[ "$moment" == "$expected" ]] || e2e_fail "the result field holds '$moment' after the text '$text'"
}
invalid() {
    printf "'%s' is not a valid floating point value." "$1"
}

digits="$(printf '%010000d' 7)"
digits="9${digits:1}"
control=$'1\x072'
mass=(180 548)
length=(320 548)
compute=(688 552)
rejects "${mass[@]}" type "" "${compute[@]}" "$(invalid "")"
rejects "${mass[@]}" type "   " "${compute[@]}" "$(invalid "   ")"
rejects "${mass[@]}" paste "$digits" "${compute[@]}" "$(invalid "$digits")"
rejects "${mass[@]}" type "1e5000" "${compute[@]}" "$(invalid 1e5000)"
rejects "${mass[@]}" paste "żółw" "${compute[@]}" "$(invalid "żółw")"
rejects "${mass[@]}" paste "$control" "${compute[@]}" "$(invalid "$control")"
e2e_set_field "${mass[@]}" 1
rejects "${length[@]}" type "1e400" "${compute[@]}" "Floating point overflow."
rejects "${length[@]}" type "1,5" "${compute[@]}" "$(invalid "1,5")"
e2e_set_field "${length[@]}" 1
compute_gives "$expected"

# The angle is read by "Wybierz" with "Skośna" checked.
e2e_click 664 112
rejects 720 164 type "abc" 716 204 "$(invalid abc)"

e2e_close_window
e2e_wait_exit 10
[[ "$E2E_APP_STATUS" == 0 ]] || e2e_fail "exit status $E2E_APP_STATUS after closing the window"
echo "ok"
