#!/usr/bin/env bash
# Signs Windows programs in place with Authenticode (SHA-256), for the release command and
# the installer script (which signs the uninstaller and the installer through it).
#   tools/sign.sh FILE...
# TESMARIN_SIGN_PFX names the PKCS#12 file, TESMARIN_SIGN_PASSWORD_FILE the file that holds
# its password: the password goes to osslsigncode as that file's name only, so that it shows
# on no command line and in no output. TESMARIN_TIMESTAMP_URL, when set, names an RFC 3161
# timestamp server; a file that cannot be timestamped then fails the signing.
# The signing time is SOURCE_DATE_EPOCH (the commit's date), so that the same commit and
# certificate give the same signature; only a timestamp differs from run to run.
set -euo pipefail
fail() { echo "sign.sh: $*" >&2; exit 1; }
pfx=${TESMARIN_SIGN_PFX:-} passfile=${TESMARIN_SIGN_PASSWORD_FILE:-} tsa=${TESMARIN_TIMESTAMP_URL:-}
[ -n "$pfx" ] || fail "TESMARIN_SIGN_PFX is not set"
[ -f "$pfx" ] && [ -r "$pfx" ] || fail "no certificate file $pfx"
[ -n "$passfile" ] || fail "TESMARIN_SIGN_PASSWORD_FILE is not set (the file that holds the certificate's password)"
[ -f "$passfile" ] && [ -r "$passfile" ] || fail "no password file $passfile"
[ $# -gt 0 ] || fail "no file to sign"
command -v osslsigncode >/dev/null || fail "osslsigncode is missing (tools/deps.sh installs it)"

args=(sign -pkcs12 "$pfx" -readpass "$passfile" -h sha256 -n tesmarin)
[ -z "${SOURCE_DATE_EPOCH:-}" ] || args+=(-time "$SOURCE_DATE_EPOCH")
[ -z "$tsa" ] || args+=(-ts "$tsa")
# The half-made signed copy goes on any exit: success, a failed signing, an error or a signal
# (a signal exits through the EXIT trap).
out=""
trap 'rm -f "$out"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
for f in "$@"; do
    [ -f "$f" ] || fail "no file $f"
    out="$f.signing"
    rm -f "$out"
    if ! log=$(osslsigncode "${args[@]}" -in "$f" -out "$out" 2>&1); then
        printf '%s\n' "$log" >&2
        fail "could not sign $(basename "$f")"
    fi
    mv -f "$out" "$f"
done
