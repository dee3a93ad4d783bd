#!/usr/bin/env bash
# Benchmarks against the goals, as one Markdown table: bash bench/run.sh [RUNS]
#
# Every figure is taken RUNS times (default 5) and shown as the median with
# the smallest and largest run. The window is measured under Xvfb, without a
# GPU, from outside the program (bench/window_probe.cpp), and the web page in
# Chromium without a GPU (bench/web_probe.mjs): nothing in the program knows
# it is being measured.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
keys=${BENCH_KEYS:-200}       # key-to-screen samples per window run
seconds=${BENCH_SECONDS:-20}  # length of each CPU-share measurement

bash scripts/setup.sh bench >&2
cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(nproc)" >&2

work=$(mktemp -d)
xvfb_pid=
weston_pid=
wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -d "$WINEPREFIX" ] && "$wineserver" -k 2>/dev/null || true
  if [ -n "${BENCH_KEEP:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# median min max of the numbers on standard input, one a line.
stats() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "- - -"; exit }
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    print m, v[1], v[NR] }'
}
# One row of the table: the median and the range, and whether the median met
# the goal ("<= 1.3", "< 100 ms", ">= 10000000", "about 0": at most 0.05).
row() {  # figure goal unit format < numbers
  local figure=$1 goal=$2 unit=$3 fmt=$4 met=""
  read -r med lo hi < <(stats)
  if [ -n "$goal" ]; then
    met=$(awk -v m="$med" -v g="$goal" 'BEGIN {
      split(g, a, " "); op = a[1]; v = a[2] + 0; ok = -1
      if (m == "-") ok = -1
      else if (op == "about") ok = m <= 0.05
      else if (op == "<=") ok = m <= v
      else if (op == "<") ok = m < v
      else if (op == ">=") ok = m >= v
      print ok == 1 ? "yes" : ok == 0 ? "**no**" : "?" }')
  fi
  printf "| %s | %s | $fmt %s | $fmt – $fmt | %s |\n" "$figure" "$goal" "$med" "$unit" "$lo" "$hi" "$met"
}

echo "Machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) CPUs visible," \
  "$(uname -sr); $(date -u +%Y-%m-%d); $runs runs each." >&2

# The headless kernel, in the program's own key wait and title routine.
build-bench/bench/velk_bench_kernel --benchmark_repetitions="$runs" \
  --benchmark_enable_random_interleaving=true --benchmark_format=csv 2>/dev/null \
  | grep -E '^"?(animation_pass|title_redraw|echo_80|key_taken)"?,' > "$work/kernel.csv"
# A run's figure for a benchmark: items per second, or nanoseconds per item.
per_run() {  # name column
  awk -F, -v n="$1" -v c="$2" '$1 == n || $1 == "\"" n "\"" { print $c }' "$work/kernel.csv"
}
# CSV columns: name,iterations,real_time,cpu_time,time_unit,bytes_per_second,items_per_second,...
kernel_rows=$(
  per_run animation_pass 7 | row "Animation passes a second, unpaced, headless (pixel + title)" ">= 10000000" "passes/s" "%.0f"
  per_run animation_pass 7 | awk '{ print 1e9 / $1 }' | row "One animation pass" "" "ns" "%.0f"
  per_run title_redraw 7 | awk '{ print 1e9 / $1 }' | row "One title redraw (two size-4 lines)" "" "ns" "%.0f"
  per_run echo_80 7 | awk '{ print 1e9 / $1 }' | row "One 80-character echo (size 1)" "" "ns" "%.0f"
  per_run key_taken 7 | awk '{ print 1e9 / $1 }' | row "One key taken (bioskey(0) of a queued key)" "" "ns" "%.1f"
)

# The headless program's peak memory over a session with 100,000 passes, and
# its own passes a second over 20,000,000 unpaced passes (start-up included).
session() {  # passes
  echo "pass $1"
  echo "text Morvane"
  for _ in $(seq 11); do echo "key 0x1C0D"; done
}
session 100000 > "$work/script"
session 20000000 > "$work/script_long"
: > "$work/headless_rss"
: > "$work/headless_rate"
for _ in $(seq "$runs"); do
  (cd "$work" && /usr/bin/time -f %M -o "$work/rss" "$OLDPWD/build-bench/velk_app_headless" "$work/script" >/dev/null)
  cat "$work/rss" >> "$work/headless_rss"
  t0=$(date +%s%N)
  (cd "$work" && "$OLDPWD/build-bench/velk_app_headless" "$work/script_long" >/dev/null)
  t1=$(date +%s%N)
  echo "20000000 $t0 $t1" | awk '{ printf "%.0f\n", $1 / (($3 - $2) / 1e9) }' >> "$work/headless_rate"
done

# Starts a fresh Xvfb of the given size; sets display and xvfb_pid.
start_xvfb() {
  rm -f "$work/displayfd" && mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r display < "$work/displayfd" || { echo "Xvfb did not start" >&2; exit 1; }
}
stop_xvfb() {
  kill "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
}

# The real window, one fresh Xvfb per screen and run; in each, first the
# floor (a bare Xlib client showing the same noise at the same scale,
# bench/floor.cpp), then the program. Screens for 1x to 4x, and the 2x one
# again with the program switched to full screen (the floor at 2x beside it).
# Keys are timed at 2x only. The floor is started by the probe too, which
# times its first frame as the program's. Each line: config, floor and its X
# server, then the probe's fields, then the floor's first frame, peak memory
# and exit status.
: > "$work/window"
for _ in $(seq "$runs"); do
  for config in 1x:1024x768 2x:1280x1024 3x:1920x1440 4x:2560x1920 full:1280x1024; do
    name=${config%%:*} screen=${config#*:}
    start_xvfb "${screen}x24"
    read -r floor_cpu floor_server floor_first < <(DISPLAY=":$display" build-bench/bench/window_probe first floor \
      build-bench/bench/noise_floor "$seconds" "$xvfb_pid" | paste -sd ' ')
    n=0 mode=
    [ "$name" = 2x ] && n=$keys
    [ "$name" = full ] && mode=fullscreen
    probe=$(cd "$work" && rm -f VELK.APP && DISPLAY=":$display" "$OLDPWD/build-bench/bench/window_probe" \
      "$OLDPWD/build-bench/velk_app" "$n" "$seconds" "$xvfb_pid" $mode)
    echo "$name $floor_cpu $floor_server $probe $floor_first" >> "$work/window"
    stop_xvfb
  done
done

# The window at 2x again while a screen reader reads it: Orca, its speech
# into a file (bench/reader.py), in a session bus of its own with the
# accessibility bus and registry; the keys reach Orca through the registry
# before the program sees them. One probe line a run.
: > "$work/reader"
for _ in $(seq "$runs"); do
  /usr/bin/python3 tests/atspi/run.py "$PWD/bench/reader.py" build-bench/bench/window_probe \
    "$PWD/build-bench/velk_app" "$keys" "$seconds" "$work/reader" >> "$work/reader.log" 2>&1
done

# The window on Wayland: weston compositing in software (pixman) nested in a
# fresh Xvfb per run (its x11 backend), a 1400 x 1100 screen, so the window is
# at 2x; the program with DISPLAY unset, watched through weston's window. The
# floor first (a bare wl_shm client, bench/wayland_floor.cpp), then the
# program; the compositor's and the X server's CPU beside each. Between them
# the same floor in libdecor's frame, the program's (wayland_floor_decorated),
# for its first frame and peak memory, timed by the probe as the program's.
# In the first run the program also runs for 3 s with WAYLAND_DEBUG, to count
# what its commits damage. Each line: floor, its compositor + X server, then
# the probe's fields, then the decorated floor's first frame, peak memory and
# exit status.
: > "$work/wayland"
: > "$work/wayland_debug"
for run in $(seq "$runs"); do
  rm -rf "$work/runtime" && mkdir -m 700 "$work/runtime"
  start_xvfb 1600x1200x24
  DISPLAY=":$display" XDG_RUNTIME_DIR="$work/runtime" weston --backend=x11-backend.so --use-pixman --socket=bench \
    --width=1400 --height=1100 --no-config >"$work/weston.log" 2>&1 &
  weston_pid=$!
  for _ in $(seq 100); do
    DISPLAY= XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=bench weston-info >/dev/null 2>&1 && break
    sleep 0.1
  done
  on_weston=(env -u DISPLAY XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=bench)
  floor=$("${on_weston[@]}" build-bench/bench/wayland_floor "$seconds" "$weston_pid" "$xvfb_pid")
  decorated=$(DISPLAY=":$display" XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=bench \
    build-bench/bench/window_probe first wayland build-bench/bench/wayland_floor_decorated 2 "$weston_pid" |
    tail -1)
  probe=$(cd "$work" && rm -f VELK.APP && DISPLAY=":$display" XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=bench \
    "$OLDPWD/build-bench/bench/window_probe" "$OLDPWD/build-bench/velk_app" "$keys" "$seconds" \
    "$weston_pid,$xvfb_pid" wayland)
  echo "$floor $probe $decorated" >> "$work/wayland"
  if [ "$run" = 1 ]; then
    (cd "$work" && WAYLAND_DEBUG=1 timeout 3 "${on_weston[@]}" "$OLDPWD/build-bench/velk_app" \
      >/dev/null 2>"$work/wayland_debug") || true
  fi
  kill "$weston_pid"
  wait "$weston_pid" 2>/dev/null || true
  weston_pid=
  stop_xvfb
done
# The web page in Chromium without a GPU, and the minimal page beside it.
bash scripts/web-build.sh build-bench-web >"$work/web-build.log" 2>&1 || { cat "$work/web-build.log" >&2; exit 1; }
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error >&2)
VELK_SITE=$PWD/build-bench-web/site node bench/web_probe.mjs "$runs" "$seconds" > "$work/web"

# CPU time of all of a process's threads so far, in nanoseconds.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%.0f\n", s }'; }

# The wine server of our prefix: its working directory is named after the
# prefix's device and inode.
wine_server() {
  local dir p
  dir=server-$(stat -c '%D' "$WINEPREFIX")-$(printf '%x' "$(stat -c '%i' "$WINEPREFIX")")
  for p in $(pgrep '^wineserver'); do
    [ "$(basename "$(readlink /proc/"$p"/cwd)")" = "$dir" ] && { echo "$p"; return; }
  done
  echo "no wine server for $WINEPREFIX" >&2
  exit 1
}

# The Windows program under wine, at 1x (1024 x 768 screen) and 2x (1600 x
# 1200), and before it in the same screen its floor (bench/wine_floor.cpp, a
# bare Win32 window showing the same noise at the same scale): the CPU share
# of each while the banner animates, and that of every process of the run's
# wine prefix (the wine server, which holds the message queue, winedevice,
# services, explorer...) with the X server's. One prefix for all runs. Each
# line: screen, floor, floor with wine and X server, program, program with
# wine and X server, in hundredths of a percent.
exe=build-bench/windows/velk_app.exe
floor_exe=build-bench/windows/wine_floor.exe
: > "$work/wine"
# The processes started with our prefix.
wine_processes() {
  local p
  for p in /proc/[0-9]*; do
    if { tr '\0' '\n' < "$p/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
      echo "${p#/proc/}"
    fi
  done
}
# CPU time of all the given processes so far, in nanoseconds.
cpu_sum() {
  local p s=0 t
  for p in "$@"; do
    t=$(cpu_ns "$p" 2>/dev/null) || t=0
    s=$((s + ${t:-0}))
  done
  echo "$s"
}
# One Windows program in the current Xvfb, from its window's title on for
# $seconds: "own all", hundredths of a percent.
wine_share() {  # exe title
  local pid a0 a1 s0 s1 t0 t1 all
  (cd "$work" && exec env DISPLAY=":$display" "$wine" "$OLDPWD/$1" >/dev/null 2>&1) &
  pid=$!
  DISPLAY=":$display" timeout 30 xdotool search --sync --onlyvisible --name "^$2\$" >/dev/null
  sleep 1
  # wine runs the program in the process it was started as.
  [ "$(cat /proc/"$pid"/comm)" = "$(basename "$1")" ] || { echo "$1 is not process $pid" >&2; exit 1; }
  all=($(wine_processes) "$xvfb_pid")
  a0=$(cpu_ns "$pid") s0=$(cpu_sum "${all[@]}") t0=$(date +%s%N)
  sleep "$seconds"
  a1=$(cpu_ns "$pid") s1=$(cpu_sum "${all[@]}") t1=$(date +%s%N)
  echo "$(( (a1 - a0) * 10000 / (t1 - t0) )) $(( (s1 - s0) * 10000 / (t1 - t0) ))"
  "$wineserver" -k
  "$wineserver" -w
  wait "$pid" 2>/dev/null || true
}
if [ -x "$wine" ] && [ -f "$exe" ] && [ -f "$floor_exe" ]; then
  env -u DISPLAY "$wine" wineboot -i >/dev/null 2>&1
  "$wineserver" -w
  for _ in $(seq "$runs"); do
    for screen in 1024x768x24 1600x1200x24; do
      start_xvfb "$screen"
      floor=$(wine_share "$floor_exe" floor)
      program=$(wine_share "$exe" 'Velvet Eclipse Lancer Knights')
      echo "$screen $floor $program" >> "$work/wine"
      stop_xvfb
    done
  done
fi

if awk '$11 != 0 { bad = 1 } END { exit !bad }' "$work/window" ||
   awk '$10 != 0 { bad = 1 } END { exit !bad }' "$work/wayland"; then
  echo "the window program did not exit with status 0 in every run" >&2
  exit 1
fi
if awk '$15 != 0 { bad = 1 } END { exit !bad }' "$work/window" ||
   awk '$14 != 0 { bad = 1 } END { exit !bad }' "$work/wayland"; then
  echo "a floor did not exit with status 0 in every run" >&2
  exit 1
fi

# Columns of one configuration's lines; a wine column (hundredths of a
# percent) for one screen, as percent.
wcol() { awk -v n="$1" -v c="$2" '$1 == n { print $c }' "$work/window"; }
wlcol() { awk -v c="$1" '{ print $c }' "$work/wayland"; }
webcol() { awk -v c="$1" '{ print $c }' "$work/web"; }
wine_col() { awk -v s="$1" -v c="$2" '$1 == s { print $c / 100 }' "$work/wine"; }

# What the program's commits on Wayland damage, from the WAYLAND_DEBUG run:
# the surface with the most commits is the picture's; after its first second,
# its commits and those of them damaging the whole of it.
wayland_damage=$(awk '
  match($0, /^\[ *[0-9.]+\]/) { t = substr($0, 2, RLENGTH - 2) + 0; if (start == "") start = t }
  match($0, /wl_surface@[0-9]+\.commit\(\)/) {
    id = substr($0, RSTART + 11); sub(/\..*/, "", id); commits[id]++
    if (t - start > 1000) late[id]++
  }
  match($0, /wl_surface@[0-9]+\.damage_buffer\([-0-9, ]+\)/) {
    n = split(substr($0, RSTART + 11, RLENGTH - 11), f, /[.(), ]+/)
    area = f[5] * f[6]; if (area > most[f[1]]) most[f[1]] = area
    if (t - start > 1000) { k = ++nd[f[1]]; dx[f[1], k] = f[3]; dy[f[1], k] = f[4]; da[f[1], k] = area }
  }
  END {
    for (id in commits) if (commits[id] > commits[best]) best = id
    whole = 0
    for (k = 1; k <= nd[best]; k++) whole += dx[best, k] == 0 && dy[best, k] == 0 && da[best, k] >= most[best]
    print late[best] + 0, whole
  }' "$work/wayland_debug")

echo "| figure | goal | median | min – max | goal met |"
echo "|---|---|---|---|---|"
echo "$kernel_rows"
awk '{ print $1 }' "$work/headless_rate" |
  row "Animation passes a second, headless program (20,000,000 passes unpaced, start-up included)" ">= 10000000" "passes/s" "%.0f"
awk '{ print $1 / 1024 }' "$work/headless_rss" | row "Peak memory, headless program (whole session)" "" "MiB" "%.1f"
wcol 2x 5 | row "CPU while the banner animates (window at 2x, Xvfb)" "<= 1 %" "% of a core" "%.2f"
wcol 2x 12 | row "X server's CPU meanwhile" "" "% of a core" "%.2f"
wcol 2x 2 | row "Floor at 2x: bare Xlib client, same noise, CPU" "" "% of a core" "%.2f"
wcol 2x 3 | row "Floor at 2x: X server's CPU meanwhile" "" "% of a core" "%.2f"
for name in 1x 2x 3x 4x full; do
  label=$name
  [ "$name" = full ] && label="full screen (1280 x 1024, the picture at 2x; floor at 2x)"
  awk -v n="$name" '$1 == n { print ($5 + $12) / ($2 + $3) }' "$work/window" |
    row "Window (program + X server) over the floor, $label, same run" "<= 1.15" "x" "%.2f"
done
for name in 1x 2x 3x 4x full; do
  label=$name
  [ "$name" = full ] && label="full screen"
  wcol "$name" 10 | awk '{ print $1 / 1024 }' | row "Peak memory, windowed program at $label (whole session)" "<= 24 MiB" "MiB" "%.1f"
done
wcol 2x 6 | row "CPU while the closing screen waits (window, Xvfb)" "about 0" "% of a core" "%.2f"
wcol 2x 8 | row "Key to screen, 99th percentile of $keys keys (window, Xvfb)" "<= 16.7 ms" "ms" "%.2f"
wcol 2x 7 | row "Key to screen, median (window, Xvfb)" "" "ms" "%.2f"
wcol 2x 9 | row "Key to screen, slowest of $keys keys (window, Xvfb)" "" "ms" "%.2f"
wcol 2x 4 | row "Start to first presented frame (window, Xvfb)" "< 100 ms" "ms" "%.1f"
wcol 2x 13 | row "Floor at 2x: raw Xlib client, start to its banner on screen" "" "ms" "%.1f"
awk '$1 == "2x" { print $4 - $13 }' "$work/window" |
  row "Window's first frame less the raw Xlib floor's, same screen and run (2x)" "<= 8" "ms" "%.1f"
rcol() { awk -v c="$1" '{ print $c }' "$work/reader"; }
rcol 2 | row "CPU while the banner animates, Orca reading (window at 2x, Xvfb)" "" "% of a core" "%.2f"
rcol 3 | row "CPU while the closing screen waits, Orca reading" "about 0" "% of a core" "%.2f"
rcol 5 | row "Key to screen, 99th percentile of $keys keys, Orca reading" "<= 16.7 ms" "ms" "%.2f"
rcol 7 | awk '{ print $1 / 1024 }' | row "Peak memory, windowed program at 2x, Orca reading" "" "MiB" "%.1f"
paste <(rcol 7) <(wcol 2x 10) | awk '{ print ($1 - $2) / 1024 }' |
  row "Peak memory with Orca reading less without, same screen, run by run" "<= 2 MiB" "MiB" "%.2f"
wlcol 4 | row "CPU while the banner animates (window on Wayland: weston, pixman, in Xvfb, 2x)" "" "% of a core" "%.2f"
wlcol 11 | row "Compositor and X server meanwhile (weston + Xvfb)" "" "% of a core" "%.2f"
wlcol 1 | row "Floor on Wayland: bare wl_shm client, same noise, CPU" "" "% of a core" "%.2f"
wlcol 2 | row "Floor on Wayland: compositor and X server meanwhile" "" "% of a core" "%.2f"
awk '{ print ($4 + $11) / ($1 + $2) }' "$work/wayland" |
  row "Window on Wayland (program + weston + Xvfb) over the floor, same run" "<= 1.3" "x" "%.2f"
echo "$wayland_damage" | awk '{ print $1 }' | row "Commits of the picture over 2 s (Wayland, WAYLAND_DEBUG, first run)" "" "" "%.0f"
echo "$wayland_damage" | awk '{ print $2 }' | row "Of them, commits damaging the whole window" "<= 0" "" "%.0f"
wlcol 3 | row "Start to first presented frame (window on Wayland, through weston)" "< 100 ms" "ms" "%.1f"
wlcol 12 | row "Floor on Wayland in libdecor's frame: start to its banner on screen" "" "ms" "%.1f"
awk '{ print $3 / $12 }' "$work/wayland" |
  row "Window on Wayland's first frame over the libdecor floor's, same run" "<= 1.1" "x" "%.2f"
wlcol 7 | row "Key to screen, 99th percentile of $keys keys (window on Wayland, through weston)" "" "ms" "%.2f"
wlcol 9 | awk '{ print $1 / 1024 }' | row "Peak memory, windowed program on Wayland (whole session)" "<= 24 MiB" "MiB" "%.1f"
wlcol 13 | awk '{ print $1 / 1024 }' |
  row "Peak memory, floor on Wayland in libdecor's frame (two buffers at 2x)" "" "MiB" "%.1f"
awk '{ print $9 / $13 }' "$work/wayland" |
  row "Window on Wayland's peak memory over the libdecor floor's, same run" "<= 1.05" "x" "%.2f"
webcol 1 | row "CPU while the banner animates (web page, Chromium, no GPU)" "" "% of a core" "%.1f"
webcol 2 | row "CPU of a minimal page with the same animation (10 pixels, 30 Hz timer)" "" "% of a core" "%.1f"
awk '{ print $1 / $2 }' "$work/web" | row "Web page CPU over the minimal page's, same run" "<= 1.25" "x" "%.2f"
webcol 3 | awk '{ print $1 / 1000 }' | row "Transfer of one page load (gzip, headers included)" "<= 100 KB" "KB" "%.1f"
webcol 4 | row "Web page, navigation to the first frame with the banner (first visit)" "" "ms" "%.1f"
webcol 5 | row "Minimal page with the same canvas, navigation to its banner's first frame" "" "ms" "%.1f"
awk '{ print $4 / $5 }' "$work/web" | row "Web page's first banner over the minimal page's, same run" "<= 2" "x" "%.2f"
if [ -s "$work/wine" ]; then
  # The program's own goals are what a first probe of the port cost.
  for screen in "1024x768x24 1x 2.4" "1600x1200x24 2x 6.7"; do
    read -r size scale probe <<< "$screen"
    wine_col "$size" 4 |
      row "CPU while the banner animates, velk_app.exe at $scale (wine, Xvfb)" "< $probe % (first probe)" "% of a core" "%.2f"
    wine_col "$size" 5 |
      row "CPU at $scale of every process of the wine prefix and the X server, program included" "" "% of a core" "%.2f"
    wine_col "$size" 3 |
      row "Floor under wine at $scale: bare Win32 window, same noise, with the wine prefix and the X server" "" "% of a core" "%.2f"
    awk -v s="$size" '$1 == s { print $5 / $3 }' "$work/wine" |
      row "velk_app.exe with wine and the X server over the floor with them, $scale, same run" "<= 1.15" "x" "%.2f"
  done
fi
bash bench/lighthouse.sh build-bench-web/site "$runs"
