#!/bin/sh
# Checks the relative links of Markdown pages: every [text](target) and
# ![alt](target) outside code must name a file that exists, relative to the
# page, and a target with #anchor (or a bare #anchor) a heading of the Markdown
# page it names, by GitHub's rule for heading anchors (lower case, punctuation
# dropped, blanks as hyphens, -1, -2 ... for repeats). Links with a scheme
# (https:, mailto:) are not followed.
#
#     docs/check-links.sh [PAGE.md ...]     (default: docs/*.md and README.md)
#
# Prints every broken link as PAGE:LINE: TARGET: why, and exits with 1 if
# there is one.
set -u
cd "$(dirname "$0")/.." || exit 1
[ $# -gt 0 ] || set -- docs/*.md README.md
LC_ALL=C
export LC_ALL

# The links of a page outside fenced code blocks and code spans, one
# "LINE<TAB>TARGET" a line.
links() {
    awk '
        /^[ \t]*(```|~~~)/ { fenced = !fenced; next }
        fenced { next }
        {
            line = $0
            gsub(/`[^`]*`/, "", line)
            while (match(line, /\]\([^)]*\)/)) {
                target = substr(line, RSTART + 2, RLENGTH - 3)
                sub(/[ \t]+"[^"]*"$/, "", target)
                print NR "\t" target
                line = substr(line, RSTART + RLENGTH)
            }
        }' "$1"
}

# The anchors of a page's headings, one a line.
anchors() {
    awk '
        /^[ \t]*(```|~~~)/ { fenced = !fenced; next }
        fenced || !/^#+[ \t]/ { next }
        {
            text = $0
            sub(/^#+[ \t]+/, "", text)
            sub(/[ \t]+#+[ \t]*$/, "", text)
            text = tolower(text)
            slug = ""
            for (i = 1; i <= length(text); ++i) {
                c = substr(text, i, 1)
                if (c ~ /[a-z0-9_-]/ || c > "\177") slug = slug c
                else if (c == " ") slug = slug "-"
            }
            if (slug in seen) { n = ++seen[slug]; print slug "-" n } else { seen[slug] = 0; print slug }
        }' "$1"
}

broken=0
checked=0
for page in "$@"; do
    [ -f "$page" ] || { echo "check-links.sh: no page $page" >&2; broken=1; continue; }
    dir=$(dirname "$page")
    tab=$(printf '\t')
    links "$page" > "${TMPDIR:-/tmp}/check-links.$$" || exit 1
    while IFS="$tab" read -r line target; do
        checked=$((checked + 1))
        case "$target" in
            *:*) continue ;;  # https:, mailto: and the like
        esac
        path=${target%%#*}
        anchor=
        case "$target" in *'#'*) anchor=${target#*#} ;; esac
        if [ -z "$path" ]; then
            file=$page
        else
            file="$dir/$path"
            if [ ! -e "$file" ]; then
                echo "$page:$line: $target: no file $file"
                broken=1
                continue
            fi
        fi
        if [ -n "$anchor" ]; then
            case "$file" in
                *.md)
                    if ! anchors "$file" | grep -qxF -- "$anchor"; then
                        echo "$page:$line: $target: no heading #$anchor in $file"
                        broken=1
                    fi ;;
                *) echo "$page:$line: $target: an anchor into $file, which is not a Markdown page"; broken=1 ;;
            esac
        fi
    done < "${TMPDIR:-/tmp}/check-links.$$"
    rm -f "${TMPDIR:-/tmp}/check-links.$$"
done
if [ "$broken" -ne 0 ]; then
    echo "check-links.sh: broken links (above)" >&2
    exit 1
fi
echo "check-links.sh: $checked links in $# pages resolve"
