#!/usr/bin/env bash
# Makes the release set into dist/: the portable zip, the per-user installer and their
# checksums, all named after the version in CMakeLists.txt. Builds tesmarin.exe afresh in
# build-release/ first.
#   tools/release.sh [--exe FILE] [--out DIR] [--build DIR]
# --exe packages a tesmarin.exe built already (the tests use it); --out and --build
# choose other folders (the reproducibility check uses them).
# Dates come from the last commit (or SOURCE_DATE_EPOCH), so the same commit gives the
# same bytes.
# With TESMARIN_SIGN_PFX (a PKCS#12 file) and TESMARIN_SIGN_PASSWORD_FILE (the file that
# holds its password), tesmarin.exe, tesmarin.scr, the uninstaller and the installer are
# signed (tools/sign.sh), timestamped when TESMARIN_TIMESTAMP_URL is set; the checksums,
# the zip and the manifests are made from the signed files. Without them nothing is signed.
# It installs the packages it needs (tools/deps.sh), except when it signs: then it only
# checks that they are there.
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
pfx=${TESMARIN_SIGN_PFX:-}
if [ -z "$pfx" ]; then
    tools/deps.sh --no-validator
else
    # A package's scripts run as root: none may run while the certificate's key is on disk, so
    # a signed release installs nothing and needs its packages installed before.
    tools/deps.sh --no-validator --check
    # Checked before the build, which the signing would otherwise fail only after.
    [ -r "$pfx" ] || { echo "release.sh: no certificate file $pfx (TESMARIN_SIGN_PFX)" >&2; exit 1; }
    [ -r "${TESMARIN_SIGN_PASSWORD_FILE:-}" ] ||
        { echo "release.sh: TESMARIN_SIGN_PASSWORD_FILE must name the file with the certificate's password" >&2; exit 1; }
fi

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
nsisSign=()
if [ -n "$pfx" ]; then
    if [ -n "${TESMARIN_TIMESTAMP_URL:-}" ]; then
        echo "Signing with $pfx (SHA-256), timestamped by $TESMARIN_TIMESTAMP_URL"
    else
        echo "Signing with $pfx (SHA-256), WITHOUT a timestamp: TESMARIN_TIMESTAMP_URL is not set, so the"
        echo "signatures count only while the certificate is valid"
    fi
    bash tools/sign.sh "$stage/tesmarin.exe" "$stage/tesmarin.scr"
    # The installer script signs the uninstaller before it packs it, and the installer.
    nsisSign=(-DSIGN="$root/tools/sign.sh")
else
    echo "Not signed: TESMARIN_SIGN_PFX is not set"
fi
sed "s/@VERSION@/$version/; s/\r\$//; s/\$/\r/" packaging/README.txt >"$stage/README.txt"
# The Group Policy templates, laid out as Windows' PolicyDefinitions folder holds them.
mkdir -p "$stage/policies/en-US" "$stage/policies/ko-KR"
cp packaging/policies/tesmarin.admx "$stage/policies/"
for language in en-US ko-KR; do cp "packaging/policies/$language/tesmarin.adml" "$stage/policies/$language/"; done
sed 's/\r$//; s/$/\r/' LICENSE >"$stage/LICENSE.txt"
# The installer's side picture: the program's icon on the lock screen's blue, at the
# size the wizard pages show (BMP3: no colour profile or other varying blocks). The
# installer stores its date, so it is dated like the rest.
convert -size 164x314 xc:'#1F3B6E' \( "src/res/tesmarin.ico[0]" -resize 112x112 \) \
    -geometry +26+70 -composite -strip -type TrueColor "BMP3:$stage/side.bmp"
find "$stage" -type f -exec chmod 644 {} +
find "$stage" -exec touch -d "@$epoch" {} +

zip="tesmarin-$version-win64.zip" setup="tesmarin-$version-setup.exe"
mkdir -p "$out"
rm -f "$out/$zip" "$out/$setup" "$out/SHA256SUMS"
# -X: no extra fields (owner ids, second time stamps); -D: no folder entries.
(cd "$stage" && zip -q -X -D "$out/$zip" tesmarin.exe tesmarin.scr README.txt LICENSE.txt policies/tesmarin.admx \
    policies/en-US/tesmarin.adml policies/ko-KR/tesmarin.adml)
kib=$(( ($(cat "$stage"/tesmarin.exe "$stage"/tesmarin.scr "$stage"/*.txt | wc -c) + 1023) / 1024 ))
makensis -V2 -DVERSION="$version" -DVERSION4="$version.0" -DSTAGE="$stage" -DSIZEKB="$kib" \
    -DICON="$root/src/res/tesmarin.ico" -DSIDE="$stage/side.bmp" -DOUTFILE="$out/$setup" \
    "${nsisSign[@]}" packaging/tesmarin.nsi ||
    { # An installer whose signing failed is still there, unsigned: no half-made set is left.
        rm -f "$out/$zip" "$out/$setup"
        echo "release.sh: the installer could not be made" >&2
        exit 1
    }
(cd "$out" && sha256sum "$zip" "$setup" >SHA256SUMS)
echo "$out:"
(cd "$out" && ls -l "$zip" "$setup" SHA256SUMS)

# Package-manager manifests, beside the packages they describe: winget's three files for the
# installer and Scoop's for the zip. TESMARIN_DOWNLOAD_URL is the folder the release files
# are published in, every release side by side (so that the zip's name on its page tells the
# latest version); the default is a placeholder until the project has a public address.
write_manifests() {
    local download=${TESMARIN_DOWNLOAD_URL:-https://tesmarin.example/download}
    download=${download%/}
    local website schema=1.10.0 id=tesmarin.tesmarin key name nameMachine publisher date
    website=$(sed -n 's/^set(TESMARIN_WEBSITE "\([^"]*\)".*/\1/p' CMakeLists.txt)
    # What the installer writes for Apps & features: the key's name is winget's ProductCode, in
    # HKCU for the per-user install and in HKLM for the machine-wide one, each with its own name.
    key=$(sed -n 's/^!define UNINST_KEY ".*\\\([^\\"]*\)"$/\1/p' packaging/tesmarin.nsi)
    name=$(sed -n 's/^!define NAME_USER "\([^"]*\)"$/\1/p' packaging/tesmarin.nsi)
    nameMachine=$(sed -n 's/^!define NAME_MACHINE "\([^"]*\)"$/\1/p' packaging/tesmarin.nsi)
    publisher=$(sed -n 's/^ *WriteRegStr SHCTX "${UNINST_KEY}" "Publisher" "\([^"]*\)".*/\1/p' packaging/tesmarin.nsi)
    [ -n "$website" ] && [ -n "$key" ] && [ -n "$name" ] && [ -n "$nameMachine" ] && [ -n "$publisher" ] ||
        { echo "release.sh: website or uninstall entry not found for the manifests" >&2; exit 1; }
    date=$(date -u -d "@$epoch" +%Y-%m-%d)
    local setupHash zipHash
    setupHash=$(sha256sum "$out/$setup" | cut -d' ' -f1 | tr a-f A-F)
    zipHash=$(sha256sum "$out/$zip" | cut -d' ' -f1)
    local description="Keeps your Windows session signed in while it looks locked: a lock screen that only your own password closes, a stay-awake switch and a screen saver."

    rm -rf "$out/winget" "$out/scoop"
    mkdir -p "$out/winget" "$out/scoop"
    cat >"$out/winget/$id.yaml" <<YAML
# yaml-language-server: \$schema=https://aka.ms/winget-manifest.version.$schema.schema.json
PackageIdentifier: $id
PackageVersion: "$version"
DefaultLocale: en-US
ManifestType: version
ManifestVersion: $schema
YAML
    cat >"$out/winget/$id.locale.en-US.yaml" <<YAML
# yaml-language-server: \$schema=https://aka.ms/winget-manifest.defaultLocale.$schema.schema.json
PackageIdentifier: $id
PackageVersion: "$version"
PackageLocale: en-US
Publisher: $publisher
PackageName: $name
PackageUrl: $website
License: MIT
ShortDescription: "$description"
Moniker: tesmarin
ManifestType: defaultLocale
ManifestVersion: $schema
YAML
    cat >"$out/winget/$id.installer.yaml" <<YAML
# yaml-language-server: \$schema=https://aka.ms/winget-manifest.installer.$schema.schema.json
PackageIdentifier: $id
PackageVersion: "$version"
InstallerType: nullsoft
InstallModes:
- interactive
- silent
UpgradeBehavior: install
ProductCode: $key
ReleaseDate: "$date"
Installers:
- Architecture: x64
  Scope: user
  InstallerUrl: $download/$setup
  InstallerSha256: $setupHash
  AppsAndFeaturesEntries:
  - DisplayName: $name
    Publisher: $publisher
    DisplayVersion: "$version"
    ProductCode: $key
- Architecture: x64
  Scope: machine
  InstallerUrl: $download/$setup
  InstallerSha256: $setupHash
  InstallerSwitches:
    Custom: /ALLUSERS
  ElevationRequirement: elevationRequired
  AppsAndFeaturesEntries:
  - DisplayName: $nameMachine
    Publisher: $publisher
    DisplayVersion: "$version"
    ProductCode: $key
ManifestType: installer
ManifestVersion: $schema
YAML
    # Scoop reads $version in autoupdate, and hashes the new zip itself.
    cat >"$out/scoop/tesmarin.json" <<JSON
{
    "version": "$version",
    "description": "$description",
    "homepage": "$website",
    "license": "MIT",
    "url": "$download/$zip",
    "hash": "$zipHash",
    "bin": "tesmarin.exe",
    "shortcuts": [
        [
            "tesmarin.exe",
            "tesmarin"
        ]
    ],
    "checkver": {
        "url": "$download/",
        "regex": "tesmarin-([\\\\d.]+)-win64\\\\.zip"
    },
    "autoupdate": {
        "url": "$download/tesmarin-\$version-win64.zip"
    }
}
JSON
    touch -d "@$epoch" "$out"/winget/* "$out"/scoop/*
    echo "$out/winget: $(ls "$out/winget" | tr '\n' ' ')"
    echo "$out/scoop: $(ls "$out/scoop")"
}
write_manifests
