#!/usr/bin/env bash
# The window as a screen reader meets it over the accessibility bus, under Polish and under
# English settings: every control's role and name, the error box as an alert, and the result
# announced when it changes (accessible_tree.py). A picture named on the command line gives the
# detection something to find.
source "$(dirname "$0")/harness.sh"

convert -size 200x150 xc:white -fill 'rgb(40,40,60)' -draw "circle 100,75 100,30" \
    "BMP3:$E2E_DIR/disc.bmp"
e2e_start_display
e2e_start_accessibility
unset LC_ALL LC_MESSAGES
for run in polish:pl_PL.UTF-8 english:en_US.UTF-8; do
    language="${run%%:*}"
    LANG="${run#*:}" e2e_start_app "$E2E_DIR/disc.bmp"
    e2e_wait_window
    # Debian's interpreter, which has pyatspi, whatever python3 comes first on the PATH.
    /usr/bin/python3 "$(dirname "$0")/accessible_tree.py" "$language" "$E2E_WINDOW" ||
        e2e_fail "the accessibility tree under $language settings"
    e2e_close_window
    e2e_wait_exit 10
    [[ "$E2E_APP_STATUS" == 0 ]] || e2e_fail "exit status $E2E_APP_STATUS after closing the window"
done
echo "ok"
