#!/usr/bin/env bash
# tools/check-includes.sh passes the real tree and small trees that keep the rules, and fails
# each small tree that breaks one: a loop, an upward include, one across side-by-side rooms,
# and one into the lock from outside it.
#   check_includes_test.sh SOURCE_DIR
set -uo pipefail
src=$1
check=$src/tools/check-includes.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# tree NAME FILE=INCLUDE...: a tree whose FILE includes INCLUDE (each file is made, empty
# where nothing is said of it).
tree() {
    local dir=$work/$1 pair file inc
    shift
    mkdir -p "$dir"
    for pair in "$@"; do
        file=${pair%%=*} inc=${pair#*=}
        mkdir -p "$dir/$(dirname "$file")" "$dir/$(dirname "$inc")"
        touch "$dir/$inc"
        echo "#include \"$inc\"" >>"$dir/$file"
    done
    echo "$dir"
}

# expect pass|fail WHAT DIR [TEXT]: the checker's verdict on DIR, and TEXT in what it prints.
expect() {
    local want=$1 what=$2 dir=$3 text=${4:-} got out
    out=$(bash "$check" "$dir" 2>&1) && got=pass || got=fail
    if [ "$got" != "$want" ] || { [ -n "$text" ] && ! grep -qF -- "$text" <<<"$out"; }; then
        echo "FAILED: $what: expected $want${text:+ saying '$text'}, got $got:"
        echo "$out" | sed 's/^/    /'
        failures=$((failures + 1))
    else
        echo "ok: $what"
    fi
}

expect pass "the sources" "$src/src"
expect pass "downward includes, and the crossings allowed" "$(tree good \
    lock/run.cpp=lock/window.h lock/window.cpp=lock/cover.h lock/cover.cpp=lock/screen/paint.h \
    lock/prompt/elements.h=lock/screen/view.h lock/screen/paint.cpp=store/log.h app/app.cpp=lock/run.h \
    app/app.cpp=lock/defence/watch.h store/log.cpp=win/utf.h tray/a.cpp=tray/b.h)"
expect fail "a loop through three components" "$(tree loop \
    lock/screen/a.cpp=lock/screen/b.h lock/screen/b.cpp=lock/screen/c.h lock/screen/c.h=lock/screen/a.h)" \
    "lock/screen/a"
expect fail "a header and its neighbour's source including each other" "$(tree pair \
    tray/a.h=tray/b.h tray/b.cpp=tray/a.h)" "loop"
expect fail "an upward include" "$(tree upward lock/defence/guard_win.cpp=lock/cover.h)" \
    "upward: lock/defence/guard_win.cpp"
expect fail "an include across side-by-side rooms" "$(tree across lock/screen/paint.cpp=lock/prompt/locale.h)" \
    "across: lock/screen/paint.cpp"
expect fail "a crossing other than those allowed" "$(tree crossing lock/prompt/access.cpp=lock/screen/paint.h)" \
    "across: lock/prompt/access.cpp"
expect fail "the lock reached from outside other than by its entries" "$(tree entry app/app.cpp=lock/window.h)" \
    "into lock/: app/app.cpp"

if [ $failures -gt 0 ]; then
    echo "check_includes_test: $failures failed"
    exit 1
fi
echo "check_includes_test: all passed"
