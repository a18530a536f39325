#!/usr/bin/env bash
# Lays drawn pictures out in one labelled grid, to look a whole set over.
#
#   tools/artwork/contact-sheet.sh [-c COLUMNS] [-b COLOUR] DIR PATTERN SCALE OUT.png
#
# DIR is a folder written by omenwick-artwork. PATTERN picks pictures by
# name without ".bmp", as a bash pattern: 'BITMAP_*', 'CARD*',
# '@(BITMAP_*|DOMINO_DECK)'. They come in numeric order (CARD2 before
# CARD10), each blown up SCALE times with hard pixel edges and set on
# COLOUR (default the window's silver, so that a background that does not
# match it shows). Needs ImageMagick (Debian: imagemagick).
#
# The deck, a suit to a row, at 1x and 3x:
#   tools/artwork/contact-sheet.sh -c 13 DIR 'CARD+([0-9])' 1 deck-1x.png
#   tools/artwork/contact-sheet.sh -c 13 DIR 'CARD+([0-9])' 3 deck-3x.png
# with DIR the build's tools/artwork/pictures.
set -euo pipefail
shopt -s extglob nullglob

usage() {
    sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//;p}' "$0" >&2
    exit 2
}

columns=
colour='#c0c0c0'
while getopts ':c:b:h' opt; do
    case $opt in
    c) columns=$OPTARG ;;
    b) colour=$OPTARG ;;
    *) usage ;;
    esac
done
shift $((OPTIND - 1))
[ $# -eq 4 ] || usage
dir=$1 pattern=$2 scale=$3 out=$4
[[ $scale =~ ^[1-9][0-9]*$ ]] || { echo "SCALE must be a whole number: $scale" >&2; exit 2; }
[[ -z $columns || $columns =~ ^[1-9][0-9]*$ ]] || { echo "COLUMNS must be a whole number: $columns" >&2; exit 2; }
if ! command -v montage >/dev/null || ! command -v convert >/dev/null; then
    echo "montage or convert missing: install imagemagick" >&2
    exit 1
fi

names=()
for file in "$dir"/*.bmp; do
    name=$(basename "$file" .bmp)
    # Unquoted on the right: a pattern, not a string.
    # shellcheck disable=SC2053
    [[ $name == $pattern ]] && names+=("$name")
done
[ ${#names[@]} -gt 0 ] || { echo "no picture in $dir matches $pattern" >&2; exit 1; }
mapfile -t names < <(printf '%s\n' "${names[@]}" | sort -V)

if [ -z "$columns" ]; then
    columns=1
    while [ $((columns * columns)) -lt ${#names[@]} ]; do columns=$((columns + 1)); done
fi

# Scaled one by one, as PNG named after the picture, so that the labels
# stay at their own size and read the picture's name.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=()
for name in "${names[@]}"; do
    convert "$dir/$name.bmp" -scale "$((scale * 100))%" "$work/$name.png"
    files+=("$work/$name.png")
done

gap=$((4 * scale))
montage -label '%t' "${files[@]}" -tile "${columns}x" -geometry "+${gap}+${gap}" \
    -background "$colour" -fill black -pointsize 11 "$out"
echo "$out: ${#names[@]} pictures at ${scale}x"
