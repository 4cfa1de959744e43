#!/usr/bin/env bash
# Builds the release twice, each time from scratch in a folder of its own, and compares
# the exe, the installer, the zip and the manifests byte for byte. Exit code 0 when all are identical.
#   tools/check-reproducible.sh [--compare DIR]
# --compare builds nothing and compares the two builds already in DIR (build-1/bin/tesmarin.exe
# and dist-1, build-2/bin/tesmarin.exe and dist-2); the signing test uses it.
# With TESMARIN_SIGN_PFX (and TESMARIN_SIGN_PASSWORD_FILE) both builds are signed, without a
# timestamp: a timestamp is the server's word on the moment and differs in every build.
# Signatures count like every other byte: the same commit and certificate give the same
# signature (tools/sign.sh), so a signed program that differs fails the check, and the output
# tells whether it differs in its signature only. The programs in the zip must also be the
# exe built once their signatures are left out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=build-repro build=1
if [ "${1:-}" = --compare ]; then
    [ -d "${2:-}" ] || { echo "check-reproducible.sh: --compare needs the folder of two builds" >&2; exit 2; }
    work=$(realpath "$2") build=0
fi
cd "$root"
signed=0
[ -z "${TESMARIN_SIGN_PFX:-}" ] || signed=1
if [ $build -eq 1 ]; then
    rm -rf "$work"
    mkdir -p "$work"
    [ $signed -eq 0 ] || echo "both builds signed with $TESMARIN_SIGN_PFX, without a timestamp"
    for n in 1 2; do
        echo "build $n"
        env -u TESMARIN_TIMESTAMP_URL bash tools/release.sh --build "$work/build-$n" --out "$work/dist-$n" \
            >"$work/log-$n" 2>&1 || { cat "$work/log-$n"; exit 1; }
    done
fi
status=0
compare() { # name file1 file2
    if cmp -s "$2" "$3"; then
        echo "identical: $1  $(sha256sum <"$2" | cut -d' ' -f1)"
    elif [ $signed -eq 1 ] && [[ "$1" == *.exe || "$1" == *.scr ]] &&
        python3 tools/same-program.py "$2" "$3"; then
        echo "DIFFERENT: $1 (in its signature only: the same commit and certificate must give the same signature)"
        status=1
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
if [ $signed -eq 1 ]; then
    # What was signed is what was built.
    rm -rf "$work/zip-1"
    unzip -q -d "$work/zip-1" "$work/dist-1"/tesmarin-*-win64.zip
    for f in tesmarin.exe tesmarin.scr; do
        if python3 tools/same-program.py "$work/zip-1/$f" "$work/build-1/bin/tesmarin.exe"; then
            echo "the exe built, once the signature is left out: $f in the zip"
        else
            echo "NOT THE EXE BUILT: $f in the zip"
            status=1
        fi
    done
fi
exit $status
