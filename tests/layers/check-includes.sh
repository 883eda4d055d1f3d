#!/bin/bash
# Keeps the dependencies between the source folders pointing down:
#   - no file of src/ outside src/editor includes a header of src/editor
#     (the main window's folder);
#   - the parts that do without Qt Widgets (src/lists, src/search/ToolBox,
#     src/config/Param, src/document) include no Qt Widgets header, neither
#     themselves nor through a header of the project they include.
#
# Usage: check-includes.sh SRC_DIR QT_WIDGETS_INCLUDE_DIR
# Prints each offending include with the file that has it; exits 1 when
# there is one, 0 when there is none, 2 when used wrongly.
set -u

if [ $# -ne 2 ] || [ ! -d "$1" ] || [ ! -d "$2" ]; then
    echo "usage: $0 SRC_DIR QT_WIDGETS_INCLUDE_DIR" >&2
    exit 2
fi
src=$(cd "$1" && pwd -P)
widgets=$(cd "$2" && pwd -P)
failed=0

# The names a file includes, one a line; an include in a line comment does
# not count.
includes_of() {
    sed -n -E 's@^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*@\1@p' "$1"
}

# The project file an include of $1 names ($2), as a real path below src/,
# looked up as the build does: from src/, then beside the including file.
# Empty for a header from outside the project.
resolve() {
    local candidate
    for candidate in "$src/$2" "$(dirname "$1")/$2"; do
        if [ -f "$candidate" ]; then
            candidate=$(realpath "$candidate")
            case "$candidate" in "$src"/*) echo "$candidate"; return ;; esac
        fi
    done
}

is_widgets_header() {
    case "$1" in
    QtWidgets | QtWidgets/*) return 0 ;;
    */*) return 1 ;;
    esac
    [ -f "$widgets/$1" ]
}

report() {
    echo "${1#"$src"/}: $2"
    failed=1
}

# ---- nothing below the main window includes it ----
while IFS= read -r -d '' file; do
    while IFS= read -r name; do
        target=$(resolve "$file" "$name")
        case "$target" in
        "$src"/editor/*) report "$file" "includes \"$name\", a header of src/editor" ;;
        esac
    done < <(includes_of "$file")
done < <(find "$src" -path "$src/editor" -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

# ---- the parts without Qt Widgets ----
# Walks the project headers a file includes; each header is looked at once
# for each file checked.
declare -A seen
check_no_widgets() {
    local file=$1 via=$2 name target
    while IFS= read -r name; do
        if is_widgets_header "$name"; then
            report "$root" "includes the Qt Widgets header <$name>${via:+ through $via}"
            continue
        fi
        target=$(resolve "$file" "$name")
        if [ -n "$target" ] && [ -z "${seen[$target]:-}" ]; then
            seen[$target]=1
            check_no_widgets "$target" "${via:+$via -> }${target#"$src"/}"
        fi
    done < <(includes_of "$file")
}

restricted=()
for part in lists document; do
    [ -d "$src/$part" ] && while IFS= read -r -d '' file; do restricted+=("$file"); done \
        < <(find "$src/$part" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done
for file in "$src"/search/ToolBox.* "$src"/config/Param.*; do
    [ -f "$file" ] && restricted+=("$file")
done

for root in "${restricted[@]}"; do
    seen=()
    seen[$(realpath "$root")]=1
    check_no_widgets "$root" ""
done

exit $failed
