# SPDX-License-Identifier: GPL-3.0-or-later
# A Wine prefix of its own for the Windows tests: made fresh in a temporary folder, headless (the
# tests are console programs), and removed again with whatever the tests left running in it.
# Source after deps.sh, with the packages of LOUPEX_WINDOWS_PACKAGES installed.

LOUPEX_WINE_BIN=/usr/lib/wine

loupex_wine_start() {
    export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    WINEPREFIX=$(mktemp -d)
    trap loupex_wine_stop EXIT
    # Made before the tests start side by side. Without the 32-bit half Wine says it cannot run
    # the 32-bit rundll32; the 64-bit prefix is whole all the same.
    "$LOUPEX_WINE_BIN"/wine64 wineboot --init >"$WINEPREFIX/wineboot.log" 2>&1
    "$LOUPEX_WINE_BIN"/wineserver -w
    # One server for all the tests, its messages kept apart: it notes on its standard error when
    # a pty it holds hangs up (a port whose device the tests kill).
    "$LOUPEX_WINE_BIN"/wineserver -p 2>"$WINEPREFIX/wineserver.log"
    # Wine's own services start with the first program and stay with the server: started here,
    # they hold this log open rather than the output of a test (which would then never end).
    "$LOUPEX_WINE_BIN"/wine64 wineboot >>"$WINEPREFIX/wineserver.log" 2>&1
}

loupex_wine_stop() {
    [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ] || return 0
    # Virtual microscopes a failed test could not stop (see tests/link/simulated_com_port.cpp).
    local pidfile
    for pidfile in "$WINEPREFIX"/loupex-sim-com*.pid; do
        [ -e "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null || true
    done
    "$LOUPEX_WINE_BIN"/wineserver -k 2>/dev/null && "$LOUPEX_WINE_BIN"/wineserver -w || true
    rm -rf "$WINEPREFIX"
    unset WINEPREFIX
    trap - EXIT
}
