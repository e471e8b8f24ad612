#!/usr/bin/env bash
# Makes docs/window.png: the window after a measurement of the sample disc under Polish
# settings (threshold 382, perpendicular axis at its centre (260, 194), mass 2 kg, reference
# length 0,3 m across the disc's height). The result shown is checked against e2e_tool first.
#
#   tests/e2e/make_screenshot.sh [BUILD-DIR]    (default: build; needs the targets wirolit,
#                                                wirolit_make_samples, e2e_tool, e2e_close_window)
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/harness.sh"

build="$(cd "${1:-$here/../../build}" && pwd)"
WIROLIT_BIN="$build/wirolit"
E2E_CLOSE_HELPER="$build/tests/e2e/e2e_close_window"
E2E_TOOL="$build/tests/e2e/e2e_tool"
for program in "$WIROLIT_BIN" "$E2E_CLOSE_HELPER" "$E2E_TOOL" "$build/samples/wirolit_make_samples"; do
    [[ -x "$program" ]] || e2e_fail "$program is missing; build it first"
done
"$build/samples/wirolit_make_samples" "$E2E_DIR" >/dev/null
expected="$("$E2E_TOOL" moment "$E2E_DIR/disc.bmp" 382 perpendicular 0 260 194 2 0.3 ,)"

unset LC_ALL LC_NUMERIC
e2e_start_display
LANG=pl_PL.UTF-8 e2e_start_app
e2e_wait_window
e2e_open_file "$E2E_DIR/disc.bmp"

# From 260 to 382 on the slider: 61 page steps of 2.
e2e_click 320 548
e2e_keys Tab
for ((i = 0; i < 61; i++)); do e2e_keys Page_Up; done
e2e_click 688 512 # "Wykrywaj obiekt"
e2e_click $((E2E_VIEW_X + 260)) $((E2E_VIEW_Y + 194))
e2e_set_field 180 548 "2"
e2e_set_field 320 548 "0,3"
e2e_click 688 552 # "Oblicz moment bezwladności"
e2e_expect_no_error_box
moment="$(e2e_field_text 716 372)"
[[ "$moment" == "$expected" ]] || e2e_fail "the result is '$moment', not '$expected'"

# No selection in the result field, its start in sight, and the pointer off the window.
e2e_keys Home
xdotool mousemove 1000 900
sleep 0.5
mkdir -p "$here/../../docs"
e2e_screenshot "$here/../../docs/window.png"
e2e_close_window
e2e_wait_exit 10
echo "docs/window.png: the window with the result $moment"
