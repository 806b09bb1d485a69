#!/usr/bin/env bash
# Idle cost of the relaunch watchdog: the share of one core it uses and its resident memory
# while it watches a running application and nothing happens.
#
#   bench/watchdog_idle.sh [build dir] [seconds]
#
# Builds a throw-away application folder in a throw-away home: the stand-in application of
# the watchdog tests (tests/kelmar_watchdog_fake_app of the build, default build-test) as
# its program and the built watchdog in its login-item slot. Starts the application, then
# the watchdog, waits until the watchdog runs, and compares the watchdog's CPU time (user +
# system, from /proc/PID/stat) before and after the period (default 60 s). Then reads its
# resident memory (VmRSS; most of it is pages of Qt, ICU and the C and C++ libraries that
# the application maps too) and its proportional share (Pss).
# Targets: below 0.1 % of one core, resident memory below 10 MiB.
set -euo pipefail

build_dir=${1:-build-test}
seconds=${2:-60}
app_program="$build_dir/tests/kelmar_watchdog_fake_app"
watchdog_program="$build_dir/watchdog/KelmarClipboardWatchdog"
for program in "$app_program" "$watchdog_program"; do
  [ -x "$program" ] || { echo "no $program; build the tests first" >&2; exit 1; }
done

home=$(mktemp -d)
app_pid=
watchdog_pid=
cleanup() {
  # The watchdog first, so it does not reopen the application.
  [ -n "$watchdog_pid" ] && kill "$watchdog_pid" 2>/dev/null || true
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

bundle="$home/Applications/Kelmar Clipboard.app"
login_item="$bundle/Contents/Library/LoginItems/Kelmar Clipboard Watchdog.app"
mkdir -p "$bundle/Contents/MacOS" "$login_item/Contents/MacOS" "$home/.config" "$home/.local/share" "$home/run" "$home/tmp"
chmod 700 "$home/run"
printf '{"CFBundleIdentifier": "com.kelmar.clipboard", "CFBundleExecutable": "KelmarClipboard", "CFBundleVersion": "1"}\n' \
  > "$bundle/Contents/Info.json"
printf '{"CFBundleIdentifier": "com.kelmar.clipboard.watchdog", "CFBundleExecutable": "KelmarClipboardWatchdog", "CFBundleVersion": "1"}\n' \
  > "$login_item/Contents/Info.json"
cp "$app_program" "$bundle/Contents/MacOS/KelmarClipboard"
cp "$watchdog_program" "$login_item/Contents/MacOS/KelmarClipboardWatchdog"

export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run" \
  TMPDIR="$home/tmp" KELMAR_FAKE_APP_LOG="$home/starts.log"
"$bundle/Contents/MacOS/KelmarClipboard" &
app_pid=$!
for _ in $(seq 100); do [ -s "$home/starts.log" ] && break; sleep 0.1; done
[ -s "$home/starts.log" ] || { echo "the stand-in application did not start" >&2; exit 1; }

"$login_item/Contents/MacOS/KelmarClipboardWatchdog" &
watchdog_pid=$!
for _ in $(seq 100); do [ -e "$home/run/com.kelmar.clipboard/com.kelmar.clipboard.user-startup.lock" ] && break; sleep 0.1; done
sleep 2 # past start-up
kill -0 "$watchdog_pid" 2>/dev/null || { echo "the watchdog ended" >&2; exit 1; }

cpu_ticks() { # utime + stime, the 14th and 15th fields (counted after the command name)
  local stat
  stat=$(cat "/proc/$watchdog_pid/stat")
  stat=${stat##*) }
  awk '{ print $12 + $13 }' <<< "$stat"
}

ticks_per_second=$(getconf CLK_TCK)
before=$(cpu_ticks)
sleep "$seconds"
after=$(cpu_ticks)
rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$watchdog_pid/status")
pss=$(awk '/^Pss:/ { print $2 }' "/proc/$watchdog_pid/smaps_rollup")
[ "$(wc -l < "$home/starts.log")" -eq 1 ] || { echo "the application was started again meanwhile" >&2; exit 1; }
awk -v t="$((after - before))" -v hz="$ticks_per_second" -v s="$seconds" -v rss="$rss" -v pss="$pss" 'BEGIN {
  printf "watchdog idle cost: %.3f %% of one core (%d ticks of 1/%d s in %d s)\n", 100 * t / hz / s, t, hz, s
  printf "watchdog memory: %.2f MiB resident, %.2f MiB proportional share\n", rss / 1024, pss / 1024 }'
