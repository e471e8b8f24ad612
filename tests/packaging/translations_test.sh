#!/usr/bin/env bash
# Every text of the window that is marked for translation has its English form: the translation
# source, brought up to date from the code by lupdate, gains no new text, loses none, and has no
# text left unfinished or empty.
set -euo pipefail

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

work="$(mktemp -d "${TMPDIR:-/tmp}/wirolit-translations-XXXXXX")"
trap 'rm -rf "$work"' EXIT
committed="$WIROLIT_SOURCE_DIR/packaging/translations/wirolit_en.ts"
cp "$committed" "$work/wirolit_en.ts"
"$LUPDATE" -silent -no-obsolete -locations none -I "$WIROLIT_SOURCE_DIR/src" \
    "$WIROLIT_SOURCE_DIR/src/app" -ts "$work/wirolit_en.ts" >"$work/log" 2>&1 || fail "lupdate: $(cat "$work/log")"

unfinished="$(grep -B2 'type="unfinished"' "$work/wirolit_en.ts" | grep -o '<source>.*</source>' || true)"
[[ -z "$unfinished" ]] || fail "texts without an English form:"$'\n'"$unfinished"
empty="$(grep -B1 '<translation></translation>' "$work/wirolit_en.ts" | grep -o '<source>.*</source>' || true)"
[[ -z "$empty" ]] || fail "texts with an empty English form:"$'\n'"$empty"
changes="$(diff "$committed" "$work/wirolit_en.ts" || true)"
[[ -z "$changes" ]] || fail "the translation source is not up to date with the code:"$'\n'"$changes"
echo ok
