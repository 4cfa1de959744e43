#!/usr/bin/env bash
# Makes the README's pictures, docs/*.png, from the built tesmarin.exe under Wine on the
# virtual screen the tests use (1920x1080), in a prefix of its own (build/wine-shots):
# the lock screen's clock and prompt views in both looks, the set-up dialog and the tray
# menu. Run it again whenever the look changes, and look at what it made.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${TESMARIN_WINE_SESSION:-}" ]; then
    tools/deps.sh
    [ -f build/bin/tesmarin.exe ] || tools/build.sh
    rm -rf build/wine-shots
    exec env -u DISPLAY tools/wine-session build/wine-shots bash "$0" "$@"
fi

exe=build/bin/tesmarin.exe
data="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Tesmarin"
raw=build/screenshots-raw
password="demo pw"
mkdir -p "$raw" docs "$data"

# Waits (up to 30 s) for a window whose title is $1 and prints its id.
window() { timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -1; }
# Saves the screen (or a part of it: WxH+X+Y) as docs/$1.png, at most 960 pixels wide.
shot() {
    import -window root "$raw/$1.png"
    convert "$raw/$1.png" ${2:+-crop "$2" +repage} -resize '960x>' -strip \
        -define png:exclude-chunks=date,time "docs/$1.png"
    echo "docs/$1.png"
}
settings() { printf '{\n  "idleMinutes": 0,\n  "shownWelcome": true,\n  "windowsStyle": %s\n}' "$1" >"$data/settings.json"; }

# A calm wallpaper, as a real desktop has one.
convert -size 1920x1080 gradient:'#3a6186-#89253e' "$raw/wallpaper.bmp"
wine reg add 'HKCU\Control Panel\Desktop' /v Wallpaper /d "$(winepath -w "$raw/wallpaper.bmp")" /f \
    </dev/null >/dev/null 2>&1

# The set-up dialog, filled in; saving it makes the password the lock screens take.
wine "$exe" /c </dev/null >/dev/null 2>&1 &
dialog=$(window 'tesmarin Settings')
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
sleep 1
xdotool type --delay 50 "$password"
xdotool key Tab
xdotool type --delay 50 "$password"
sleep 0.5
shot setup-dialog "$((WIDTH + 80))x$((HEIGHT + 80))+$((X - 40))+$((Y - 40))"
xdotool key Return
window '^tesmarin$' >/dev/null # the lock-now question
sleep 0.5
xdotool key n
wait

# The lock screen in each look: the clock first, the prompt after a key.
for look in own windows; do
    [ $look = windows ] && settings true || settings false
    wine "$exe" /s </dev/null >/dev/null 2>&1 &
    pid=$!
    window '^tesmarin$' >/dev/null
    xdotool mousemove 960 540
    sleep 3
    shot "lock-$look-clock"
    xdotool key shift
    sleep 1.5
    shot "lock-$look-prompt"
    xdotool type --delay 50 "$password"
    xdotool key Return
    wait $pid
done

# The tray menu, opened on the icon in Wine's tray window at the top left.
settings false
wine "$exe" </dev/null >/dev/null 2>&1 &
window 'Wine System Tray' >/dev/null
sleep 1
xdotool mousemove 13 32 click 3
sleep 2
xdotool mousemove 60 147 # over "Settings": its submenu shows the ticks
sleep 1.5
shot tray-menu 520x250+0+0
xdotool key Escape
