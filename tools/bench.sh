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
# The hook's answer times come from the lock itself: with TESMARIN_HOOK_TIMES naming a file,
# it records them in memory and writes a summary there when it unlocks (a measurement aid).
echo "== lock screen (Wine, ${LOCK_BENCH_SECONDS:-60} s of CPU sampling)"
seconds=${LOCK_BENCH_SECONDS:-60}
out=build/lock_bench.txt
# The lock's CPU time is read from /proc while the bench holds it locked: Wine does not
# report another process's times.
tools/wine-session build/wine bash -c '
    tools/wine-run build/wine build/bin/lock_bench.exe "$1" >"$2" 2>/dev/null & bench=$!
    if [ "$1" -eq 0 ]; then wait $bench; cat "$2"; exit 0; fi
    # The start-up runs end within a second; the lock held for sampling lives on.
    pid=""
    for i in $(seq 1 600); do
        pid=$(pgrep -f "^[A-Z]:.*tesmarin[.]exe /s" | head -1)
        [ -n "$pid" ] && [ "$(ps -o etimes= -p "$pid" 2>/dev/null || echo 0)" -ge 3 ] && break
        sleep 0.2
    done
    ticks() { awk "{print \$14 + \$15}" "/proc/$pid/stat" 2>/dev/null || echo 0; }
    a=$(ticks); sleep "$1"; b=$(ticks)
    wait $bench
    grep -v "^locked" "$2"
    awk -v t=$((b - a)) -v hz="$(getconf CLK_TCK)" -v s="$1" -v pid="$pid" \
        "BEGIN { printf \"CPU while locked (clock view, pid %s): %.2f s over %d s = %.3f %% of one core\n\", pid, t / hz, s, 100 * t / hz / s }"
' bench "$seconds" "$out"
echo "== tray controller (Wine, ${TRAY_BENCH_SECONDS:-60} s idle per phase)"
tools/wine-session build/wine tools/wine-run build/wine build/bin/tray_bench.exe "${TRAY_BENCH_SECONDS:-60}" 2>/dev/null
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
