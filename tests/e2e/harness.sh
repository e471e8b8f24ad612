# Harness for end-to-end tests of the real program under Xvfb. Source it from a test script:
#
#   source "$(dirname "$0")/harness.sh"
#   e2e_start_display            # Xvfb on a free display; exports DISPLAY
#   e2e_start_accessibility      # session and accessibility buses, so that boxes can be read
#   e2e_start_app                # starts $WIROLIT_BIN; E2E_APP_PID, stderr in $E2E_DIR/app.stderr
#   e2e_wait_window              # waits for the window captioned "Wirolit v0.1"; E2E_WINDOW
#   e2e_client_size              # prints WIDTHxHEIGHT of the window's client area
#   e2e_window_position          # prints X,Y of the window's top-left corner on the screen
#   e2e_screenshot shot.png      # a screenshot of the window (a name without a folder goes into $E2E_DIR)
#   e2e_pixel shot.png X Y       # prints the colour at client (X, Y) of a screenshot as "R,G,B"
#   e2e_click X Y [BUTTON]       # clicks at client (X, Y) of the window, button 1 unless given
#   e2e_keys KEY...              # sends xdotool key names (e.g. Tab ctrl+a Return) to the window
#   e2e_type TEXT                # types TEXT into the window
#   e2e_clipboard                # prints the clipboard's text (select, then e2e_keys ctrl+c first)
#   e2e_open_file PATH           # presses "Wczytaj obraz", types PATH into the dialog, presses Return;
#                                # fails if the dialog stays open or leaves a popup behind
#   e2e_open_dialog              # presses "Wczytaj obraz" and waits for the dialog (E2E_DIALOG)
#   e2e_dialog_enter PATH        # types PATH into the open dialog's name field, presses Return
#   e2e_wait_dialog_closed       # the dialog closed and left no popup behind
#   e2e_expect_error_box TEXT    # an error box captioned "Wirolit" says TEXT; presses its OK
#   e2e_expect_no_error_box      # no error box is open
#   e2e_wait_error_box, e2e_error_box_text, e2e_dismiss_error_box   # the same, step by step
#   e2e_field_text X Y           # prints the text of the edit field at client (X, Y)
#   e2e_set_field X Y TEXT       # replaces the text of the edit field at client (X, Y)
#   e2e_view_row shot.png Y      # prints the picture view's display row Y as lines "X R G B"
#   e2e_close_window             # sends WM_DELETE_WINDOW, as a window manager would
#   e2e_wait_exit [SECONDS]      # waits for the program to end; its exit code in E2E_APP_STATUS
#   e2e_fail MESSAGE             # reports a failure and ends the test with status 1
#
# Sourcing turns on "set -euo pipefail" and sets an EXIT trap (do not replace it).
# Environment: WIROLIT_BIN (the program, required), E2E_CLOSE_HELPER (the close_window helper,
# required by e2e_close_window), E2E_TOOL (e2e_tool.cpp: test pictures and expected results), E2E_KEEP_DIR=1 keeps $E2E_DIR (logs and screenshots) after the
# test. Everything started here is stopped when the test script exits. There is no window
# manager: the window is not decorated, so its client area is the whole X window, and focus
# follows the pointer unless set with e2e_keys (which aims at the window).

set -euo pipefail

# The program picks a file's reader by the text from the first dot of the whole path, folders
# included, so the test folder's path must have no dot for ".bmp" and ".jpg" to count.
E2E_DIR="$(mktemp -d "${TMPDIR:-/tmp}/wirolit-e2e-XXXXXX")"
if [[ "$E2E_DIR" == *.* ]]; then
    rmdir "$E2E_DIR"
    E2E_DIR="$(mktemp -d /tmp/wirolit-e2e-XXXXXX)"
fi
E2E_XVFB_PID=""
E2E_APP_PID=""
E2E_WINDOW=""
E2E_APP_STATUS=""
E2E_DIALOG=""
E2E_BOX=""
E2E_BUS_PID=""
E2E_ATSPI_PID=""
E2E_A11Y_BUS=""

e2e_cleanup() {
    local status=$?
    if [[ -n "$E2E_APP_PID" ]] && kill -0 "$E2E_APP_PID" 2>/dev/null; then
        kill "$E2E_APP_PID" 2>/dev/null || true
        wait "$E2E_APP_PID" 2>/dev/null || true
    fi
    # The accessibility bus launcher takes its own bus daemon down with it.
    local pid
    for pid in "$E2E_ATSPI_PID" "$E2E_BUS_PID"; do
        if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null || true
        fi
    done
    [[ -z "$E2E_ATSPI_PID" ]] || wait "$E2E_ATSPI_PID" 2>/dev/null || true
    if [[ -n "$E2E_XVFB_PID" ]] && kill -0 "$E2E_XVFB_PID" 2>/dev/null; then
        kill "$E2E_XVFB_PID" 2>/dev/null || true
        wait "$E2E_XVFB_PID" 2>/dev/null || true
    fi
    if [[ "${E2E_KEEP_DIR:-0}" == 1 || $status -ne 0 ]]; then
        echo "e2e: logs and screenshots kept in $E2E_DIR" >&2
    else
        rm -rf "$E2E_DIR"
    fi
    return $status
}
trap e2e_cleanup EXIT

e2e_fail() {
    echo "e2e FAILED: $*" >&2
    if [[ -s "$E2E_DIR/app.stderr" ]]; then
        echo "--- program stderr:" >&2
        cat "$E2E_DIR/app.stderr" >&2
    fi
    exit 1
}

# Each test takes a display number under a lock of its own and holds it until its server has
# ended: a server that shuts down removes its socket file, and would remove the socket of a new
# server that had taken its number in the meantime. Xvfb writes the number to the descriptor once
# it is ready, or ends at once when another server has the number. Without -noreset the server
# resets when its last client leaves (the readiness check is one), and a program connecting
# during that reset is refused.
E2E_DISPLAY_LOCKS="${TMPDIR:-/tmp}/wirolit-e2e-displays"
e2e_start_display() {
    mkdir -p "$E2E_DISPLAY_LOCKS"
    local number i ready="$E2E_DIR/display"
    for ((number = 20; number < 220; number++)); do
        exec {E2E_DISPLAY_LOCK}>"$E2E_DISPLAY_LOCKS/$number.lock"
        if flock -n "$E2E_DISPLAY_LOCK"; then
            : >"$ready"
            Xvfb ":$number" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$ready" \
                >"$E2E_DIR/xvfb.log" 2>&1 &
            E2E_XVFB_PID=$!
            for ((i = 0; i < 100; i++)); do
                if grep -q '[0-9]' "$ready"; then
                    export DISPLAY=":$number"
                    xdpyinfo >/dev/null 2>&1 && return 0
                fi
                kill -0 "$E2E_XVFB_PID" 2>/dev/null || break
                sleep 0.1
            done
            kill "$E2E_XVFB_PID" 2>/dev/null || true
            wait "$E2E_XVFB_PID" 2>/dev/null || true
            E2E_XVFB_PID=""
        fi
        exec {E2E_DISPLAY_LOCK}>&-
    done
    e2e_fail "no display could be started: $(cat "$E2E_DIR/xvfb.log")"
}

# A session bus and the accessibility bus for the program, all inside $E2E_DIR; the program then
# shows its controls and boxes as an accessibility tree (AT-SPI), the one way to read texts of it
# that no X property holds, such as an error box's message.
e2e_start_accessibility() {
    export XDG_RUNTIME_DIR="$E2E_DIR/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 \
        3>"$E2E_DIR/session-bus" 4>"$E2E_DIR/session-bus.pid"
    E2E_BUS_PID="$(tr -dc '0-9' <"$E2E_DIR/session-bus.pid")"
    DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$E2E_DIR/session-bus")"
    export DBUS_SESSION_BUS_ADDRESS
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$E2E_DIR/at-spi.log" 2>&1 &
    E2E_ATSPI_PID=$!
    local i
    for ((i = 0; i < 50; i++)); do
        E2E_A11Y_BUS="$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
            org.a11y.Bus.GetAddress 2>/dev/null | sed 's/^ *//' || true)"
        [[ -n "$E2E_A11Y_BUS" ]] && break
        sleep 0.1
    done
    [[ -n "$E2E_A11Y_BUS" ]] || e2e_fail "the accessibility bus did not start: $(cat "$E2E_DIR/at-spi.log")"
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

e2e_a11y_call() {
    dbus-send --bus="$E2E_A11Y_BUS" --print-reply=literal --dest="$1" "$2" "$3" "${@:4}"
}

# Prints "BUS-NAME PATH" of each child of an accessible object.
e2e_a11y_children() {
    e2e_a11y_call "$1" "$2" org.a11y.atspi.Accessible.GetChildren | awk '$2 ~ /^\/org\/a11y\// { print $1, $2 }'
}

e2e_a11y_role() {
    e2e_a11y_call "$1" "$2" org.a11y.atspi.Accessible.GetRoleName | sed 's/^ *//'
}

e2e_a11y_name() {
    e2e_a11y_call "$1" "$2" org.freedesktop.DBus.Properties.Get string:org.a11y.atspi.Accessible \
        string:Name | sed '1s/^ *variant *//'
}

e2e_start_app() {
    [[ -x "${WIROLIT_BIN:-}" ]] || e2e_fail "WIROLIT_BIN does not name the program"
    "$WIROLIT_BIN" "$@" >"$E2E_DIR/app.stdout" 2>"$E2E_DIR/app.stderr" &
    E2E_APP_PID=$!
}

e2e_wait_window() {
    local i ids
    for ((i = 0; i < 100; i++)); do
        ids="$(xdotool search --onlyvisible --name '^Wirolit v0\.1$' 2>/dev/null || true)"
        if [[ -n "$ids" ]]; then
            E2E_WINDOW="$(head -n 1 <<<"$ids")"
            e2e_wait_painted
            return 0
        fi
        kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "the program ended before showing its window"
        sleep 0.1
    done
    e2e_fail "no window captioned 'Wirolit v0.1' appeared"
}

# A mapped window may not have painted yet, and its unpainted area reads black: wait until the
# group box beside the picture view shows the window's own background.
e2e_wait_painted() {
    local i file="$E2E_DIR/painted.png"
    for ((i = 0; i < 50; i++)); do
        if import -window "$E2E_WINDOW" "$file" 2>/dev/null &&
            [[ "$(e2e_pixel "$file" $((E2E_VIEW_X + 530)) $((E2E_VIEW_Y + 300)))" != "0,0,0" ]]; then
            return 0
        fi
        sleep 0.1
    done
    e2e_fail "the window was not painted within 5 s"
}

e2e_client_size() {
    local info
    info="$(xwininfo -id "$E2E_WINDOW")"
    echo "$(awk '/^ *Width:/ {print $2}' <<<"$info")x$(awk '/^ *Height:/ {print $2}' <<<"$info")"
}

e2e_window_position() {
    local info
    info="$(xwininfo -id "$E2E_WINDOW")"
    echo "$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info"),$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")"
}

e2e_screenshot() {
    local file="$1"
    [[ "$file" == */* ]] || file="$E2E_DIR/$file"
    import -window "$E2E_WINDOW" "$file"
}

e2e_pixel() {
    local file="$1"
    [[ "$file" == */* ]] || file="$E2E_DIR/$file"
    convert "$file" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# The picture view's top-left corner in the window: GroupBox1 at (8, 8), the view at (53, 21).
E2E_VIEW_X=61
E2E_VIEW_Y=29

e2e_view_row() {
    local file="$1"
    [[ "$file" == */* ]] || file="$E2E_DIR/$file"
    convert "$file" -crop "580x1+$E2E_VIEW_X+$((E2E_VIEW_Y + $2))" +repage txt:- |
        awk -F'[,:() ]+' 'NR > 1 { print $1, $3, $4, $5 }'
}

e2e_click() {
    xdotool mousemove --window "$E2E_WINDOW" "$1" "$2" click "${3:-1}"
}

e2e_keys() {
    xdotool windowfocus --sync "$E2E_WINDOW" 2>/dev/null || true
    xdotool key --window "$E2E_WINDOW" --clearmodifiers "$@"
}

e2e_type() {
    xdotool windowfocus --sync "$E2E_WINDOW" 2>/dev/null || true
    xdotool type --window "$E2E_WINDOW" --delay 20 "$1"
}

e2e_clipboard() {
    xclip -o -selection clipboard
}

# The file dialog is a window of its own ("Open"); the main window takes no input while it is
# open. Without a window manager the keyboard follows the pointer, so the pointer goes there.
e2e_open_dialog() {
    e2e_click 56 516
    local i
    for ((i = 0; i < 100; i++)); do
        E2E_DIALOG="$(e2e_dialog_window)"
        [[ -n "$E2E_DIALOG" ]] && return 0
        sleep 0.1
    done
    e2e_fail "the file dialog did not open"
}

# Types a name into the open dialog's name field and presses Return.
e2e_dialog_enter() {
    xdotool mousemove --window "$E2E_DIALOG" 10 10
    xdotool windowfocus --sync "$E2E_DIALOG" 2>/dev/null || true
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 10 "$1"
    xdotool key Return
}

# Waits for the dialog to close. Nothing of it may stay behind: the name field's completion list
# is a popup window of its own, and one left open would hold the pointer and take the next click.
e2e_wait_dialog_closed() {
    local i
    for ((i = 0; i < 50; i++)); do
        [[ -n "$(e2e_dialog_window)" ]] || break
        sleep 0.1
    done
    [[ -z "$(e2e_dialog_window)" ]] || e2e_fail "the file dialog did not close"
    sleep 0.2
    local popup
    popup="$(e2e_popup_window)"
    [[ -z "$popup" ]] || e2e_fail "a popup window ($(xwininfo -id "$popup" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')) stayed open after the file dialog closed"
}

e2e_open_file() {
    e2e_open_dialog
    e2e_dialog_enter "$1"
    e2e_wait_dialog_closed
}

# A visible popup of the program: a window that no window manager would manage (override-redirect),
# such as a completion list or a menu.
e2e_popup_window() {
    local window
    for window in $(xdotool search --all --onlyvisible --pid "$E2E_APP_PID" --class '.' 2>/dev/null); do
        if xwininfo -id "$window" | grep -q 'Override Redirect State: yes'; then
            echo "$window"
            return 0
        fi
    done
}

e2e_dialog_window() {
    xdotool search --all --onlyvisible --pid "$E2E_APP_PID" --name '^Open$' 2>/dev/null | head -n 1 || true
}

# The error box: a window captioned with the program's title, "Wirolit".
e2e_error_box_window() {
    xdotool search --all --onlyvisible --pid "$E2E_APP_PID" --name '^Wirolit$' 2>/dev/null | head -n 1 || true
}

# Waits for the error box; its window in E2E_BOX.
e2e_wait_error_box() {
    local i
    for ((i = 0; i < 50; i++)); do
        E2E_BOX="$(e2e_error_box_window)"
        [[ -n "$E2E_BOX" ]] && return 0
        sleep 0.1
    done
    e2e_fail "no error box captioned 'Wirolit' appeared"
}

# Prints the message of the error box: the text of the label in the program's alert window, read
# through the accessibility tree (e2e_start_accessibility before e2e_start_app).
e2e_error_box_text() {
    [[ -n "$E2E_A11Y_BUS" ]] || e2e_fail "reading a box needs e2e_start_accessibility first"
    local i app path window kid
    for ((i = 0; i < 30; i++)); do
        while read -r app path; do
            while read -r app window; do
                [[ "$(e2e_a11y_role "$app" "$window")" == "alert message" &&
                    "$(e2e_a11y_name "$app" "$window")" == Wirolit ]] || continue
                while read -r app kid; do
                    if [[ "$(e2e_a11y_role "$app" "$kid")" == label ]]; then
                        e2e_a11y_name "$app" "$kid"
                        return 0
                    fi
                done < <(e2e_a11y_children "$app" "$window")
            done < <(e2e_a11y_children "$app" "$path")
        done < <(e2e_a11y_children org.a11y.atspi.Registry /org/a11y/atspi/accessible/root)
        sleep 0.1
    done
    e2e_fail "no alert window 'Wirolit' with a message in the accessibility tree"
}

# Presses OK in the error box E2E_BOX and waits until it is gone.
e2e_dismiss_error_box() {
    xdotool mousemove --window "$E2E_BOX" 5 5
    xdotool windowfocus --sync "$E2E_BOX" 2>/dev/null || true
    xdotool key --clearmodifiers Return
    local i
    for ((i = 0; i < 50; i++)); do
        [[ -n "$(e2e_error_box_window)" ]] || return 0
        sleep 0.1
    done
    e2e_fail "the error box did not close"
}

# Expects an error box with exactly the message MESSAGE, then closes it.
e2e_expect_error_box() {
    e2e_wait_error_box
    local text
    text="$(e2e_error_box_text)"
    [[ "$text" == "$1" ]] || e2e_fail "the error box says '$text', not '$1'"
    e2e_dismiss_error_box
}

e2e_expect_no_error_box() {
    sleep 0.3
    [[ -z "$(e2e_error_box_window)" ]] && return 0
    [[ -n "$E2E_A11Y_BUS" ]] || e2e_fail "an unexpected error box appeared"
    local text
    text="$(e2e_error_box_text)"
    e2e_fail "an unexpected error box says '$text'"
}

# Puts a text of our own on the clipboard, so that a copy that does not happen shows.
E2E_CLIPBOARD_SENTINEL="wirolit-e2e-nothing-copied"
e2e_clear_clipboard() {
    printf '%s' "$E2E_CLIPBOARD_SENTINEL" | xclip -selection clipboard -i >/dev/null 2>&1
}

# Prints the text of the edit field at client (X, Y), copied through the clipboard; the window
# must handle the click and the keys to answer, so this also shows that it still responds.
e2e_field_text() {
    e2e_clear_clipboard
    e2e_click "$1" "$2"
    e2e_keys ctrl+a ctrl+c
    local i copied=""
    for ((i = 0; i < 10; i++)); do
        copied="$(e2e_clipboard 2>/dev/null || true)"
        [[ "$copied" != "$E2E_CLIPBOARD_SENTINEL" ]] && break
        sleep 0.1
    done
    # An empty field copies nothing and leaves the sentinel.
    [[ "$copied" == "$E2E_CLIPBOARD_SENTINEL" ]] && copied=""
    printf '%s' "$copied"
}

# Replaces the text of the edit field at client (X, Y) with TEXT.
e2e_set_field() {
    e2e_click "$1" "$2"
    e2e_keys ctrl+a BackSpace
    [[ -z "$3" ]] || e2e_type "$3"
}

e2e_close_window() {
    [[ -x "${E2E_CLOSE_HELPER:-}" ]] || e2e_fail "E2E_CLOSE_HELPER does not name the close helper"
    "$E2E_CLOSE_HELPER" "$E2E_WINDOW" || e2e_fail "could not send WM_DELETE_WINDOW"
}

e2e_wait_exit() {
    local seconds="${1:-10}" i
    for ((i = 0; i < seconds * 10; i++)); do
        if ! kill -0 "$E2E_APP_PID" 2>/dev/null; then
            set +e
            wait "$E2E_APP_PID"
            E2E_APP_STATUS=$?
            set -e
            E2E_APP_PID=""
            return 0
        fi
        sleep 0.1
    done
    e2e_fail "the program did not end within $seconds seconds"
}

# A whole measurement in a new program under Polish settings: a 200 x 150 picture of a dark disc
# 90 pixels across ($E2E_DIR/disc.bmp) is loaded through the file dialog and detected, the
# perpendicular axis is placed at the disc's centre (the picture is shown 2.587 times enlarged)
# and the moment is computed with the fields' defaults, 1 kg and 1 m.
e2e_measure_disc() {
    convert -size 200x150 xc:white -fill 'rgb(40,40,60)' -draw "circle 100,75 100,30" \
        "BMP3:$E2E_DIR/disc.bmp"
    e2e_start_display
    LC_ALL=pl_PL.UTF-8 e2e_start_app
    e2e_wait_window
    e2e_open_file "$E2E_DIR/disc.bmp"
    e2e_click 688 512                                     # "Wykrywaj obiekt"
    e2e_click $((E2E_VIEW_X + 259)) $((E2E_VIEW_Y + 194)) # the disc's centre
    e2e_click 688 552                                     # "Oblicz moment bezwladności"
    sleep 0.5
}

# The stepped measurement done the way a person does it, under Polish settings, in a new program:
# PICTURE chosen in the file dialog, the slider moved with the keyboard to 300, "Wykrywaj obiekt",
# "Skośna" with the angle 22,5 typed, "Wybierz", a press at (250, 200) of the picture, mass 2,5
# and length 0,3 typed with the decimal comma, "Oblicz moment bezwladności". The result field must
# hold exactly EXPECTED, and the window must close with status 0.
e2e_measure_steps() {
    local picture=$1 expected=$2
    unset LC_ALL LC_NUMERIC
    e2e_start_display
    LANG=pl_PL.UTF-8 e2e_start_app
    e2e_wait_window
    e2e_open_file "$picture"
    e2e_expect_no_error_box

    # The slider follows "Wzorcowa odległość" in the tab order. From 260: page keys step 2,
    # arrows 1.
    e2e_click 320 548
    e2e_keys Tab
    for ((i = 0; i < 19; i++)); do e2e_keys Page_Up; done
    e2e_keys Right Right

    e2e_click 688 512 # "Wykrywaj obiekt"
    e2e_expect_no_error_box
    e2e_click 664 112 # "Skośna"
    e2e_set_field 720 164 "22,5"
    e2e_click 716 204 # "Wybierz"
    e2e_expect_no_error_box
    e2e_click $((E2E_VIEW_X + 250)) $((E2E_VIEW_Y + 200))
    e2e_set_field 180 548 "2,5"
    e2e_set_field 320 548 "0,3"
    e2e_click 688 552 # "Oblicz moment bezwladności"
    e2e_expect_no_error_box

    local moment
    moment="$(e2e_field_text 716 372)"
    [[ "$moment" == "$expected" ]] || e2e_fail "the result is '$moment', not '$expected'"

    e2e_close_window
    e2e_wait_exit 10
    [[ "$E2E_APP_STATUS" == 0 ]] || e2e_fail "exit status $E2E_APP_STATUS after closing the window"
}
