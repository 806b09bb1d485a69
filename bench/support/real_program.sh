# Sourced by the scripts of bench/ that measure the real program: a throw-away home for
# it, running a program in that home, trayer as the tray host, and what a run leaves
# behind. The sourcing script sets home= and tray_pid= (empty) and calls
# stop_home_watchdog and stop_tray from its clean-up.

# A new throw-away home in $home.
new_home() {
  home=$(mktemp -d)
  mkdir -p "$home/.config/com.kelmar.clipboard" "$home/.local/share" "$home/.cache" "$home/tmp" "$home/run"
  chmod 700 "$home/run"
}

# Runs a program in the home through env, which becomes the program: $! is its pid.
run_in_home() {
  exec env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" TMPDIR="$home/tmp" QT_QPA_PLATFORM=xcb "$@"
}

# trayer in the top-right corner, 24 pixels high, as the tray host; its pid in $tray_pid.
start_tray() {
  command -v trayer > /dev/null || return 0
  trayer --edge top --align right --widthtype request --height 24 --SetDockType true --expand false &
  tray_pid=$!
  sleep 1
}

stop_tray() {
  [ -n "${tray_pid:-}" ] && { kill "$tray_pid" 2>/dev/null; wait "$tray_pid" 2>/dev/null; } || true
  tray_pid=
}

# The program starts its watchdog, which outlives it by design: the run's own goes too.
stop_home_watchdog() {
  [ -n "${home:-}" ] || return 0
  local watchdog
  for watchdog in $(pgrep -f KelmarClipboardWatchdog || true); do
    tr '\0' '\n' < "/proc/$watchdog/environ" 2> /dev/null | grep -qxF "HOME=$home" && kill "$watchdog" 2> /dev/null || true
  done
}

# "tid nanoseconds times-run" of every live thread of a process (each run follows a wake-up).
thread_times() {
  local task
  for task in /proc/"$1"/task/*; do
    [ -r "$task/schedstat" ] && echo "${task##*/} $(cut -d' ' -f1,3 "$task/schedstat" 2>/dev/null || echo 0 0)"
  done
}

# The processor time of every live thread of the processes, in nanoseconds.
run_nanoseconds() {
  local process
  for process in "$@"; do cat /proc/"$process"/task/*/schedstat; done 2> /dev/null | awk '{ sum += $1 } END { printf "%d\n", sum }'
}
