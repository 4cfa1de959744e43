#!/usr/bin/env bash
# A signed release: the release command signs with a throwaway self-signed certificate; each
# signed program (in the zip, in the installer, the uninstaller it writes, the installer
# itself) verifies against that certificate and no other, a changed byte breaks it, the
# checksums and manifests describe the signed files, and the certificate's password shows
# in no output, file or command line. The reproducibility check fails on a signature that
# differs; a signing cut short leaves nothing behind; a signed release installs no package.
#   signed_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1 build=$2
work=$build/release-signed-test
fail() { echo "signed_test: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/sign" "$work/shim" "$work/other"
real=$(command -v osslsigncode) || fail "no osslsigncode: run tools/deps.sh"

# The certificate, its key and password: a password unlike anything else, to be looked for.
password="pw-$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')"
printf '%s\n' "$password" >"$work/sign/password"
certificate() { # folder
    openssl req -x509 -newkey rsa:2048 -sha256 -nodes -days 2 -subj "/CN=tesmarin test signer" \
        -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
        -keyout "$1/key.pem" -out "$1/cert.pem" 2>/dev/null
}
certificate "$work/sign"
certificate "$work/other"
openssl pkcs12 -export -inkey "$work/sign/key.pem" -in "$work/sign/cert.pem" -out "$work/sign/test.pfx" \
    -passout "file:$work/sign/password"
rm "$work/sign/key.pem"

# Every command line the release gives the signing tool and the installer compiler (the
# installer script signs through the same tool) is recorded on its way.
for tool in osslsigncode makensis; do
    cat >"$work/shim/$tool" <<SHIM
#!/usr/bin/env bash
printf '%s\n' "\$*" >>"$work/argv-$tool"
exec $(command -v "$tool") "\$@"
SHIM
    chmod +x "$work/shim/$tool"
done

version=$(sed -n 's/^project(tesmarin VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' "$src/CMakeLists.txt")
zip=tesmarin-$version-win64.zip setup=tesmarin-$version-setup.exe
download=https://downloads.test/tesmarin/
env -u TESMARIN_TIMESTAMP_URL PATH="$work/shim:$PATH" TESMARIN_DOWNLOAD_URL=$download \
    TESMARIN_SIGN_PFX="$work/sign/test.pfx" TESMARIN_SIGN_PASSWORD_FILE="$work/sign/password" \
    bash "$src/tools/release.sh" --exe "$build/bin/tesmarin.exe" --out "$work/dist" >"$work/release.log" 2>&1 ||
    { cat "$work/release.log"; fail "the signed release failed"; }
grep -q "WITHOUT a timestamp" "$work/release.log" || fail "the output does not say that nothing was timestamped"

# Four signings (the exe, the .scr, the uninstaller, the installer), each with SHA-256 and
# the password from its file.
signs=$(grep -c '^sign ' "$work/argv-osslsigncode" || true)
[ "$signs" = 4 ] || fail "$signs signings instead of 4: $(cat "$work/argv-osslsigncode")"
while IFS= read -r line; do
    [[ " $line " == *" -readpass $work/sign/password "* && " $line " == *" -h sha256 "* ]] ||
        fail "a signing without the password file or SHA-256: $line"
    [[ " $line " != *" -pass "* && " $line " != *" -ts "* && " $line " != *" -t "* ]] ||
        fail "a password or timestamp on the command line: $line"
done <"$work/argv-osslsigncode"

# The packages and their descriptions are the signed files.
(cd "$work/dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the signed files"
python3 "$src/tests/release/check_manifests.py" "$work/dist" "$version" "$download" "$src" >/dev/null ||
    fail "the manifests do not describe the signed files"
unzip -q -d "$work/zip" "$work/dist/$zip"
7zz x -y -o"$work/installer" "$work/dist/$setup" >/dev/null || fail "the installer could not be unpacked"
# It writes each file as NAME.new first, then moves it in place.
cmp "$work/installer/tesmarin.exe.new" "$work/zip/tesmarin.exe" || fail "the installer's program is not the zip's"

verifies() { # file [CA file]
    "$real" verify -CAfile "${2:-$work/sign/cert.pem}" -in "$1" >"$work/verify.log" 2>&1
}
for f in zip/tesmarin.exe zip/tesmarin.scr installer/tesmarin.exe.new installer/tesmarin.scr.new \
    installer/uninstall.exe.new "dist/$setup"; do
    verifies "$work/$f" || { cat "$work/verify.log"; fail "$f: the signature does not verify"; }
    ! verifies "$work/$f" "$work/other/cert.pem" || fail "$f verifies against another certificate"
done
# What was signed is the program built.
for f in zip/tesmarin.exe zip/tesmarin.scr; do
    python3 "$src/tools/same-program.py" "$work/$f" "$build/bin/tesmarin.exe" ||
        fail "$f, without its signature, is not the tesmarin.exe built"
done

# One changed byte, in the program's code or in the installer's packed files, breaks the signature.
for f in zip/tesmarin.exe "dist/$setup"; do
    cp "$work/$f" "$work/changed.exe"
    at=$(($(stat -c %s "$work/changed.exe") / 3))
    old=$(od -An -tu1 -j "$at" -N1 "$work/changed.exe" | tr -d ' ')
    printf "\\$(printf '%03o' $(((old + 1) % 256)))" | dd of="$work/changed.exe" bs=1 seek="$at" conv=notrunc 2>/dev/null
    ! cmp -s "$work/changed.exe" "$work/$f" || fail "no byte changed"
    ! verifies "$work/changed.exe" || fail "$f with a changed byte still verifies"
done

# A timestamp that cannot be had fails the signing and leaves the file as it was.
cp "$build/bin/tesmarin.exe" "$work/stamped.exe"
if PATH="$work/shim:$PATH" TESMARIN_TIMESTAMP_URL=http://127.0.0.1:9/ TESMARIN_SIGN_PFX="$work/sign/test.pfx" \
    TESMARIN_SIGN_PASSWORD_FILE="$work/sign/password" bash "$src/tools/sign.sh" "$work/stamped.exe" \
    >"$work/stamp.log" 2>&1; then
    fail "signing succeeded without the timestamp it was asked for"
fi
tail -1 "$work/argv-osslsigncode" | grep -q -- "-ts http://127.0.0.1:9/" || fail "the timestamp server was not asked"
cmp -s "$work/stamped.exe" "$build/bin/tesmarin.exe" || fail "a failed signing changed the file"
[ ! -e "$work/stamped.exe.signing" ] || fail "a failed signing left its output"

# A signing cut short by a signal (a cancelled job) leaves no half-signed copy: a signing tool
# that writes its output and waits is stopped with its process group.
mkdir -p "$work/slow"
cat >"$work/slow/osslsigncode" <<'SHIM'
#!/usr/bin/env bash
while [ $# -gt 0 ]; do [ "$1" != -out ] || out=$2; shift; done
printf 'half' >"$out"
exec sleep 60
SHIM
chmod +x "$work/slow/osslsigncode"
cp "$build/bin/tesmarin.exe" "$work/cut.exe"
PATH="$work/slow:$PATH" TESMARIN_SIGN_PFX="$work/sign/test.pfx" TESMARIN_SIGN_PASSWORD_FILE="$work/sign/password" \
    setsid bash "$src/tools/sign.sh" "$work/cut.exe" >"$work/cut.log" 2>&1 &
cut=$!
for _ in $(seq 100); do [ ! -e "$work/cut.exe.signing" ] || break; sleep 0.1; done
[ -e "$work/cut.exe.signing" ] || { kill -TERM -- -"$cut"; fail "the slow signing never started"; }
kill -TERM -- -"$cut"
if wait "$cut"; then fail "a signing stopped by a signal ended with 0"; fi
[ ! -e "$work/cut.exe.signing" ] || fail "a signing stopped by a signal left its output"
cmp -s "$work/cut.exe" "$build/bin/tesmarin.exe" || fail "a signing stopped by a signal changed the file"

# A signed release installs no package (their scripts would run while the key is on disk):
# with one missing it stops before anything else and names it.
mkdir -p "$work/nopackage"
cat >"$work/nopackage/dpkg-query" <<SHIM
#!/usr/bin/env bash
[ "\${!#}" != nsis ] || { printf 'unknown ok not-installed'; exit 0; }
exec $(command -v dpkg-query) "\$@"
SHIM
for tool in apt-get sudo; do
    printf '#!/usr/bin/env bash\nprintf "%%s\\n" "$*" >>"%s/installed"\nexit 1\n' "$work" >"$work/nopackage/$tool"
done
chmod +x "$work/nopackage"/*
if PATH="$work/nopackage:$PATH" TESMARIN_SIGN_PFX="$work/sign/test.pfx" \
    TESMARIN_SIGN_PASSWORD_FILE="$work/sign/password" bash "$src/tools/release.sh" \
    --exe "$build/bin/tesmarin.exe" --out "$work/dist-nopackage" >"$work/nopackage.log" 2>&1; then
    fail "a signed release went on with nsis missing"
fi
[ ! -e "$work/installed" ] || fail "a signed release installed packages: $(cat "$work/installed")"
grep -q "missing nsis" "$work/nopackage.log" || { cat "$work/nopackage.log"; fail "the missing package is not named"; }
[ ! -e "$work/dist-nopackage" ] || fail "a signed release with a package missing made files"

# The reproducibility check's comparison, on two copies of this set: identical, they pass;
# with the installer signed again at another signing time (the same program with another
# signature), they fail.
repro=$work/repro
for n in 1 2; do
    mkdir -p "$repro/build-$n/bin"
    cp "$build/bin/tesmarin.exe" "$repro/build-$n/bin/"
    cp -r "$work/dist" "$repro/dist-$n"
done
signing=(TESMARIN_SIGN_PFX="$work/sign/test.pfx" TESMARIN_SIGN_PASSWORD_FILE="$work/sign/password")
compare() { env "${signing[@]}" bash "$src/tools/check-reproducible.sh" --compare "$repro" >"$work/repro.log" 2>&1; }
compare || { cat "$work/repro.log"; fail "the same signed set twice is not reproducible"; }
env "${signing[@]}" SOURCE_DATE_EPOCH=86400 bash "$src/tools/sign.sh" "$repro/dist-2/$setup"
! cmp -s "$repro/dist-1/$setup" "$repro/dist-2/$setup" &&
    python3 "$src/tools/same-program.py" "$repro/dist-1/$setup" "$repro/dist-2/$setup" ||
    fail "signing again did not change the installer's signature alone"
if compare; then
    cat "$work/repro.log"
    fail "two installers whose signatures differ pass the reproducibility check"
fi
grep -qF "DIFFERENT: $setup (in its signature only" "$work/repro.log" ||
    { cat "$work/repro.log"; fail "the check does not name the installer's signature"; }

# The password is nowhere but in its own file: not in the output, the recorded command
# lines, the release set or anything else made here.
leaks=$(grep -rlaF -- "$password" "$work" | grep -vxF "$work/sign/password" || true)
[ -z "$leaks" ] || fail "the password is in: $leaks"
echo "signed release verified: $(wc -l <"$work/argv-osslsigncode") osslsigncode runs, none with the password"
