#!/usr/bin/env bash
# The installed program finds its English texts where it was installed: under en_US.UTF-8 its
# window, read through the accessibility tree, speaks English; under C it is in Polish as
# written. The captions, the error texts and the numbers' fields are the same in both.
source "$(dirname "$0")/../e2e/harness.sh"

"$CMAKE_COMMAND" --install "$WIROLIT_BUILD_DIR" --prefix "$E2E_DIR/prefix" >"$E2E_DIR/install.log" 2>&1 ||
    e2e_fail "cmake --install: $(cat "$E2E_DIR/install.log")"
WIROLIT_BIN="$E2E_DIR/prefix/bin/wirolit"

# Prints "ROLE|NAME" of every button, radio button, label and group box of the program's window;
# the reading of a name drops its leading spaces.
window_texts() {
    local app path window control kid
    while read -r app path; do
        [[ "$(e2e_a11y_name "$app" "$path")" == wirolit ]] || continue
        while read -r app window; do
            echo "caption|$(e2e_a11y_name "$app" "$window")"
            while read -r app control; do
                print_control "$app" "$control"
                while read -r app kid; do
                    print_control "$app" "$kid"
                done < <(e2e_a11y_children "$app" "$control")
            done < <(e2e_a11y_children "$app" "$window")
        done < <(e2e_a11y_children "$app" "$path")
    done < <(e2e_a11y_children org.a11y.atspi.Registry /org/a11y/atspi/accessible/root)
}
print_control() {
    local role
    role="$(e2e_a11y_role "$1" "$2")"
    case "$role" in
    "push button" | "radio button" | label | panel) echo "$role|$(e2e_a11y_name "$1" "$2")" ;;
    esac
}

expect_texts() {
    local locale="$1" expected="$2"
    env -u LC_ALL -u LC_MESSAGES -u LANG "LC_ALL=$locale" "$WIROLIT_BIN" \
        >"$E2E_DIR/app.stdout" 2>"$E2E_DIR/app.stderr" &
    E2E_APP_PID=$!
    e2e_wait_window
    local actual i
    for ((i = 0; i < 30; i++)); do
        actual="$(window_texts | sort)"
        [[ "$actual" == "$(sort <<<"$expected")" ]] && break
        sleep 0.1
    done
    [[ "$actual" == "$(sort <<<"$expected")" ]] ||
        e2e_fail "under $locale the window differs:"$'\n'"$(diff <(sort <<<"$expected") <(echo "$actual"))"
    e2e_close_window
    e2e_wait_exit 10
}

e2e_start_display
e2e_start_accessibility

expect_texts en_US.UTF-8 "caption|Wirolit v0.1
push button|Load picture
push button|Detect object
push button|Compute moment of inertia
push button|Choose
push button|Refresh
panel|Picture
panel|Progress
panel|Data
panel|Result
panel|Axis kind
label|Body mass [kg]
label|Reference length [m]
label|Detection sensitivity
label|Moment
label|[kg*m^2]
label|of the body is:
label|Inclination [deg]
label|of inertia 
radio button|Polar
radio button|Vertical
radio button|Horizontal
radio button|Oblique"

expect_texts C "caption|Wirolit v0.1
push button|Wczytaj obraz
push button|Wykrywaj obiekt
push button|Oblicz moment bezwladności
push button|Wybierz
push button|Odśwież
panel|Obraz
panel|Postęp
panel|Dane
panel|Wynik
panel|Rodzaj osi
label|Masa bryły [kg]
label|Wzorcowa odległość [m]
label|Czułość wykrywania obiektu
label|Moment
label|[kg*m^2]
label|bryły wynosi:
label|Kąt nachylenia [deg]
label|bezwładności 
radio button|Prostopadła
radio button|Pionowa
radio button|Pozioma
radio button|Skośna"
echo ok
