#!/usr/bin/env bash
# The Debian package made by CPack from this build: its control fields, with the libraries found
# by dpkg-shlibdeps; lintian with neither errors nor warnings; and the programs it holds, taken
# out with dpkg-deb, run. Skipped where the packaging tools are missing.
set -euo pipefail

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

for tool in dpkg-deb dpkg-shlibdeps lintian; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/wirolit-package-XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$CPACK_COMMAND" -G DEB --config "$WIROLIT_BUILD_DIR/CPackConfig.cmake" -B "$work" \
    >"$work/cpack.log" 2>&1 || fail "cpack: $(cat "$work/cpack.log")"
packages=("$work"/wirolit_*.deb)
[[ ${#packages[@]} == 1 && -f "${packages[0]}" ]] || fail "cpack made no single package: $(ls "$work")"
package="${packages[0]}"
[[ "$(basename "$package")" == "wirolit_0.1_$(dpkg --print-architecture).deb" ]] ||
    fail "the package is named $(basename "$package")"

field() { dpkg-deb --field "$package" "$1"; }
[[ "$(field Package)" == wirolit ]] || fail "Package: $(field Package)"
[[ "$(field Version)" == 0.1 ]] || fail "Version: $(field Version)"
[[ "$(field Section)" == science ]] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
depends="$(field Depends)"
for library in libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo libstdc++6 qt6-qpa-plugins \
    libheif1 fonts-dejavu-core; do
    [[ "$depends" == *"$library"* ]] || fail "Depends does not name $library: $depends"
done
description="$(field Description)"
[[ "$(head -n 1 <<<"$description")" == "moment of inertia of a flat body from a picture" ]] ||
    fail "the synopsis is '$(head -n 1 <<<"$description")'"
[[ "$(wc -l <<<"$description")" -ge 4 ]] || fail "the description has no extended part"

lintian --fail-on error,warning "$package" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$work/lintian.log")"
! grep -E '^[EW]: ' "$work/lintian.log" || fail "lintian reports the above"

dpkg-deb -x "$package" "$work/root"
version="$(env -u DISPLAY -u WAYLAND_DISPLAY "$work/root/usr/bin/wirolit" --version)" ||
    fail "the packaged wirolit does not run"
[[ "$version" == "wirolit 0.1" ]] || fail "the packaged wirolit says '$version'"
[[ -s "$work/root/usr/share/wirolit/translations/wirolit_en.qm" ]] ||
    fail "the package has no English texts"

if [[ "$WIROLIT_HAS_MEASURE" == 1 ]]; then
    measure="$work/root/usr/bin/wirolit-measure"
    [[ -x "$measure" ]] || fail "the package has no wirolit-measure"
    [[ "$WIROLIT_HAS_MEASURE_MAN" == 0 || -s "$work/root/usr/share/man/man1/wirolit-measure.1.gz" ]] ||
        fail "the package has no manual page of wirolit-measure"
    # A 20 x 10 white picture with a black 5 x 4 block away from the first row and column.
    convert -size 20x10 xc:white -fill black -draw "rectangle 3,2 7,5" "BMP3:$work/block.bmp"
    report="$("$measure" --quiet --format json "$work/block.bmp")" ||
        fail "the packaged wirolit-measure failed on a sample: $report"
    [[ "$report" =~ \"ok\":\ ?true && "$report" =~ \"pixels\":\ ?20[,}] ]] ||
        fail "the packaged wirolit-measure reports: $report"
fi

# python3-wirolit: the module alone, its own second CPack run, as clean under lintian.
if [[ "$WIROLIT_HAS_PYTHON" == 1 ]]; then
    "$CPACK_COMMAND" -G DEB --config "$WIROLIT_BUILD_DIR/CPackConfig-python.cmake" \
        -B "$work/python" >"$work/cpack.log" 2>&1 || fail "cpack: $(cat "$work/cpack.log")"
    python_package="$(ls "$work"/python/python3-wirolit_0.1_*.deb)" ||
        fail "cpack made no python3-wirolit package: $(ls "$work/python")"
    pfield() { dpkg-deb --field "$python_package" "$1"; }
    [[ "$(pfield Section)" == python ]] || fail "python3-wirolit's Section: $(pfield Section)"
    for dependency in "python3 (>= 3." python3-numpy libqt6core6 libjpeg62-turbo libheif1 \
        qt6-qpa-plugins fonts-dejavu-core; do
        [[ "$(pfield Depends)" == *"$dependency"* ]] ||
            fail "python3-wirolit's Depends does not name $dependency: $(pfield Depends)"
    done
    lintian --fail-on error,warning "$python_package" >"$work/lintian.log" 2>&1 ||
        fail "lintian on python3-wirolit: $(cat "$work/lintian.log")"
    ! grep -E '^[EW]: ' "$work/lintian.log" || fail "lintian reports the above"
    ! dpkg-deb -c "$package" | grep -q "dist-packages" || fail "the programs' package holds the module"
    dpkg-deb -x "$python_package" "$work/python-root"
    [[ -z "$(dpkg-deb -c "$python_package" | grep -v -e dist-packages/wirolit -e doc/python3-wirolit -e '/$')" ]] ||
        fail "python3-wirolit holds more than the module: $(dpkg-deb -c "$python_package")"
    [[ "$WIROLIT_PYTHON_LOADS" == 1 ]] || { echo ok; exit 0; }
    pixels="$(cd / && PYTHONPATH="$work/python-root/usr/$WIROLIT_PYTHON_SITE" "$WIROLIT_PYTHON" -c \
        'import sys, wirolit; print(wirolit.measure(sys.argv[1]).pixels)' "$work/block.bmp")" ||
        fail "the packaged module does not measure"
    [[ "$pixels" == 20 ]] || fail "the packaged module measures $pixels pixels"
fi
echo ok
