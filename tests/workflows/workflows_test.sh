#!/usr/bin/env bash
# Every workflow in .github/workflows must pass the GitHub Actions workflow schema and the
# validator's own checks (jobs that "needs" names exist, path filters match files), as
# GitHub would take it. Two broken copies must fail, so that a validator that passes
# everything cannot hide behind a green test. Without the validator (tools/deps.sh could not
# reach the npm registry) it exits with 77, which ctest reports as skipped.
#   workflows_test.sh SOURCE_DIR NPM_DIR
set -euo pipefail
src=$1 npmdir=$2
validator=$npmdir/node_modules/.bin/action-validator
fail() { echo "workflows_test: $*" >&2; exit 1; }
if [ ! -x "$validator" ]; then
    echo "workflows_test: SKIPPED: no validator in $npmdir (tools/deps.sh installs it from npm)"
    exit 77
fi
command -v node >/dev/null || fail "no node to run the validator: run tools/deps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

shopt -s nullglob
workflows=("$src"/.github/workflows/*.yml "$src"/.github/workflows/*.yaml)
[ ${#workflows[@]} -gt 0 ] || fail "no workflow in $src/.github/workflows"
status=0
for w in "${workflows[@]}"; do
    # The validator resolves path filters against the working folder: the repository's root.
    if (cd "$src" && node "$validator" "$w") >"$work/out" 2>&1; then
        echo "valid: ${w#"$src"/}"
    else
        cat "$work/out"
        echo "INVALID: ${w#"$src"/}"
        status=1
    fi
done

# Broken copies of a real workflow: a job without a runner, and a job that needs one that
# does not exist. Both are workflows that GitHub refuses to run.
base=$src/.github/workflows/windows.yml
[ -f "$base" ] || fail "no $base"
cases=(
    "a job without runs-on|/^  test:/,/^    steps:/{/^    runs-on:/d}"
    "a job that needs an unknown job|s/^    needs: build\$/    needs: bulid/"
)
for c in "${cases[@]}"; do
    what=${c%%|*} edit=${c#*|}
    sed "$edit" "$base" >"$work/broken.yml"
    ! cmp -s "$base" "$work/broken.yml" || fail "the case \"$what\" changed nothing in windows.yml"
    if (cd "$src" && node "$validator" "$work/broken.yml") >"$work/out" 2>&1; then
        echo "NOT REJECTED: $what"
        status=1
    else
        echo "rejected as it should be: $what"
    fi
done
exit $status
