# Shared by wine-run and wine-session: a private Wine prefix (which makes no menu entries
# on the host for shortcuts made inside it), a virtual display when
# there is none, and the clean-up of whatever was started here (by process id).
# Sourced, not run.

wine_env() { # prefix directory
    export WINEPREFIX; WINEPREFIX=$(realpath -m "$1")
    export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    mkdir -p "$(dirname "$WINEPREFIX")"
}

xvfb_pid=""
wineserver_pid=""

# Starts Xvfb on a free display number when DISPLAY is empty.
wine_display() { # [geometry]
    [ -n "${DISPLAY:-}" ] && return 0
    local geometry=${1:-1920x1080x24} n
    for n in $(seq 90 190); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 "$geometry" -nolisten tcp -noreset </dev/null >/dev/null 2>&1 &
        xvfb_pid=$!
        local i
        for i in $(seq 1 100); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.05
        done
        if [ -e "/tmp/.X11-unix/X$n" ]; then
            export DISPLAY=":$n"
            return 0
        fi
        xvfb_pid=""
    done
    echo "wine-env: could not start Xvfb" >&2
    return 1
}

# Makes the prefix once: no crash dialog, quick exits without a window manager, Hangul
# drawn through a linked Korean font.
wine_prefix() {
    [ -f "$WINEPREFIX/.tesmarin-ready" ] && return 0
    (
        flock 9
        [ -f "$WINEPREFIX/.tesmarin-ready" ] && exit 0
        # A prefix made on a loaded machine has once come out without its system DLLs
        # ("could not load kernel32.dll"): made again from scratch, once.
        local try
        for try in 1 2; do
            timeout 300 wineboot -i </dev/null >/dev/null 2>&1
            timeout 60 wineserver -w </dev/null >/dev/null 2>&1
            [ -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ] && break
            rm -rf "${WINEPREFIX:?}"/*
        done
        r() { timeout 60 wine reg add "$@" /f </dev/null >/dev/null 2>&1; }
        r 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0
        r 'HKCU\Software\Wine\X11 Driver' /v Managed /d N
        local link='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
        local face
        for face in "Segoe UI" "Segoe UI Variable Display" "DejaVu Sans" "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2"; do
            r "$link" /v "$face" /t REG_MULTI_SZ /d 'NanumGothic.ttf,NanumGothic'
        done
        timeout 60 wineserver -w </dev/null >/dev/null 2>&1
        touch "$WINEPREFIX/.tesmarin-ready"
    ) 9>"$WINEPREFIX.lock"
}

# A persistent server with stdio detached, so nothing it starts holds a caller's pipe.
wine_server() {
    wineserver -f -p </dev/null >/dev/null 2>&1 &
    wineserver_pid=$!
    timeout 120 wine wineboot </dev/null >/dev/null 2>&1
    wine_clear_policies
}

# Policies a test sets and a run cut short left in the prefix would change every later test
# (tests/e2e/policy_keys.h sets the same ones, and the machine's Run value): gone before anything runs.
wine_clear_policies() {
    local file="$WINEPREFIX/clear-policies.reg"
    printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
        '[-HKEY_LOCAL_MACHINE\SOFTWARE\Policies\Tesmarin]' '[-HKEY_CURRENT_USER\SOFTWARE\Policies\Tesmarin]' \
        '[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\System]' '"InactivityTimeoutSecs"=-' \
        '[HKEY_CURRENT_USER\Software\Policies\Microsoft\Windows\Control Panel\Desktop]' '"ScreenSaverIsSecure"=-' \
        '"ScreenSaveTimeOut"=-' '[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Run]' '"tesmarin"=-' >"$file"
    timeout 60 wine reg import "$(winepath -w "$file" 2>/dev/null)" </dev/null >/dev/null 2>&1
}

wine_cleanup() {
    if [ -n "$wineserver_pid" ]; then
        timeout 30 wineserver -k </dev/null >/dev/null 2>&1
        kill "$wineserver_pid" 2>/dev/null
        wait "$wineserver_pid" 2>/dev/null
        wineserver_pid=""
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=""
    fi
}
