#!/bin/bash
# The whole program measured from outside, each figure beside a reference taken in the same run:
#   start to the first presented frame (headless: until the snapshot file appears), and in a
#   window under Xvfb to the first picture (bench/tools/x_probe) against a bare SDL2 window's
#   first paint (bench/tools/bare_window, started with the chart's hints), with xclock's first
#   paint in the C locale beside them;
#   CPU of an idle chart from the threads' exact run times (/proc/PID/task/*/schedstat), in a
#   window under Xvfb and headless, against the design's floor: bench/tools/design_waits, a C
#   program that does only the chart's two waits (a condition variable with a 200 ms deadline
#   on one thread, a 250 ms poll of two pipes on the other; the median of three);
#   xclock -update 1 beside it; and headless writing its snapshot;
#   wake-ups a second of each thread (times each was scheduled, from schedstat);
#   click-to-pixels latency in the window: XTest clicks at random moments, each until the
#   window's pixels change, in blocks taken in turns with the same clicks on bare_window;
#   peak resident memory in a window (/usr/bin/time; reference: xclock).
# Exits non-zero when a figure misses its target.
#
#   bench/whole_program.sh [PROGRAM]      (default build/wavecycle)
#   IDLE_SECONDS=40 bench/whole_program.sh   (idle measured longer than 20 s; at least 10)
set -u

program=${1:-build/wavecycle}
idle_seconds=${IDLE_SECONDS:-20}
starts=${STARTS:-7}
[ "$idle_seconds" -ge 10 ] || idle_seconds=10

for tool in Xvfb xclock /usr/bin/time; do
  if ! command -v "$tool" >/dev/null; then
    echo "whole_program: $tool is missing (scripts/setup installs it)" >&2
    exit 2
  fi
done
if [ ! -x "$program" ]; then
  echo "whole_program: no program at $program (make build)" >&2
  exit 2
fi
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
probe=${X_PROBE:-$(dirname "$program")/bench/tools/x_probe}
design_waits=${DESIGN_WAITS:-$(dirname "$program")/bench/tools/design_waits}
bare_window=${BARE_WINDOW:-$(dirname "$program")/bench/tools/bare_window}
for helper in "$probe" "$design_waits" "$bare_window"; do
  if [ ! -x "$helper" ]; then
    echo "whole_program: no $(basename "$helper") at $helper (make bench builds it)" >&2
    exit 2
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/wavecycle-budget-XXXXXX")
children=()
cleanup() {
  for pid in "${children[@]}"; do
    kill "$pid" 2>/dev/null
  done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A sleep without a process of its own, so that polling every few milliseconds costs nothing.
exec {nap_fd}<> <(:)
nap() { read -r -t "$1" -u "$nap_fd"; }

now_ns() { local t=${EPOCHREALTIME/./}; echo $((10#$t * 1000)); }

# The exact run time, in ns, of every thread of the process so far.
run_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d", s }'; }

# A fresh home, config folder and runtime folder for one run of the program.
program_env() {
  local dir=$work/$1
  mkdir -p "$dir/home" "$dir/config" "$dir/runtime"
  chmod 700 "$dir/runtime"
  echo "HOME=$dir/home XDG_CONFIG_HOME=$dir/config XDG_RUNTIME_DIR=$dir/runtime"
}

# Ends a program the orderly way (it saves on SIGTERM) and waits for it.
stop() {
  kill -TERM "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

misses=0
# report NAME MEASURED UNIT TARGET REFERENCE-TEXT: the figure is to be at most the target.
report() {
  local verdict=ok
  if ! awk -v m="$2" -v t="$4" 'BEGIN { exit !(m <= t) }'; then
    verdict=MISSED
    misses=$((misses + 1))
  fi
  printf '%-44s %8s %-4s  %-13s  %-6s  reference: %s\n' "$1" "$2" "$3" "<= $4 $3" "$verdict" "$5"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# --- start to the first presented frame, headless ---------------------------------------------

# ms from the start of the command to the file's appearance, polled every 2 ms.
time_to_file() {
  local file=$1
  shift
  rm -f "$file"
  local start
  start=$(now_ns)
  env "$@" &
  local pid=$!
  local end=0
  for _ in $(seq 1 2500); do
    if [ -e "$file" ]; then
      end=$(now_ns)
      break
    fi
    nap 0.002
  done
  stop "$pid"
  if [ "$end" -eq 0 ]; then
    echo 99999
  else
    awk -v d=$((end - start)) 'BEGIN { printf "%.1f\n", d / 1e6 }'
  fi
}

first_frame=$(for i in $(seq 1 "$starts"); do
  # shellcheck disable=SC2046
  time_to_file "$work/start-$i.png" $(program_env "start-$i") WAVECYCLE_HOST=headless \
    WAVECYCLE_SNAPSHOT="$work/start-$i.png" "$program"
done | median)
# The floor of the measurement itself: a process that only makes the file.
floor=$(for i in $(seq 1 "$starts"); do
  time_to_file "$work/touch-$i" touch "$work/touch-$i"
done | median)

# --- idle: a window under Xvfb beside xclock, and headless with and without a snapshot ---------

exec {display_fd}>"$work/display"
Xvfb -displayfd "$display_fd" -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
children+=($!)
exec {display_fd}>&-
for _ in $(seq 1 500); do
  [ -s "$work/display" ] && break
  nap 0.02
done
if [ ! -s "$work/display" ]; then
  echo "whole_program: Xvfb did not start" >&2
  exit 2
fi
display=:$(head -n 1 "$work/display")

# Worked out here: a command substitution in a background command would run as a child of it.
window_env=$(program_env window)
headless_env=$(program_env headless)
snapshot_env=$(program_env snapshot)
# /usr/bin/time reports the peak resident memory of each when it ends.
# shellcheck disable=SC2086
env $window_env DISPLAY="$display" WAVECYCLE_SCALE=2 \
  /usr/bin/time -f '%M' -o "$work/window.rss" "$program" 2>"$work/window.err" &
window_time=$!
env DISPLAY="$display" /usr/bin/time -f '%M' -o "$work/xclock.rss" xclock -update 1 \
  2>"$work/xclock.err" &
xclock_time=$!
# shellcheck disable=SC2086
env $headless_env WAVECYCLE_HOST=headless "$program" 2>"$work/headless.err" &
headless=$!
# shellcheck disable=SC2086
env $snapshot_env WAVECYCLE_HOST=headless WAVECYCLE_SNAPSHOT="$work/snapshot.png" \
  "$program" 2>"$work/snapshot.err" &
snapshot=$!
# The floor: the design's own waits and no work. One such process's cost varies by a quarter
# from run to run on a virtual machine; the median of three is steadier.
sleepers=()
for _ in 1 2 3; do
  "$design_waits" &
  sleepers+=($!)
done
children+=("$window_time" "$xclock_time" "$headless" "$snapshot" "${sleepers[@]}")

# The measured process under /usr/bin/time is its child, once it runs that program.
child_of() {
  local pid
  for _ in $(seq 1 500); do
    # shellcheck disable=SC2013  # one line of pids, split on spaces
    for pid in $(cat /proc/"$1"/task/"$1"/children 2>/dev/null); do
      if [ "$(readlink /proc/"$pid"/exe)" = "$2" ]; then
        echo "$pid"
        return
      fi
    done
    nap 0.01
  done
}
window=$(child_of "$window_time" "$program")
xclock=$(child_of "$xclock_time" "$(readlink -f "$(command -v xclock)")")
if [ -z "$window" ] || [ -z "$xclock" ]; then
  echo "whole_program: the window or xclock did not start" >&2
  exit 2
fi
children+=("$window" "$xclock")  # /usr/bin/time, killed, would leave its child running

# Let every one of them reach its idle state (window up, first frames drawn) before counting.
nap 3
# Each thread's "tid scheduled-count" lines.
slices() {
  local task
  for task in /proc/"$1"/task/*; do
    echo "${task##*/} $(awk '{ print $3 }' "$task"/schedstat 2>/dev/null)"
  done
}
declare -A before
for pid in "$window" "$xclock" "$headless" "$snapshot" "${sleepers[@]}"; do
  before[$pid]=$(run_ns "$pid")
done
slices "$window" >"$work/window.slices0"
slices "$headless" >"$work/headless.slices0"
start=$(now_ns)
nap "$idle_seconds"
elapsed=$(($(now_ns) - start))
slices "$window" >"$work/window.slices1"
slices "$headless" >"$work/headless.slices1"
percent() {
  awk -v r=$(($(run_ns "$1") - before[$1])) -v e="$elapsed" 'BEGIN { printf "%.3f", 100 * r / e }'
}
cpu_window=$(percent "$window")
cpu_xclock=$(percent "$xclock")
cpu_headless=$(percent "$headless")
cpu_snapshot=$(percent "$snapshot")
cpu_sleeper=$(for pid in "${sleepers[@]}"; do percent "$pid"; echo; done | median)
floor_cpu=$cpu_sleeper
idle_target=$(awk -v f="$floor_cpu" 'BEGIN { printf "%.4f", 1.2 * f }')
# Wake-ups a second: the main thread (its id is the process's), the busiest other thread (the
# frame thread) and all the rest together.
# wake_rates NAME -> "main frame rest"
wake_rates() {
  join "$work/$1.slices0" "$work/$1.slices1" |
    awk -v pid="$2" -v e="$elapsed" '{
      rate = ($3 - $2) / (e / 1e9)
      if ($1 == pid) { main = rate } else { others[++n] = rate; total += rate }
    } END {
      top = 0; for (i = 1; i <= n; i++) if (others[i] > top) top = others[i]
      printf "%.1f %.1f %.1f\n", main, top, total - top
    }'
}
read -r wake_window_main wake_window_frame wake_window_rest < <(wake_rates window "$window")
read -r wake_headless_main wake_headless_frame wake_headless_rest < <(wake_rates headless "$headless")
for pid in "$window" "$headless" "$snapshot"; do
  if [ ! -d /proc/"$pid" ]; then
    echo "whole_program: a program ended while it was measured:" >&2
    cat "$work"/*.err >&2
    exit 2
  fi
done

kill "${sleepers[@]}" 2>/dev/null
# Clicks on slave 1's toggle (device point 10, 277 at scale 2): each one moves the strips. The
# same clicks on the bare window (which swaps its colours on a press, wherever it is pressed),
# in turns of 5 with the chart's so that a change of load meets both; the two windows lie one
# over the other, and x_probe raises the one it clicks.
DISPLAY="$display" "$bare_window" 2 2>"$work/bare.err" &
bare=$!
children+=("$bare")
# No clicks: this waits until the bare window is up, so that it does not open over the chart's
# window during the chart's first turn.
DISPLAY="$display" "$probe" clicks "bare window" 0 0 0 2>>"$work/clicks.err"
for _ in 1 2 3 4; do
  DISPLAY="$display" "$probe" clicks Wavecycle 5 20 554 >>"$work/clicks" 2>>"$work/clicks.err"
  DISPLAY="$display" "$probe" clicks "bare window" 5 20 554 >>"$work/clicks.bare" \
    2>>"$work/clicks.err"
done
kill "$bare" 2>/dev/null
wait "$bare" 2>/dev/null
click_median=$(median <"$work/clicks")
click_worst=$(sort -n "$work/clicks" | tail -n 1)
[ "$(wc -l <"$work/clicks")" -eq 20 ] || { click_median=99999; click_worst=99999; }
click_bare=$(median <"$work/clicks.bare")
[ "$(wc -l <"$work/clicks.bare")" -eq 20 ] || click_bare=
click_ratio=$(awk -v c="$click_median" -v b="${click_bare:-0}" \
  'BEGIN { if (b > 0) printf "%.2f", c / b; else print 99999 }')

stop "$window"
kill -TERM "$xclock" 2>/dev/null
wait "$window_time" "$xclock_time" 2>/dev/null
stop "$headless"
stop "$snapshot"
# Start to the first picture in a window, beside the bare window's start to its first paint and
# xclock's, in turns. xclock runs in the C locale: in a UTF-8 one it spends some 40 ms more
# loading the locale's tables.
for i in $(seq 1 "$starts"); do
  # shellcheck disable=SC2046
  DISPLAY="$display" "$probe" first-paint Wavecycle env $(program_env "paint-$i") \
    WAVECYCLE_SCALE=2 "$program" >>"$work/paint.wavecycle" 2>/dev/null
  # Through env as the chart is, which costs a start of its own.
  DISPLAY="$display" "$probe" first-paint "bare window" env "$bare_window" 2 \
    >>"$work/paint.bare" 2>/dev/null
  DISPLAY="$display" LC_ALL=C "$probe" first-paint xclock xclock -update 1 \
    >>"$work/paint.xclock" 2>/dev/null
done
paint_wavecycle=$(median <"$work/paint.wavecycle")
paint_bare=$(median <"$work/paint.bare")
paint_xclock=$(median <"$work/paint.xclock")
paint_ratio=$(awk -v w="${paint_wavecycle:-99999}" -v b="${paint_bare:-0}" \
  'BEGIN { if (b > 0) printf "%.2f", w / b; else print 99999 }')

to_mb() { awk '/^[0-9]+$/ { printf "%.1f", $1 / 1024 }' "$1"; }
rss_window=$(to_mb "$work/window.rss")
rss_xclock=$(to_mb "$work/xclock.rss")

echo "Whole program, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores," \
  "$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)," \
  "load $(cut -d' ' -f1-3 /proc/loadavg); idle over ${idle_seconds} s:"
report "start to first frame, headless" "$first_frame" ms 50 \
  "a process that only makes the file: $floor ms (median of $starts)"
report "start to first picture, window / bare SDL2's" "$paint_ratio" x 1.15 \
  "medians of $starts: $paint_wavecycle ms, bare window $paint_bare ms, xclock (C locale) $paint_xclock ms"
report "idle CPU, window under Xvfb" "$cpu_window" % "$idle_target" \
  "1.2 x floor $floor_cpu % (the design's waits); xclock -update 1: $cpu_xclock %"
report "idle CPU, headless" "$cpu_headless" % "$idle_target" \
  "1.2 x floor $floor_cpu %; xclock -update 1: $cpu_xclock %"
report "idle CPU, headless writing its snapshot" "$cpu_snapshot" % 0.2 \
  "xclock -update 1: $cpu_xclock %"
report "wake-ups, window: main thread" "$wake_window_main" /s 4.2 "its 250 ms time-outs: 4"
report "wake-ups, window: frame thread" "$wake_window_frame" /s 5.2 "5 frames a second"
report "wake-ups, window: all other threads" "$wake_window_rest" /s 0.2 "none"
report "wake-ups, headless: main thread" "$wake_headless_main" /s 4.2 "4"
report "wake-ups, headless: frame thread" "$wake_headless_frame" /s 5.2 "5"
report "wake-ups, headless: all other threads" "$wake_headless_rest" /s 0.2 "none"
report "click to pixels, window / bare SDL2's" "$click_ratio" x 1.3 \
  "medians of 20: $click_median ms, bare window ${click_bare:-?} ms (the next frame: 100 ms)"
report "click to pixels, window: worst of 20" "$click_worst" ms 25 "up to 200 ms"
report "peak resident memory, window" "${rss_window:-99999}" MB 12 "xclock: ${rss_xclock:-?} MB"

if [ "$misses" -gt 0 ]; then
  echo "whole_program: $misses figure(s) missed the target" >&2
  exit 1
fi
