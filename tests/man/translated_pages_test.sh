#!/bin/sh
# A translated manual page falls behind when the English one gains a section, an option, a
# variable, an address or a path and the translation does not: each German and Czech page
# must name every such token its English page names, and have as many sections. Every page
# must also format without a warning, since man shows the reader whatever groff makes of it.
# Usage: translated_pages_test.sh MAN_FOLDER
set -u
man_folder=$1
failures=0

fail() {
    echo "$1" >&2
    failures=$((failures + 1))
}

# The words a reader types or looks for, which no translation changes.
literal_tokens() {
    grep -v '^\.TH' "$1" | sed 's/\\-/-/g; s/\\e/\\/g' \
        | grep -oE -- '--[a-z][a-z-]*|-D[A-Z_]+|TAVORINE_[A-Z_]+|TMPDIR|https?://[^ ,;]*[^ ,;.]|Garmin/G[A-Z]+|/media/[A-Z]+|~/[^ ]+|[0-9]+\.zip|[a-z]+\.gpx|HTTP [0-9]+' \
        | sort -u
}

section_count() {
    grep -c '^\.SH' "$1"
}

for english in "$man_folder"/tavorine.1 "$man_folder"/tavorine-cli.1; do
    page=$(basename "$english")
    for language in de cs; do
        translated="$man_folder/$language/$page"
        if [ ! -f "$translated" ]; then
            fail "$translated: missing"
            continue
        fi
        literal_tokens "$translated" > "${TMPDIR:-/tmp}/translated-tokens.$$"
        missing=$(literal_tokens "$english" | grep -vxF -f "${TMPDIR:-/tmp}/translated-tokens.$$")
        [ -z "$missing" ] || fail "$translated: does not name what $english names:
$missing"
        rm -f "${TMPDIR:-/tmp}/translated-tokens.$$"
        [ "$(section_count "$translated")" -ge "$(section_count "$english")" ] \
            || fail "$translated: fewer sections than $english"
    done
done

if command -v groff > /dev/null; then
    for page in "$man_folder"/*.1 "$man_folder"/*/*.1; do
        warnings=$(groff -k -man -Tutf8 -ww "$page" 2>&1 > /dev/null)
        [ -z "$warnings" ] || fail "$page: groff warns: $warnings"
    done
fi

[ "$failures" -eq 0 ]
