#!/usr/bin/env bash
# The release end to end: the release command packages the built tesmarin.exe and the set
# is checked; a newer version is built from a scratch copy of the tree; then release_tests
# installs, updates and removes it under Wine, in a fresh prefix and on a display of its own.
#   release_test.sh SOURCE_DIR BUILD_DIR RELEASE_TESTS_EXE
set -euo pipefail
src=$1 build=$2 tests_exe=$3
work=$build/release-test
fail() { echo "release_test: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"

version=$(sed -n 's/^project(tesmarin VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' "$src/CMakeLists.txt")
zip=tesmarin-$version-win64.zip setup=tesmarin-$version-setup.exe
download=https://downloads.test/tesmarin/ # not the default: the manifests must follow it
TESMARIN_DOWNLOAD_URL=$download \
    bash "$src/tools/release.sh" --exe "$build/bin/tesmarin.exe" --out "$work/dist" >"$work/release.log" 2>&1 ||
    { cat "$work/release.log"; fail "the release command failed"; }
(
    cd "$work/dist"
    [ "$(ls)" = "$(printf '%s\n' SHA256SUMS "$setup" "$zip" scoop winget | LC_ALL=C sort)" ] || fail "dist/ holds: $(ls)"
    sha256sum --quiet -c SHA256SUMS || fail "checksums"
    [ "$(unzip -Z1 "$zip")" = "$(printf '%s\n' tesmarin.exe tesmarin.scr README.txt LICENSE.txt policies/tesmarin.admx \
        policies/en-US/tesmarin.adml policies/ko-KR/tesmarin.adml)" ] ||
        fail "the zip holds: $(unzip -Z1 "$zip" | tr '\n' ' ')"
    unzip -q -d "$work/zip" "$zip"
)
cmp "$work/zip/tesmarin.exe" "$build/bin/tesmarin.exe" || fail "the zip's exe is not the one built"
cmp "$work/zip/tesmarin.exe" "$work/zip/tesmarin.scr" || fail "the .scr differs from the exe"
for f in tesmarin.admx en-US/tesmarin.adml ko-KR/tesmarin.adml; do
    cmp "$work/zip/policies/$f" "$src/packaging/policies/$f" || fail "the zip's policies/$f is not the template"
done
for f in README.txt LICENSE.txt; do
    [ -s "$work/zip/$f" ] && ! grep -q $'[^\r]$' "$work/zip/$f" || fail "$f has lines without CR LF"
done
grep -q "The tesmarin authors" "$work/zip/LICENSE.txt" || fail "LICENSE.txt"

# The package-manager manifests against the files they describe; what they say of the
# uninstall entry goes to release_tests, which compares it with what the installer writes.
manifests=$(python3 "$src/tests/release/check_manifests.py" "$work/dist" "$version" "$download" "$src") ||
    fail "the manifests do not describe the release"
export TESMARIN_WINGET_PRODUCT_CODE TESMARIN_WINGET_DISPLAY_NAME TESMARIN_WINGET_PUBLISHER TESMARIN_WINGET_DISPLAY_VERSION
export TESMARIN_WINGET_MACHINE_DISPLAY_NAME TESMARIN_WINGET_MACHINE_SWITCHES
TESMARIN_WINGET_PRODUCT_CODE=$(sed -n 's/^PRODUCT_CODE=//p' <<<"$manifests")
TESMARIN_WINGET_DISPLAY_NAME=$(sed -n 's/^DISPLAY_NAME=//p' <<<"$manifests")
TESMARIN_WINGET_MACHINE_DISPLAY_NAME=$(sed -n 's/^MACHINE_DISPLAY_NAME=//p' <<<"$manifests")
TESMARIN_WINGET_MACHINE_SWITCHES=$(sed -n 's/^MACHINE_SWITCHES=//p' <<<"$manifests")
TESMARIN_WINGET_PUBLISHER=$(sed -n 's/^PUBLISHER=//p' <<<"$manifests")
TESMARIN_WINGET_DISPLAY_VERSION=$(sed -n 's/^DISPLAY_VERSION=//p' <<<"$manifests")

# The next patch version, from a scratch copy of the tree (what git would check out,
# with the working changes), dated like this commit.
next=${version%.*}.$((${version##*.} + 1))
mkdir -p "$work/next"
(cd "$src" && git ls-files -z -co --exclude-standard | tar --null -T - --ignore-failed-read -cf - 2>/dev/null) |
    tar -xf - -C "$work/next"
sed -i "s/^project(tesmarin VERSION $version/project(tesmarin VERSION $next/" "$work/next/CMakeLists.txt"
SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct) nice bash "$work/next/tools/release.sh" \
    --out "$work/dist-next" --build "$work/next-build" >"$work/release-next.log" 2>&1 ||
    { cat "$work/release-next.log"; fail "the release command of the scratch tree failed"; }
[ -f "$work/dist-next/tesmarin-$next-setup.exe" ] || fail "no installer for $next"

windows() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }
rm -rf "$build/wine-install"
export TESMARIN_SETUP TESMARIN_VERSION TESMARIN_SETUP_NEXT TESMARIN_VERSION_NEXT TESMARIN_ZIP_EXE
TESMARIN_SETUP=$(windows "$work/dist/$setup") TESMARIN_VERSION=$version
TESMARIN_SETUP_NEXT=$(windows "$work/dist-next/tesmarin-$next-setup.exe") TESMARIN_VERSION_NEXT=$next
TESMARIN_ZIP_EXE=$(windows "$work/zip/tesmarin.exe")
exec env -u DISPLAY -u TESMARIN_WINE_SESSION "$src/tools/wine-session" "$build/wine-install" \
    "$src/tools/wine-run" "$build/wine-install" "$tests_exe"
