#!/usr/bin/env bash
# Idle cost of clipboard monitoring: the share of one core that the clipboard history
# uses while it monitors the clipboard and nothing is copied.
#
#   bench/capture_idle_cpu.sh [build dir] [seconds]
#
# Runs tests/kelmar_capture_probe of the build (default: build-test) with monitoring on
# in a throw-away home, waits until it is ready, and compares its CPU time (user +
# system, from /proc/PID/stat) before and after the period (default 60 s). Starts its
# own X server (xvfb-run) when DISPLAY is not set. The target is below 0.5 %.
set -euo pipefail

build_dir=${1:-build-test}
seconds=${2:-60}
probe="$build_dir/tests/kelmar_capture_probe"
[ -x "$probe" ] || { echo "no capture probe at $probe; build the tests first" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a "$0" "$build_dir" "$seconds"
fi

home=$(mktemp -d)
trap 'kill "$probe_pid" 2>/dev/null || true; rm -rf "$home"' EXIT
mkdir -p "$home/.config/com.kelmar.clipboard" "$home/.local/share" "$home/.cache" "$home/tmp"
printf '{"clipboard.onboarding.completed": true, "clipboard.copySound": false}\n' \
  > "$home/.config/com.kelmar.clipboard/defaults.json"

# The probe ends when its standard input closes: keep it open for the whole run.
sleep $((seconds + 60)) | HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" TMPDIR="$home/tmp" QT_QPA_PLATFORM=xcb \
  "$probe" > "$home/probe.out" 2>&1 &
probe_pid=$!

for _ in $(seq 100); do
  grep -qx ready "$home/probe.out" 2>/dev/null && break
  kill -0 "$probe_pid" 2>/dev/null || { cat "$home/probe.out" >&2; exit 1; }
  sleep 0.1
done
grep -qx ready "$home/probe.out" || { echo "the probe did not start monitoring" >&2; exit 1; }
sleep 2 # past start-up

cpu_ticks() { # utime + stime, the 14th and 15th fields (counted after the command name)
  local stat
  stat=$(cat "/proc/$probe_pid/stat")
  stat=${stat##*) }
  awk '{ print $12 + $13 }' <<< "$stat"
}

ticks_per_second=$(getconf CLK_TCK)
before=$(cpu_ticks)
sleep "$seconds"
after=$(cpu_ticks)
awk -v t="$((after - before))" -v hz="$ticks_per_second" -v s="$seconds" 'BEGIN {
  printf "capture idle cost: %.3f %% of one core (%d ticks of 1/%d s in %d s)\n", 100 * t / hz / s, t, hz, s }'
