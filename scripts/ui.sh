#!/bin/sh
# kvhost --ui on a generated sample document: prints the address to open in
# a browser (and opens it where a desktop runs). Ctrl-C or File > Quit ends it.
# Usage: scripts/ui.sh [build folder] [more kvhost options]
set -e
BUILD=${1:-build}
[ $# -gt 0 ] && shift
UI=$BUILD/ui
mkdir -p "$UI/prefs"
DOC=$UI/sample.pdf
if [ ! -f "$DOC" ]; then
  "$BUILD/kvhost" --quiet --prefs "$UI/prefs" --params "$(dirname "$0")/demo/CreateSample.xml" \
    --command CreateSample --save "$DOC" ||
    { "$BUILD/tests/fixtures/kvfixtures-gen" "$UI" > /dev/null && cp "$UI/simple.pdf" "$DOC"; }
fi
exec "$BUILD/kvhost" --prefs "$UI/prefs" --ui "$@" "$DOC"
