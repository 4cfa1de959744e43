#!/usr/bin/env bash
# Builds tesmarin and starts it under Wine. Arguments go to tesmarin.exe (none: the
# tray controller). Without a display it runs on a virtual one for a few seconds and
# saves screenshots of what it shows into build/screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
tools/build.sh
if [ -n "${DISPLAY:-}" ]; then
    exec tools/wine-run build/wine build/bin/tesmarin.exe "$@"
fi
exec tools/wine-session build/wine bash -c '
    shots=build/screenshots; mkdir -p "$shots"; rm -f "$shots"/*.png
    wine build/bin/tesmarin.exe "$@" </dev/null >/dev/null 2>&1 & pid=$!
    for i in 1 2 3; do
        sleep 2
        import -window root "$shots/screen-$i.png" 2>/dev/null && echo "screenshot: $PWD/$shots/screen-$i.png"
        kill -0 $pid 2>/dev/null || { echo "tesmarin ended"; break; }
    done
    kill $pid 2>/dev/null; wait $pid 2>/dev/null; true
' start "$@"
