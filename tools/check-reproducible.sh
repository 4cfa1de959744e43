#!/usr/bin/env bash
# Builds the release twice, each time from scratch in a folder of its own, and compares
# the exe, the installer, the zip and the manifests byte for byte. Exit code 0 when all are identical.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
work=build-repro
rm -rf "$work"
mkdir -p "$work"
for n in 1 2; do
    echo "build $n"
    bash tools/release.sh --build "$work/build-$n" --out "$work/dist-$n" >"$work/log-$n" 2>&1 ||
        { cat "$work/log-$n"; exit 1; }
done
status=0
compare() { # name file1 file2
    if cmp -s "$2" "$3"; then
        echo "identical: $1  $(sha256sum <"$2" | cut -d' ' -f1)"
    else
        echo "DIFFERENT: $1"
        status=1
    fi
}
compare tesmarin.exe "$work/build-1/bin/tesmarin.exe" "$work/build-2/bin/tesmarin.exe"
# The packages, their checksums and the manifests in their folders.
while IFS= read -r f; do
    compare "$f" "$work/dist-1/$f" "$work/dist-2/$f"
done < <(cd "$work/dist-1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
exit $status
