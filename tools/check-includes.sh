#!/usr/bin/env bash
# Checks the sources' includes against the order of rooms below: no component (a .h/.cpp pair)
# reaches itself through the files it includes, and no include points up the order.
#   tools/check-includes.sh [SOURCE_ROOT]     (default: src beside this folder)
# Prints each offending include, or each component of a loop, and exits 1 if there is any.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/../src" && pwd)}
[ -d "$root" ] || { echo "check-includes: no folder $root" >&2; exit 2; }

# The rooms, top first. A file may include files of its own room and of rooms on later lines;
# rooms on one line stand side by side and include none of each other, but for the crossings
# below. A file is in the longest room its path starts with.
rooms='
app
tray
setup
lock/run
lock/window
lock/cover
lock/prompt lock/screen lock/defence
store
win
'
# Side by side, yet allowed: a screen reader describes what is drawn.
crossings='
lock/prompt lock/screen/view.h
lock/prompt lock/screen/layout.h
'
# From outside lock/, only its top and the watcher's entry.
lockEntries='lock/run.h lock/defence/watch.h'

cd "$root"
# Every quoted include that names a file of the tree, as "includer included".
edges=$(grep -rHE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' . |
    sed -E 's|^\./||; s|^([^:]+):[^"]*"([^"]+)".*|\1 \2|' |
    while read -r from to; do [ -f "$to" ] && echo "$from $to"; done || true)

echo "$edges" | awk -v rooms="$rooms" -v crossings="$crossings" -v entries="$lockEntries" '
function component(f) { sub(/\.(h|cpp)$/, "", f); return f }
function roomOf(f,    c, r, best) {
    c = component(f); best = ""
    for (r in level)
        if ((c == r || index(c, r "/") == 1) && length(r) > length(best)) best = r
    return best
}
BEGIN {
    n = split(rooms, lines, "\n"); depth = 0
    for (i = 1; i <= n; i++) {
        if (lines[i] ~ /^[[:space:]]*$/) continue
        depth++; m = split(lines[i], names, " ")
        for (j = 1; j <= m; j++) level[names[j]] = depth
    }
    n = split(crossings, lines, "\n")
    for (i = 1; i <= n; i++) if (split(lines[i], pair, " ") == 2) allowed[pair[1] " " pair[2]] = 1
    n = split(entries, names, " ")
    for (i = 1; i <= n; i++) entry[names[i]] = 1
    bad = 0
}
NF == 2 {
    from = $1; to = $2
    if (component(from) == component(to)) next
    rf = roomOf(from); rt = roomOf(to)
    if (rf == "" || rt == "") { print "outside every room: " from " includes " to; bad = 1; next }
    if (level[rt] < level[rf]) { print "upward: " from " (" rf ") includes " to " (" rt ")"; bad = 1 }
    else if (level[rt] == level[rf] && rf != rt && !((rf " " to) in allowed)) {
        print "across: " from " (" rf ") includes " to " (" rt ")"; bad = 1
    }
    if (index(to, "lock/") == 1 && index(from, "lock/") != 1 && !(to in entry)) {
        print "into lock/: " from " includes " to " (only " entries ")"; bad = 1
    }
}
END { exit bad }
' || status=1

# A loop between components, as coreutils tsort finds one: it names each member.
loops=$(echo "$edges" | awk 'NF == 2 {
    a = $1; b = $2; sub(/\.(h|cpp)$/, "", a); sub(/\.(h|cpp)$/, "", b)
    print a, b
}' | tsort 2>&1 >/dev/null || true)
if [ -n "$loops" ]; then
    echo "$loops" | sed -E 's/^tsort: (-: )?//; s/^input contains a loop:/loop:/'
    status=1
fi
exit "${status:-0}"
