#!/usr/bin/env bash
# Builds and runs the benchmarks under Wine and prints their figures, next to a
# reference measured on the same machine in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
command -v python3 >/dev/null || { sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo; $sudo apt-get install -y -qq python3 >/dev/null; }
tools/build.sh >/dev/null
cmake --build build --target bench >/dev/null
echo "== password store (Wine, system crypto)"
tools/wine-session build/wine tools/wine-run build/wine build/bin/store_bench.exe 2>/dev/null
echo "== reference: Python hashlib (OpenSSL) PBKDF2-HMAC-SHA-256, 200000 rounds"
python3 - <<'PY'
import hashlib, statistics, time
runs = []
for _ in range(5):
    t = time.perf_counter()
    hashlib.pbkdf2_hmac("sha256", b"bench password", b"0123456789abcdef", 200000, 32)
    runs.append((time.perf_counter() - t) * 1000)
print(f"pbkdf2 200000 rounds, OpenSSL: {statistics.median(runs):.1f} ms (median of 5)")
PY
