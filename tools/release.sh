#!/usr/bin/env bash
# Makes the release set into dist/: the portable zip, the per-user installer and their
# checksums, all named after the version in CMakeLists.txt. Builds tesmarin.exe afresh in
# build-release/ first.
#   tools/release.sh [--exe FILE] [--out DIR] [--build DIR]
# --exe packages a tesmarin.exe built already (the tests use it); --out and --build
# choose other folders (the reproducibility check uses them).
# Dates come from the last commit (or SOURCE_DATE_EPOCH), so the same commit gives the
# same bytes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe="" out="$root/dist" build="$root/build-release"
while [ $# -gt 0 ]; do
    case "$1" in
    --exe) exe=$(realpath "$2"); shift 2 ;;
    --out) out=$(realpath -m "$2"); shift 2 ;;
    --build) build=$(realpath -m "$2"); shift 2 ;;
    *) echo "release.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
cd "$root"
tools/deps.sh

version=$(sed -n 's/^project(tesmarin VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "release.sh: no version in CMakeLists.txt" >&2; exit 1; }
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || true)}
[ -n "$epoch" ] || { echo "release.sh: no commit date (set SOURCE_DATE_EPOCH)" >&2; exit 1; }
export SOURCE_DATE_EPOCH=$epoch TZ=UTC LC_ALL=C.UTF-8

if [ -z "$exe" ]; then
    # A folder of its own, from scratch: nothing left over from a development build.
    rm -rf "$build"
    cmake -S . -B "$build" -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$build" --target tesmarin
    exe="$build/bin/tesmarin.exe"
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$exe" "$stage/tesmarin.exe"
cp "$exe" "$stage/tesmarin.scr"
sed "s/@VERSION@/$version/; s/\r\$//; s/\$/\r/" packaging/README.txt >"$stage/README.txt"
sed 's/\r$//; s/$/\r/' LICENSE >"$stage/LICENSE.txt"
# The installer's side picture: the program's icon on the lock screen's blue, at the
# size the wizard pages show (BMP3: no colour profile or other varying blocks). The
# installer stores its date, so it is dated like the rest.
convert -size 164x314 xc:'#1F3B6E' \( "src/res/tesmarin.ico[0]" -resize 112x112 \) \
    -geometry +26+70 -composite -strip -type TrueColor "BMP3:$stage/side.bmp"
chmod 644 "$stage"/*
touch -d "@$epoch" "$stage"/*

zip="tesmarin-$version-win64.zip" setup="tesmarin-$version-setup.exe"
mkdir -p "$out"
rm -f "$out/$zip" "$out/$setup" "$out/SHA256SUMS"
# -X: no extra fields (owner ids, second time stamps); -D: no folder entries.
(cd "$stage" && zip -q -X -D "$out/$zip" tesmarin.exe tesmarin.scr README.txt LICENSE.txt)
kib=$(( ($(cat "$stage"/tesmarin.exe "$stage"/tesmarin.scr "$stage"/*.txt | wc -c) + 1023) / 1024 ))
makensis -V2 -DVERSION="$version" -DVERSION4="$version.0" -DSTAGE="$stage" -DSIZEKB="$kib" \
    -DICON="$root/src/res/tesmarin.ico" -DSIDE="$stage/side.bmp" -DOUTFILE="$out/$setup" \
    packaging/tesmarin.nsi
(cd "$out" && sha256sum "$zip" "$setup" >SHA256SUMS)
echo "$out:"
(cd "$out" && ls -l "$zip" "$setup" SHA256SUMS)
