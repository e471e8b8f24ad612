#!/usr/bin/env bash
# Without a graphical display the program says so in one sentence and ends with a failure.
set -euo pipefail
[[ -x "${WIROLIT_BIN:-}" ]] || { echo "WIROLIT_BIN does not name the program" >&2; exit 1; }

errors="$(mktemp)"
trap 'rm -f "$errors"' EXIT
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$WIROLIT_BIN" >/dev/null 2>"$errors"
status=$?
set -e

[[ $status -ne 0 ]] || { echo "FAILED: exit status 0 without a display" >&2; exit 1; }
lines="$(wc -l <"$errors")"
[[ "$lines" -eq 1 ]] || { echo "FAILED: $lines lines on stderr:" >&2; cat "$errors" >&2; exit 1; }
grep -qi 'display' "$errors" || { echo "FAILED: the message does not name the display:" >&2; cat "$errors" >&2; exit 1; }
echo "ok"
