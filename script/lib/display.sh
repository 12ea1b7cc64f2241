# Sourced by the scripts that run the Windows programs: the build's private
# Wine prefix, a private Xvfb display, and the clean-up of both at exit.
#   pbo_wine_env ROOT [--unless-set]
#                              exports WINEPREFIX (ROOT/build/win32/wineprefix,
#                              or with --unless-set one already set) and
#                              WINEDEBUG
#   pbo_private_display SIZE   starts Xvfb (screen SIZE, e.g. 800x600x24) on the
#                              first free display from :90 up and exports
#                              DISPLAY; fails when none could be started
#   pbo_wine_services          starts the prefix's Wine server for the whole
#                              run, its system processes and the desktop's
#                              process, on no pipe of
#                              the caller's: started by a test instead, they
#                              would hold that test's output pipe open and
#                              ctest would wait for them long after it ended
#   pbo_clean_up_at_exit [CMD] at exit: runs CMD, ends the prefix's Wine
#                              processes and the private display
pbo_xvfb_pid=""
pbo_exit_extra=""

pbo_wine_env() {
  if [ "${2:-}" = --unless-set ]; then
    export WINEPREFIX="${WINEPREFIX:-$1/build/win32/wineprefix}"
  else
    export WINEPREFIX="$1/build/win32/wineprefix"
  fi
  export WINEDEBUG=-all
}

pbo_wine_services() {
  # The first start makes the prefix (the runner does that), through a
  # server of its own that would end between tests; that one is ended here,
  # and a persistent one takes its place: a server needs the prefix's
  # folder to exist, and the runner's first start waits for its server's
  # end, which a persistent one never reaches.
  cmake/wine-run wineboot </dev/null >/dev/null 2>&1 || true
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  if ! wineserver -p </dev/null >/dev/null 2>&1; then
    echo "warning: no persistent Wine server for $WINEPREFIX" >&2
  fi
  cmake/wine-run wineboot </dev/null >/dev/null 2>&1 || true
  # The desktop's process too, kept for the run (its launcher stays beside
  # it): Wine starts it for the first program that shows a window, with
  # that program's output, and ctest would wait for it to end. The one that
  # wineboot started ends by itself within seconds, and a second one started
  # beside it would end at once, so the keeper starts after it.
  local _
  for _ in $(seq 100); do [ -z "$(pbo_desktop_pids)" ] && break; sleep 0.1; done
  (cmake/wine-run explorer.exe /desktop </dev/null >/dev/null 2>&1 &)
  for _ in $(seq 100); do [ -n "$(pbo_desktop_pids)" ] && break; sleep 0.1; done
  [ -n "$(pbo_desktop_pids)" ] || echo "warning: no desktop process for $WINEPREFIX" >&2
}

# The process ids of the prefix's desktop process (explorer.exe /desktop).
pbo_desktop_pids() {
  local p
  for p in $(pgrep -f 'system32.explorer\.exe /desktop'); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$p"
  done
  return 0
}

pbo_private_display() {
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "$1" -nolisten tcp >/dev/null 2>&1 &
    pbo_xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    [ -e "/tmp/.X11-unix/X$n" ] && return 0
    # Another server took the number first: try the next one.
    kill "$pbo_xvfb_pid" >/dev/null 2>&1
    wait "$pbo_xvfb_pid" 2>/dev/null
    pbo_xvfb_pid=""
  done
  unset DISPLAY
  return 1
}

pbo_clean_up() {
  [ -n "$pbo_exit_extra" ] && eval "$pbo_exit_extra"
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$pbo_xvfb_pid" ]; then
    kill "$pbo_xvfb_pid" >/dev/null 2>&1
    wait "$pbo_xvfb_pid" 2>/dev/null
  fi
  return 0
}

pbo_clean_up_at_exit() {
  pbo_exit_extra="${1:-}"
  trap pbo_clean_up EXIT
}
