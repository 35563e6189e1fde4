#!/bin/sh
# Every quoted include of a front end (prog/, python/, web/) names a public
# header (cohencell/...), a file in the including file's own folder, or the
# command-line layer the programs share (prog/common).
root=$1
status=0
for file in $(find "$root/prog" "$root/python" "$root/web" -name '*.cpp' -o -name '*.hpp' 2>/dev/null | grep -v /node_modules/); do
    dir=$(dirname "$file")
    for header in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
        case "$header" in
            cohencell/*) continue ;;
        esac
        if [ "$(dirname "$header")" = "." ]; then
            [ -f "$dir/$header" ] && continue
            case "$file" in "$root/prog/"*) [ -f "$root/prog/common/$header" ] && continue ;; esac
        fi
        echo "${file#$root/}: includes \"$header\", which is neither a public header nor a file of its folder"
        status=1
    done
done
[ $status -eq 0 ] && echo "every front end includes the public headers only"
exit $status
