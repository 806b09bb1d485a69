#!/usr/bin/env bash
# Later tray openings of the real program, side by side with CopyQ's, both with 5,000
# items: a click on the tray icon (XTEST) until the window it opens is mapped, as a user
# meets it.
#
#   bench/tray_open_vs_copyq.sh [build dir] [repetitions] [openings]
#
# Two kinds of opening, each measured `openings` times (default 10) per program in each of
# `repetitions` rounds (default 4):
#   later        the panel (CopyQ: its main window) opened again, nothing changed since
#                it last closed;
#   after a copy a new text copied (xclip) while it was closed, taken in by both programs,
#                then the opening.
# The programs' openings alternate, and so does which program goes first in a round. Both
# run on one X display (Xvfb, no window manager, trayer as the tray host) pinned to the
# same cores (KELMAR_BENCH_CORES, default 2,3); before each click both have been idle for a
# while, and the pointer has rested on the icon for a moment, as a hand does.
# Prints per program and kind the median time from the press to the map, the spread
# (the rounds' medians, the 10th to 90th percentiles of all openings) and the median time
# until the window was drawn over all its area (kelmar_tray_click_timer).
# CopyQ is the Debian package (apt-get install copyq); where it is not installed the
# program is measured alone and the script says the peer is missing. CopyQ's history is
# 5,000 plain texts of the same words and lengths as ours (which also holds rich texts and
# pictures: its rows cost more to draw).
# Target: each median at most CopyQ's in the same run. Measure on a quiet machine (the
# load average is printed at the start and the end) and a Release build (make bench).
set -euo pipefail

build_dir=${1:-build-bench}
repetitions=${2:-4}
openings=${3:-10}
cores=${KELMAR_BENCH_CORES:-2,3}
items=5000

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$build_dir" "$repetitions" "$openings"
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session > /dev/null; then
  exec dbus-run-session -- "$0" "$build_dir" "$repetitions" "$openings"
fi

# shellcheck source=support/real_program.sh
source "$(dirname "$0")/support/real_program.sh"

app="$build_dir/Kelmar Clipboard.app/Contents/MacOS/KelmarClipboard"
history_tool="$build_dir/bench/kelmar_history_home"
timer="$build_dir/bench/kelmar_tray_click_timer"
for program in "$app" "$history_tool" "$timer"; do
  [ -x "$program" ] || { echo "no $program; build the benchmarks first (make bench)" >&2; exit 1; }
done
for tool in xclip trayer taskset; do
  command -v "$tool" > /dev/null || { echo "$tool is missing (scripts/install-deps)" >&2; exit 1; }
done

peer=$(command -v copyq || true)
pid=
peer_pid=
home=
peer_home=
tray_pid=
copies=()
results=$(mktemp -d)
cleanup() {
  [ -n "$peer_pid" ] && { kill "$peer_pid" 2>/dev/null; wait "$peer_pid" 2>/dev/null; } || true
  [ -n "$pid" ] && { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; } || true
  local copy
  for copy in "${copies[@]}"; do kill "$copy" 2>/dev/null || true; done
  stop_tray
  stop_home_watchdog
  rm -rf "$results"
  [ -n "$home" ] && { rm -rf "$home" 2> /dev/null || true; }
  [ -n "$peer_home" ] && { rm -rf "$peer_home" 2> /dev/null || true; }
}
trap cleanup EXIT

in_peer_home() {
  env HOME="$peer_home" XDG_CONFIG_HOME="$peer_home/.config" XDG_DATA_HOME="$peer_home/.local/share" \
    XDG_CACHE_HOME="$peer_home/.cache" XDG_RUNTIME_DIR="$peer_home/run" TMPDIR="$peer_home/tmp" "$@"
}

# Waits until none of the programs has run for `quiet` milliseconds (0.2 ms of processor
# time in a 100 ms look counts as none), at most 30 s.
settle() {
  local quiet=$1 calm=0 before now
  shift
  before=$(run_nanoseconds "$@")
  for _ in $(seq 300); do
    sleep 0.1
    now=$(run_nanoseconds "$@")
    if [ $((now - before)) -lt 200000 ]; then calm=$((calm + 100)); else calm=0; fi
    before=$now
    [ "$calm" -ge "$quiet" ] && return 0
  done
  echo "the programs did not settle within 30 s" >&2
}

wait_for_icon() { # class
  for _ in $(seq 300); do
    "$timer" icon "$1" 2> /dev/null && return 0
    sleep 0.1
  done
  echo "no tray icon of $1 within 30 s" >&2
  return 1
}

load() { awk '{ print $1 }' /proc/loadavg; }

echo "load average at the start: $(load) ($(nproc) processors); programs on processors $cores"

# Kelmar Clipboard, in the tray only.
new_home
"$history_tool" "$home" "$items" > /dev/null
start_tray
(run_in_home taskset -c "$cores" "$app" --clipboard-background-launch) > "$home/app.out" 2>&1 &
pid=$!
our_class=KelmarClipboard
read -r our_x our_y < <(wait_for_icon "$our_class")
watched=("$pid")

if [ -n "$peer" ]; then
  peer_home=$(mktemp -d)
  mkdir -p "$peer_home/.config" "$peer_home/.local/share" "$peer_home/.cache" "$peer_home/tmp" "$peer_home/run"
  chmod 700 "$peer_home/run"
  (exec env HOME="$peer_home" XDG_CONFIG_HOME="$peer_home/.config" XDG_DATA_HOME="$peer_home/.local/share" \
    XDG_CACHE_HOME="$peer_home/.cache" XDG_RUNTIME_DIR="$peer_home/run" TMPDIR="$peer_home/tmp" \
    taskset -c "$cores" "$peer") > "$peer_home/copyq.out" 2>&1 &
  peer_pid=$!
  peer_class=copyq
  wait_for_icon "$peer_class" > /dev/null
  in_peer_home "$peer" config maxitems "$items" > /dev/null
  # The same words as the generated history, 5 to 204 of them per text.
  in_peer_home "$peer" eval -- "
    var words = ['clipboard', 'history', 'lorem', 'ipsum', 'dolor', 'sit', 'amet', 'report', 'meeting', 'invoice',
      'Zürich', 'naïve', 'function', 'return', 'value', 'quarterly', 'schedule', 'address', 'password', 'release',
      'notes', 'draft', 'summary', 'total'];
    var state = 20240101;
    function pick(n) { state = (state * 1103515245 + 12345) % 2147483648; return Math.floor(state / 65536) % n; }
    var texts = [];
    for (var i = 0; i < $items; ++i) {
      var length = 5 + pick(200), parts = [];
      for (var w = 0; w < length; ++w) parts.push(words[pick(words.length)]);
      texts.push(parts.join(' '));
    }
    for (var start = 0; start < texts.length; start += 500) add.apply(this, texts.slice(start, start + 500));"
  [ "$(in_peer_home "$peer" count)" = "$items" ] || { echo "CopyQ did not take the $items items" >&2; exit 1; }
  read -r peer_x peer_y < <("$timer" icon "$peer_class")
  watched+=("$peer_pid")
else
  echo "the peer, CopyQ, is not installed (apt-get install copyq): Kelmar Clipboard is measured alone"
fi

# One opening of a program, appended to its results of that kind.
copy_number=0
open_once() { # name class x y kind
  local name=$1 class=$2 x=$3 y=$4 kind=$5 took
  if [ "$kind" = after-copy ]; then
    copy_number=$((copy_number + 1))
    printf 'copied while the panel was closed %d' "$copy_number" | xclip -quiet -selection clipboard -i > /dev/null 2>&1 &
    copies+=($!)
    # Both programs take it in and write it away.
    settle 1500 "${watched[@]}"
  fi
  "$timer" move "$x" "$y"
  sleep 0.1
  took=$("$timer" open "$class" "$x" "$y" 20000)
  echo "$took" >> "$results/$name.$kind.$round"
  sleep 0.3 # the window shown for a moment
  # A click on the icon closes it again; a program still busy with the opening may take
  # the click for another opening (CopyQ does after its first one): click again.
  for _ in 1 2 3 4 5; do
    [ "$("$timer" shown "$class")" = 0 ] && break
    "$timer" close "$class" "$x" "$y" 1500 > /dev/null 2>&1 || true
  done
  [ "$("$timer" shown "$class")" = 0 ] || { echo "the window of $class did not close" >&2; exit 1; }
  "$timer" move 960 700
  settle 500 "${watched[@]}"
}

names=(kelmar)
[ -n "$peer" ] && names+=(copyq)
open_program() { # name kind
  if [ "$1" = kelmar ]; then
    open_once kelmar "$our_class" "$our_x" "$our_y" "$2"
  else
    open_once copyq "$peer_class" "$peer_x" "$peer_y" "$2"
  fi
}

settle 2000 "${watched[@]}"
# The first opening of each is not a later one.
round=first
for name in "${names[@]}"; do open_program "$name" later; done

for round in $(seq "$repetitions"); do
  order=("${names[@]}")
  [ $((round % 2)) -eq 0 ] && [ ${#names[@]} -eq 2 ] && order=(copyq kelmar)
  for kind in later after-copy; do
    # After a round of the other kind, one opening sets the scene.
    for name in "${order[@]}"; do
      round_was=$round round=warm-up
      open_program "$name" "$kind"
      round=$round_was
    done
    for _ in $(seq "$openings"); do
      for name in "${order[@]}"; do open_program "$name" "$kind"; done
    done
  done
done

# "median p10 p90 count" of the numbers on standard input ("-" left out).
statistics() {
  grep -v '^-$' | sort -g | awk '
    function at(p) { return v[int(p * (NR - 1)) + 1] }
    { v[NR] = $1 }
    END {
      if (NR == 0) { print "- - - 0"; exit }
      printf "%.2f %.2f %.2f %d\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, at(0.1), at(0.9), NR
    }'
}

summary() { # name kind label
  local files=("$results/$1.$2".[0-9]*) file medians median p10 p90 count drawn
  [ -e "${files[0]}" ] || return 0
  medians=$(for file in "${files[@]}"; do cut -d' ' -f1 "$file" | statistics | cut -d' ' -f1; done | paste -sd' ')
  read -r median p10 p90 count < <(cat "${files[@]}" | cut -d' ' -f1 | statistics)
  drawn=$(cat "${files[@]}" | cut -d' ' -f2 | statistics | cut -d' ' -f1)
  printf '  %-17s click to map: median %s ms (rounds %s; p10-p90 %s-%s; n=%d); drawn all over: median %s ms\n' \
    "$3" "$median" "$medians" "$p10" "$p90" "$count" "$drawn"
}

for kind in later after-copy; do
  [ "$kind" = later ] && echo "later opening, $items items:" || echo "opening after a new copy, $items items:"
  summary kelmar "$kind" "Kelmar Clipboard"
  [ -n "$peer" ] && summary copyq "$kind" "CopyQ $("$peer" --version 2> /dev/null | awk 'NR == 1 { print $NF }')"
done
echo "load average at the end: $(load)"
