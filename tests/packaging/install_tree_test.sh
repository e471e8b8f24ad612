#!/usr/bin/env bash
# `cmake --install` into an empty prefix lays out exactly the application's files, with the
# permissions a system install needs, and every desktop file passes its validator.
set -euo pipefail

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

prefix="$(mktemp -d "${TMPDIR:-/tmp}/wirolit-install-XXXXXX")"
trap 'rm -rf "$prefix"' EXIT
"$CMAKE_COMMAND" --install "$WIROLIT_BUILD_DIR" --prefix "$prefix" >"$prefix.log" 2>&1 ||
    fail "cmake --install: $(cat "$prefix.log")"
rm -f "$prefix.log"

id=org.wirolit.Wirolit
expected=(
    bin/wirolit
    share/applications/$id.desktop
    share/metainfo/$id.metainfo.xml
    share/icons/hicolor/scalable/apps/$id.svg
    share/man/man1/wirolit.1.gz
    share/doc/wirolit/README.md
    share/doc/wirolit/copyright
    share/doc/wirolit/changelog.gz
    share/wirolit/translations/wirolit_en.qm
)
sizes=(16 24 32 48 64 128 256)
for size in "${sizes[@]}"; do
    expected+=("share/icons/hicolor/${size}x$size/apps/$id.png")
done
[[ "$WIROLIT_HAS_MEASURE" == 1 ]] && expected+=(bin/wirolit-measure)
[[ "$WIROLIT_HAS_MEASURE_MAN" == 1 ]] && expected+=(share/man/man1/wirolit-measure.1.gz)
if [[ -n "$WIROLIT_WEB_SITE" ]]; then
    expected+=(bin/wirolit-web share/man/man1/wirolit-web.1.gz)
    while read -r file; do
        expected+=("share/wirolit/web/$file")
    done < <(cd "$WIROLIT_WEB_SITE" && find . -type f | sed 's|^\./||')
fi
if [[ "$WIROLIT_HAS_PYTHON" == 1 ]]; then
    module="$(cd "$WIROLIT_BUILD_DIR/python/wirolit" && ls _wirolit.*.so)"
    for file in __init__.py __init__.pyi _cores.py dask.py py.typed "$module"; do
        expected+=("$WIROLIT_PYTHON_SITE/wirolit/$file")
    done
    expected+=(share/doc/python3-wirolit/copyright share/doc/python3-wirolit/changelog.gz)
fi

actual="$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)"
wanted="$(printf '%s\n' "${expected[@]}" | sort)"
[[ "$actual" == "$wanted" ]] ||
    fail "the installed files differ from the expected ones:"$'\n'"$(diff <(echo "$wanted") <(echo "$actual"))"

# Programs are executable by everyone, everything else readable by everyone and writable by the
# owner only; folders can be entered by everyone.
while read -r mode path; do
    case "$path" in
    bin/*) [[ "$mode" == 755 ]] || fail "$path has mode $mode, not 755" ;;
    *) [[ "$mode" == 644 ]] || fail "$path has mode $mode, not 644" ;;
    esac
done < <(cd "$prefix" && find . -type f -printf '%m %P\n')
while read -r mode path; do
    [[ "$mode" == 755 ]] || fail "folder $path has mode $mode, not 755"
done < <(cd "$prefix" && find . -mindepth 1 -type d -printf '%m %P\n')

desktop="$prefix/share/applications/$id.desktop"
report="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop-file-validate: $report"
[[ -z "$report" ]] || fail "desktop-file-validate reports: $report"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
report="$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1)" || fail "appstreamcli: $report"
! grep -qE '^[EWI]:' <<<"$report" || fail "appstreamcli reports: $report"

# The entry starts the installed program with the file it is given, under its icon, and the
# metadata names the entry it describes.
grep -qx "Exec=wirolit %f" "$desktop" || fail "the desktop entry does not start 'wirolit %f'"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry's icon is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metadata does not name $id.desktop"
grep -q "<id>$id</id>" "$metainfo" || fail "the metadata's id is not $id"

for size in "${sizes[@]}"; do
    png="$prefix/share/icons/hicolor/${size}x$size/apps/$id.png"
    dimensions="$(identify -format '%m %wx%h' "$png")"
    [[ "$dimensions" == "PNG ${size}x$size" ]] || fail "the ${size}x$size icon is $dimensions"
done

for page in "$prefix"/share/man/man1/*.1.gz; do
    for locale in C C.UTF-8; do
        warnings="$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
        [[ -z "$warnings" ]] || fail "man warns about $(basename "$page") under $locale: $warnings"
    done
    name="$(basename "$page" .1.gz)"
    LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | grep -q "^NAME" || fail "$name has no NAME section"
done

version="$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/wirolit" --version)" ||
    fail "the installed program does not run"
[[ "$version" == "wirolit 0.1" ]] || fail "the installed program says '$version'"

# The installed server finds the installed site by itself and serves it with the headers of
# cross-origin isolation, on the loopback address only.
if [[ -n "$WIROLIT_WEB_SITE" ]]; then
    "$prefix/bin/wirolit-web" --no-browser --port 0 >"$prefix/web.log" 2>&1 &
    server=$!
    address=""
    for _ in $(seq 100); do
        address="$(grep -o 'http://127\.0\.0\.1:[0-9]*/' "$prefix/web.log" || true)"
        [[ -n "$address" ]] && break
        sleep 0.1
    done
    [[ -n "$address" ]] || fail "wirolit-web printed no address: $(cat "$prefix/web.log")"
    headers="$(curl -sS -D - -o "$prefix/index.html" "$address")" || fail "nothing at $address"
    kill "$server"
    wait "$server" 2>/dev/null || true
    cmp -s "$prefix/index.html" "$WIROLIT_WEB_SITE/index.html" ||
        fail "wirolit-web does not serve the installed page"
    for header in "Cross-Origin-Opener-Policy: same-origin" \
        "Cross-Origin-Embedder-Policy: require-corp"; do
        grep -qi "^$header" <<<"$headers" || fail "wirolit-web does not send '$header'"
    done
    [[ "$("$prefix/bin/wirolit-web" --version)" == "wirolit-web 0.1" ]] ||
        fail "wirolit-web --version says '$("$prefix/bin/wirolit-web" --version)'"
    rm -f "$prefix/web.log" "$prefix/index.html"
fi

grep -q "^License: MIT$" "$prefix/share/doc/wirolit/copyright" ||
    fail "the copyright file does not state the MIT licence"
grep -q "Permission is hereby granted, free of charge" "$prefix/share/doc/wirolit/copyright" ||
    fail "the copyright file does not carry the licence text"

# The installed module imports from the prefix's site-packages, out of the build tree.
if [[ "$WIROLIT_HAS_PYTHON" == 1 && "$WIROLIT_PYTHON_LOADS" == 1 ]]; then
    imported="$(cd / && PYTHONPATH="$prefix/$WIROLIT_PYTHON_SITE" "$WIROLIT_PYTHON" -c \
        'import wirolit; print(wirolit.__file__, wirolit.__version__)')" ||
        fail "the installed module does not import"
    [[ "$imported" == "$prefix/$WIROLIT_PYTHON_SITE/wirolit/__init__.py 0.1" ]] ||
        fail "the installed module says '$imported'"
fi

echo ok
