#!/bin/bash
# The program's life at its edges, tried many times against the real window under Xvfb:
#   logout:  a date changed, SIGTERM, then the X server killed 0-300 ms later;
#   start:   the X server killed 0-150 ms after the program started;
#   restart: a date changed, SIGTERM, and a new start 0-300 ms later, which must show (and
#            at its own end save) the old copy's dates;
#   stopped: a copy stopped with SIGSTOP, and a new start beside it.
# Counted: lost dates, hangs (no end within 10 s), crashes (ended by a signal), Xlib's own
# lines, and for the restart runs without the new copy. Exits non-zero when any is not 0.
#
#   bench/lifetime_trials.sh [PROGRAM]     (default build/wavecycle)
#   LOGOUT=200 START=100 RESTART=200 STOPPED=5 bench/lifetime_trials.sh
set -u

program=${1:-build/wavecycle}
logout_runs=${LOGOUT:-200}
start_runs=${START:-100}
restart_runs=${RESTART:-200}
stopped_runs=${STOPPED:-5}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "lifetime_trials: $tool is missing" >&2; exit 2; }
done
[ -x "$program" ] || { echo "lifetime_trials: no program at $program" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/wavecycle-lifetime-XXXXXX")
server=
cleanup() {
  [ -n "$server" ] && kill -9 "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

display=:$((200 + $$ % 500))
start_server() {
  Xvfb "$display" -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
  server=$!
  for _ in $(seq 100); do
    DISPLAY=$display xdotool getmouselocation >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}
kill_server() {
  kill -9 "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  server=
  rm -f "/tmp/.X${display#:}-lock" "/tmp/.X11-unix/X${display#:}"
}

# A fresh home for one run, with the chart date 3/4/1980 stored.
fresh() {
  dir=$work/run
  rm -rf "$dir"
  mkdir -p "$dir/home" "$dir/config/wavecycle" "$dir/runtime"
  chmod 700 "$dir/runtime"
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Talvin\\Wavecycle]\n"Day_0"="3/4/1980"\n' \
    >"$dir/config/wavecycle/registry.reg"
}
run_program() {  # NAME: starts the program in the background; its pid in $!
  env -i HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir/runtime" \
    DISPLAY="$display" WAVECYCLE_SCALE=1 PATH=/usr/bin:/bin "$program" \
    >"$dir/$1.out" 2>"$dir/$1.err" &
}
stored_day0() { sed -n 's/^"Day_0"="\(.*\)"$/\1/p' "$dir/config/wavecycle/registry.reg"; }
# The program's window, once mapped; then the chart date moved a day on with the Right key and
# given time to reach the date set.
window_of() {
  DISPLAY=$display timeout 10 xdotool search --sync --onlyvisible --pid "$1" --name Wavecycle \
    2>/dev/null | head -1
}
change_date() {
  local w
  w=$(window_of "$1")
  [ -n "$w" ] || return 1
  DISPLAY=$display xdotool windowfocus --sync "$w" key Right 2>/dev/null || return 1
  sleep 0.3
}
# Waits up to 10 s for pid; sets status (or "hang", after killing it).
await() {
  local pid=$1
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    status=hang
    return
  fi
  wait "$pid"
  status=$?
}
random_ms() { echo $((RANDOM % ($1 + 1))); }
sleep_ms() { sleep "$(printf '0.%03d' "$1")"; }

lost=0 hangs=0 crashes=0 xlib=0 nocopy=0 setup=0 refused=0
judge() {  # NAME: counts the run's status and lines
  if [ "$status" = hang ]; then
    hangs=$((hangs + 1))
  elif [ "$status" -gt 128 ]; then
    crashes=$((crashes + 1))
  fi
  if grep -qiE 'xlib|XIO|X connection|fatal IO' "$dir/$1.err"; then
    xlib=$((xlib + 1))
  fi
}

echo "logout: $logout_runs runs"
l0=$lost h0=$hangs c0=$crashes x0=$xlib
for _ in $(seq "$logout_runs"); do
  fresh
  start_server || { setup=$((setup + 1)); continue; }
  run_program program
  pid=$!
  if ! change_date "$pid"; then setup=$((setup + 1)); kill -9 "$pid"; wait "$pid" 2>/dev/null; kill_server; continue; fi
  kill -TERM "$pid"
  sleep_ms "$(random_ms 300)"
  kill_server
  await "$pid"
  judge program
  [ "$(stored_day0)" = 4/4/1980 ] || lost=$((lost + 1))
done
echo "  lost $((lost - l0)), hangs $((hangs - h0)), crashes $((crashes - c0)), Xlib lines $((xlib - x0))"

echo "start: $start_runs runs"
l0=$lost h0=$hangs c0=$crashes x0=$xlib
for _ in $(seq "$start_runs"); do
  fresh
  start_server || { setup=$((setup + 1)); continue; }
  run_program program
  pid=$!
  sleep_ms "$(random_ms 150)"
  kill_server
  await "$pid"
  judge program
  [ "$(stored_day0)" = 3/4/1980 ] || lost=$((lost + 1))
done
echo "  lost $((lost - l0)), hangs $((hangs - h0)), crashes $((crashes - c0)), Xlib lines $((xlib - x0))"

echo "restart: $restart_runs runs"
l0=$lost h0=$hangs c0=$crashes x0=$xlib
start_server || exit 2
for _ in $(seq "$restart_runs"); do
  fresh
  run_program old
  old=$!
  if ! change_date "$old"; then setup=$((setup + 1)); kill -9 "$old"; wait "$old" 2>/dev/null; continue; fi
  kill -TERM "$old"
  sleep_ms "$(random_ms 300)"
  run_program new
  new=$!
  await "$old"
  judge old
  # The new copy must run, with the old copy's date: its own save at its end keeps it.
  if [ -z "$(window_of "$new")" ]; then
    nocopy=$((nocopy + 1))
    kill -0 "$new" 2>/dev/null && echo "  no new copy: still running" ||
      echo "  no new copy: $(head -c 300 "$dir/new.err")"
  fi
  kill -TERM "$new" 2>/dev/null
  await "$new"
  judge new
  [ "$(stored_day0)" = 4/4/1980 ] || lost=$((lost + 1))
done
echo "  lost $((lost - l0)), no new copy $nocopy, hangs $((hangs - h0)), crashes $((crashes - c0)), Xlib lines $((xlib - x0))"

echo "stopped: $stopped_runs runs"
for _ in $(seq "$stopped_runs"); do
  fresh
  run_program old
  old=$!
  if [ -z "$(window_of "$old")" ]; then setup=$((setup + 1)); kill -9 "$old"; wait "$old" 2>/dev/null; continue; fi
  kill -STOP "$old"
  run_program new
  new=$!
  await "$new"
  # One line naming the stopped copy, status 1, and no window of its own.
  if [ "$status" != 1 ] || [ "$(wc -l <"$dir/new.err")" != 1 ] ||
     ! grep -q "pid $old" "$dir/new.err"; then
    refused=$((refused + 1))
    echo "  stopped: status $status: $(head -c 300 "$dir/new.err")"
  fi
  kill -CONT "$old"
  kill -TERM "$old"
  await "$old"
done
echo "  not refused in one line: $refused"
kill_server

echo "runs that could not be set up: $setup"
total=$((lost + hangs + crashes + xlib + nocopy + refused))
echo "total faults: $total"
[ "$total" -eq 0 ]
