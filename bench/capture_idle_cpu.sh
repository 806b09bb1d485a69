#!/usr/bin/env bash
# Idle cost and start-up cost of the clipboard history: the share of one core used
# while nothing is copied and nobody touches the program, and the CPU time a launch
# takes until it has settled.
#
#   bench/capture_idle_cpu.sh [build dir] [seconds] [what...]
#
# what (default: probe tray window startup):
#   probe    tests/kelmar_capture_probe, the history alone with monitoring on and an
#            empty history (target below 0.05 % of a core)
#   tray     the real program (Kelmar Clipboard.app in the build dir) started in the tray only, with
#            5,000 items, panel and window hidden (target below 0.05 % and 0.1 wake-ups a second)
#   tray-after-panel  the same after its panel was opened from the tray icon and closed
#            again, which keeps the panel's list at rest for the next opening (same targets)
#   panel-open  the same with its panel opened from the tray icon and left open, the
#            pointer resting on its header (after its first frames): what an open panel costs
#            while nothing moves, to set against tray-after-panel (target: no more than
#            that plus the rows' ages refresh)
#   window   the same with the history window open and not touched (below 0.05 %)
#   guide    the real program at its first start, the first-run guide open on its first
#            page in a curated theme and not touched: its artwork floats and its glow
#            drifts, repainting only what moves (to set against panel-open)
#   startup  CPU time (user + system) of the real program with 5,000 items from
#            launch until it has settled (target at most 0.16 s)
#   memory   resident memory of the real program with 5,000 items: settled in the tray
#            only, then (a new launch) with the history window open and the tray panel
#            opened by a click on the tray icon; the difference is what the two views
#            add (target at most 10 MiB)
#
# The build dir defaults to build-test; measure a Release build. Each run gets a
# throw-away home; the history is written by kelmar_history_home (bench/). Starts
# its own X server (xvfb-run) when DISPLAY is not set, its own session bus
# (dbus-run-session) when none is set, and trayer as the tray host.
# CPU time comes from /proc: utime + stime of /proc/PID/stat (all threads, in clock
# ticks) and, more finely, the run time of every thread in /proc/PID/task/*/schedstat.
set -euo pipefail

build_dir=${1:-build-test}
seconds=${2:-60}
shift $(( $# > 2 ? 2 : $# ))
what=("$@")
[ ${#what[@]} -gt 0 ] || what=(probe tray window startup memory)

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$build_dir" "$seconds" "${what[@]}"
fi
# A desktop session has a session bus (and the Secret Service on it); without one the
# keyring library starts a bus of its own at each launch (dbus-launch), which no user pays.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session > /dev/null; then
  exec dbus-run-session -- "$0" "$build_dir" "$seconds" "${what[@]}"
fi

probe="$build_dir/tests/kelmar_capture_probe"
[ -x "$probe" ] || probe="$build_dir/bench/kelmar_capture_probe" # a build without the tests
app="$build_dir/Kelmar Clipboard.app/Contents/MacOS/KelmarClipboard"
history_tool="$build_dir/bench/kelmar_history_home"
ticks_per_second=$(getconf CLK_TCK)

# shellcheck source=support/real_program.sh
source "$(dirname "$0")/support/real_program.sh"

pid=
tray_pid=
home=
cleanup() {
  # The program may still write its settings as it quits: wait for it before the home goes.
  [ -n "$pid" ] && { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; } || true
  stop_tray
  stop_home_watchdog
  [ -n "$home" ] && { rm -rf "$home" 2> /dev/null || true; }
  pid= home=
}
trap cleanup EXIT

cpu_ticks() { # utime + stime, the 14th and 15th fields (counted after the command name)
  local stat
  stat=$(cat "/proc/$1/stat")
  stat=${stat##*) }
  awk '{ print $12 + $13 }' <<< "$stat"
}

resident_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# Clicks the program's icon in trayer's strip (the rightmost icon of the top-right strip).
click_tray_icon() {
  local window X Y WIDTH HEIGHT
  for window in $(xdotool search --class trayer); do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$HEIGHT" = 24 ] && break
  done
  xdotool mousemove $((X + WIDTH - 12)) $((Y + 12)) click 1
}

# Waits up to 10 s until the tray panel is shown (shown) or gone (hidden).
wait_for_panel() {
  local found
  for _ in $(seq 100); do
    found=$(xdotool search --onlyvisible --name '^Kelmar Clipboard History$' 2> /dev/null || true)
    if [ "$1" = shown ] && [ -n "$found" ]; then return 0; fi
    if [ "$1" = hidden ] && [ -z "$found" ]; then return 0; fi
    sleep 0.1
  done
  echo "the tray panel was not $1 within 10 s" >&2
  return 1
}

# Waits until the process has used no CPU for two half-second samples in a row.
wait_until_settled() {
  local last now quiet=0
  last=$(cpu_ticks "$1")
  for _ in $(seq 120); do
    sleep 0.5
    now=$(cpu_ticks "$1")
    if [ "$now" = "$last" ]; then quiet=$((quiet + 1)); else quiet=0; fi
    last=$now
    [ $quiet -ge 2 ] && return 0
  done
  echo "the program did not settle within 60 s" >&2
  return 1
}

measure_idle() { # label pid
  local ticks_before ticks_after threads_before threads_after ns
  ticks_before=$(cpu_ticks "$2")
  threads_before=$(thread_times "$2")
  sleep "$seconds"
  ticks_after=$(cpu_ticks "$2")
  threads_after=$(thread_times "$2")
  # Per thread: what it ran in the period (all of it for a thread started meanwhile).
  # A thread that ended meanwhile is missing here but counted in the ticks.
  ns=$(awk 'NR == FNR { before[$1] = $2; next } { sum += $2 - before[$1] } END { printf "%.0f\n", sum }' \
    <(echo "$threads_before") <(echo "$threads_after"))
  runs=$(awk 'NR == FNR { before[$1] = $3; next } { sum += $3 - before[$1] } END { printf "%.0f\n", sum }' \
    <(echo "$threads_before") <(echo "$threads_after"))
  awk -v label="$1" -v t="$((ticks_after - ticks_before))" -v hz="$ticks_per_second" -v s="$seconds" \
    -v ns="$ns" -v runs="$runs" 'BEGIN {
    printf "%s idle cost: %.4f %% of one core (%.1f ms of CPU in %d s; %d ticks of 1/%d s); %.3f wake-ups a second (%d)\n",
      label, 100 * ns / 1e9 / s, ns / 1e6, s, t, hz, runs / s, runs }'
}

# Starts the real program with a 5,000-item history; "$@" are its arguments.
start_app() {
  [ -x "$app" ] || { echo "no program at $app; build it first" >&2; exit 1; }
  [ -x "$history_tool" ] || { echo "no $history_tool; build the benchmarks first" >&2; exit 1; }
  new_home
  "$history_tool" "$home" 5000 > /dev/null
  start_tray
  (run_in_home "$app" "$@") > "$home/app.out" 2>&1 &
  pid=$!
}

for mode in "${what[@]}"; do
  case "$mode" in
  probe)
    [ -x "$probe" ] || { echo "no capture probe at $probe; build the tests or the benchmarks first" >&2; exit 1; }
    new_home
    printf '{"clipboard.onboarding.completed": true, "clipboard.copySound": false, "clipboard.launchAtLogin": false}\n' \
      > "$home/.config/com.kelmar.clipboard/defaults.json"
    # The probe ends when its standard input closes: keep it open for the whole run.
    sleep $((seconds + 60)) | (run_in_home "$probe") > "$home/probe.out" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
      grep -qx ready "$home/probe.out" 2>/dev/null && break
      kill -0 "$pid" 2>/dev/null || { cat "$home/probe.out" >&2; exit 1; }
      sleep 0.1
    done
    grep -qx ready "$home/probe.out" || { echo "the probe did not start monitoring" >&2; exit 1; }
    sleep 2 # past start-up
    measure_idle "capture probe (empty history)" "$pid"
    ;;
  tray)
    start_app --clipboard-background-launch
    wait_until_settled "$pid"
    measure_idle "program in the tray, 5,000 items, panel and window hidden," "$pid"
    ;;
  tray-after-panel)
    start_app --clipboard-background-launch
    wait_until_settled "$pid"
    click_tray_icon
    wait_for_panel shown
    # An open panel ticks (its rows' ages): it is closed as soon as it is shown.
    click_tray_icon
    wait_for_panel hidden
    wait_until_settled "$pid"
    measure_idle "program in the tray, 5,000 items, after its panel was opened and closed," "$pid"
    ;;
  panel-open)
    start_app --clipboard-background-launch
    wait_until_settled "$pid"
    click_tray_icon
    wait_for_panel shown
    # The pointer rests on the panel's header, which keeps it open (on a row it would
    # open the row's preview).
    panel_window=$(xdotool search --onlyvisible --name '^Kelmar Clipboard History$' | head -1)
    eval "$(xdotool getwindowgeometry --shell "$panel_window")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + 18))
    sleep 2 # past the opening's frames and the hover's spring
    measure_idle "program in the tray, 5,000 items, its panel open and the pointer resting on its header," "$pid"
    ;;
  window)
    start_app
    wait_until_settled "$pid"
    measure_idle "program with the history window open, 5,000 items," "$pid"
    ;;
  guide)
    [ -x "$app" ] || { echo "no program at $app; build it first" >&2; exit 1; }
    new_home
    printf '{"clipboard.onboarding.completed": false, "clipboard.copySound": false, "clipboard.launchAtLogin": false, "clipboard.theme.mode": "Curated", "clipboard.theme.curated": "Doraded Uduvazer", "clipboard.theme.app": true}\n' \
      > "$home/.config/com.kelmar.clipboard/defaults.json"
    start_tray
    (run_in_home "$app") > "$home/app.out" 2>&1 &
    pid=$!
    for _ in $(seq 200); do
      [ -n "$(xdotool search --onlyvisible --pid "$pid" 2> /dev/null || true)" ] && break
      sleep 0.1
    done
    [ -n "$(xdotool search --onlyvisible --pid "$pid" 2> /dev/null || true)" ] || { echo "the guide did not open" >&2; exit 1; }
    sleep 5 # past the start and the first page's entrance
    measure_idle "program showing the first-run guide, not touched," "$pid"
    ;;
  startup)
    start_app --clipboard-background-launch
    wait_until_settled "$pid"
    awk -v t="$(cpu_ticks "$pid")" -v hz="$ticks_per_second" 'BEGIN {
      printf "start-up with 5,000 items (tray only): %.2f s of CPU until settled\n", t / hz }'
    cleanup
    start_app
    wait_until_settled "$pid"
    awk -v t="$(cpu_ticks "$pid")" -v hz="$ticks_per_second" 'BEGIN {
      printf "start-up with 5,000 items (window open): %.2f s of CPU until settled\n", t / hz }'
    ;;
  memory)
    start_app --clipboard-background-launch
    wait_until_settled "$pid"
    tray_kib=$(resident_kib "$pid")
    cleanup
    start_app
    wait_until_settled "$pid"
    click_tray_icon
    sleep 3
    both_kib=$(resident_kib "$pid")
    awk -v t="$tray_kib" -v b="$both_kib" 'BEGIN {
      printf "resident memory with 5,000 items: %.1f MiB in the tray only, %.1f MiB with the window and the panel open (+%.1f MiB)\n",
        t / 1024, b / 1024, (b - t) / 1024 }'
    ;;
  *)
    echo "unknown measurement: $mode" >&2
    exit 2
    ;;
  esac
  cleanup
done
