#!/usr/bin/env bash
# The command line takes one picture at most and the program's own options only, none of the
# toolkit's. Anything else ends at once with status 2 and the usage on stderr, before any window
# opens, even with a display there; --help and --version answer on stdout without needing one.
source "$(dirname "$0")/harness.sh"

run() {
    set +e
    "$WIROLIT_BIN" "$@" >"$E2E_DIR/out" 2>"$E2E_DIR/err"
    status=$?
    set -e
}

for shown in "--help" "-h" "--version" "-v"; do
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$WIROLIT_BIN" "$shown" \
        >"$E2E_DIR/out" 2>"$E2E_DIR/err" || e2e_fail "$shown: status $?"
    [[ ! -s "$E2E_DIR/err" ]] || e2e_fail "$shown wrote to stderr: $(cat "$E2E_DIR/err")"
    case "$shown" in
    -h | --help) grep -q '^Usage: wirolit \[PICTURE\]$' "$E2E_DIR/out" || e2e_fail "$shown: no usage" ;;
    *) [[ "$(cat "$E2E_DIR/out")" == "wirolit 0.1" ]] || e2e_fail "$shown printed '$(cat "$E2E_DIR/out")'" ;;
    esac
done

e2e_start_display
wrong_lines=(
    "one.bmp two.bmp"
    "--bogus"
    "-geometry 400x300+200+150"
    "-reverse"
    "--version=1"
)
for line in "${wrong_lines[@]}"; do
    read -ra arguments <<<"$line"
    run "${arguments[@]}"
    [[ $status == 2 ]] || e2e_fail "'$line': status $status, not 2"
    [[ ! -s "$E2E_DIR/out" ]] || e2e_fail "'$line' wrote to stdout: $(cat "$E2E_DIR/out")"
    grep -q '^Usage: wirolit \[PICTURE\]$' "$E2E_DIR/err" || e2e_fail "'$line': no usage on stderr"
    [[ "$(wc -l <"$E2E_DIR/err")" -le 4 ]] || e2e_fail "'$line': the usage is not short: $(cat "$E2E_DIR/err")"
done
run ""
[[ $status == 2 ]] || e2e_fail "an empty picture name: status $status, not 2"
# It ends before it turns to the display at all: one that cannot be reached changes nothing.
DISPLAY=":no-such-display" run one.bmp two.bmp
[[ $status == 2 ]] || e2e_fail "two pictures and no reachable display: status $status, not 2"
echo "ok"
