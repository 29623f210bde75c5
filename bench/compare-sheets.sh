#!/usr/bin/env bash
# Whether two PDFs show the same: every sheet rendered at 36 dpi by pdftoppm,
# compared pixel for pixel. Exit 0 when every sheet is equal, 1 otherwise.
# usage: compare-sheets.sh A.pdf B.pdf
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 A.pdf B.pdf" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pages() { pdfinfo "$1" | awk '/^Pages:/ {print $2}'; }
na=$(pages "$1") nb=$(pages "$2")
if [ "$na" != "$nb" ]; then
  echo "$na sheets against $nb"
  exit 1
fi
pdftoppm -r 36 "$1" "$work/a"
pdftoppm -r 36 "$2" "$work/b"
differ=0
for a in "$work"/a-*.ppm; do
  b="$work/b-${a##*/a-}"
  if ! cmp -s "$a" "$b"; then
    echo "sheet ${a##*/a-} differs"
    differ=1
  fi
done
[ $differ -eq 0 ] && echo "all $na sheets equal at 36 dpi"
exit $differ
