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
  rm -rf "$work"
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
row() {  # figure goal unit scale < numbers
  local figure=$1 goal=$2 unit=$3 fmt=$4
  read -r med lo hi < <(stats)
  printf "| %s | %s | $fmt %s | $fmt – $fmt |\n" "$figure" "$goal" "$med" "$unit" "$lo" "$hi"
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

# The headless program's peak memory over a session with 100,000 passes.
{
  echo "pass 100000"
  echo "text Morvane"
  for _ in $(seq 11); do echo "key 0x1C0D"; done
} > "$work/script"
for _ in $(seq "$runs"); do
  (cd "$work" && /usr/bin/time -f %M -o "$work/rss" "$OLDPWD/build-bench/velk_app_headless" "$work/script" >/dev/null)
  cat "$work/rss"
done > "$work/headless_rss"

# The real window, one fresh Xvfb per run; in each, first the floor (a bare
# Xlib client showing the same noise, bench/floor.cpp), then the program.
: > "$work/window"
: > "$work/floor"
for _ in $(seq "$runs"); do
  rm -f "$work/displayfd" && mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 10 display < "$work/displayfd" || { echo "Xvfb did not start" >&2; exit 1; }
  DISPLAY=":$display" build-bench/bench/noise_floor "$seconds" "$xvfb_pid" >> "$work/floor"
  (cd "$work" && rm -f VELK.APP && DISPLAY=":$display" "$OLDPWD/build-bench/bench/window_probe" \
    "$OLDPWD/build-bench/velk_app" "$keys" "$seconds" "$xvfb_pid") >> "$work/window"
  kill "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
done
# The window on Wayland: weston nested in a fresh Xvfb per run (its x11
# backend, GL on llvmpipe), a 1400 x 1100 screen, so the window is at 2x;
# the program with DISPLAY unset, watched through weston's window.
: > "$work/wayland"
for _ in $(seq "$runs"); do
  rm -rf "$work/runtime" && mkdir -m 700 "$work/runtime"
  rm -f "$work/displayfd" && mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 10 display < "$work/displayfd" || { echo "Xvfb did not start" >&2; exit 1; }
  DISPLAY=":$display" XDG_RUNTIME_DIR="$work/runtime" weston --backend=x11-backend.so --socket=bench \
    --width=1400 --height=1100 --no-config >"$work/weston.log" 2>&1 &
  weston_pid=$!
  for _ in $(seq 100); do
    DISPLAY= XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=bench weston-info >/dev/null 2>&1 && break
    sleep 0.1
  done
  (cd "$work" && rm -f VELK.APP && DISPLAY=":$display" XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=bench \
    "$OLDPWD/build-bench/bench/window_probe" "$OLDPWD/build-bench/velk_app" "$keys" "$seconds" wayland) \
    >> "$work/wayland"
  kill "$weston_pid" "$xvfb_pid"
  wait "$weston_pid" "$xvfb_pid" 2>/dev/null || true
  weston_pid= xvfb_pid=
done
# The web page in Chromium without a GPU, and the minimal page beside it.
bash scripts/web-build.sh build-bench-web >"$work/web-build.log" 2>&1 || { cat "$work/web-build.log" >&2; exit 1; }
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error >&2)
VELK_SITE=$PWD/build-bench-web/site node bench/web_probe.mjs "$runs" "$seconds" > "$work/web"

col() { awk -v c="$1" '{ print $c }' "$work/window"; }
wlcol() { awk -v c="$1" '{ print $c }' "$work/wayland"; }
webcol() { awk -v c="$1" '{ print $c }' "$work/web"; }

# Starts a fresh Xvfb of the given size; sets display and xvfb_pid.
start_xvfb() {
  rm -f "$work/displayfd" && mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 10 display < "$work/displayfd" || { echo "Xvfb did not start" >&2; exit 1; }
}
stop_xvfb() {
  kill "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
}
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

# The Windows program under wine: its own CPU share while the banner animates,
# at 1x (1024 x 768 screen) and 2x (1600 x 1200), and the wine server's beside
# it (the message queue lives there). One wine prefix for all runs.
exe=build-bench/windows/velk_app.exe
: > "$work/wine"
if [ -x "$wine" ] && [ -f "$exe" ]; then
  env -u DISPLAY "$wine" wineboot -i >/dev/null 2>&1
  "$wineserver" -w
  for _ in $(seq "$runs"); do
    for screen in 1024x768x24 1600x1200x24; do
      start_xvfb "$screen"
      (cd "$work" && exec env DISPLAY=":$display" "$wine" "$OLDPWD/$exe" >/dev/null 2>&1) &
      pid=$!
      DISPLAY=":$display" timeout 30 xdotool search --sync --onlyvisible --name '^Velvet Eclipse Lancer Knights$' >/dev/null
      sleep 1
      # wine runs the program in the process it was started as.
      [ "$(cat /proc/"$pid"/comm)" = velk_app.exe ] || { echo "velk_app.exe is not process $pid" >&2; exit 1; }
      server=$(wine_server)
      a0=$(cpu_ns "$pid") s0=$(cpu_ns "$server") t0=$(date +%s%N)
      sleep "$seconds"
      a1=$(cpu_ns "$pid") s1=$(cpu_ns "$server") t1=$(date +%s%N)
      echo "$screen $(( (a1 - a0) * 10000 / (t1 - t0) )) $(( (s1 - s0) * 10000 / (t1 - t0) ))" >> "$work/wine"
      "$wineserver" -k
      "$wineserver" -w
      wait "$pid" 2>/dev/null || true
      stop_xvfb
    done
  done
fi

# A wine column (hundredths of a percent) for one screen, as percent.
wine_col() { awk -v s="$1" -v c="$2" '$1 == s { print $c / 100 }' "$work/wine"; }
if awk '$8 != 0 { bad = 1 } END { exit !bad }' "$work/window" "$work/wayland"; then
  echo "the window program did not exit with status 0 in every run" >&2
  exit 1
fi

echo "| figure | goal | median | min – max |"
echo "|---|---|---|---|"
echo "$kernel_rows"
col 2 | row "CPU while the banner animates (window, Xvfb)" "<= 1 %" "% of a core" "%.2f"
col 9 | row "X server's CPU meanwhile (window, Xvfb)" "" "% of a core" "%.2f"
awk '{ print $1 }' "$work/floor" | row "Floor: bare Xlib client, same noise, CPU (Xvfb)" "" "% of a core" "%.2f"
awk '{ print $2 }' "$work/floor" | row "Floor: X server's CPU meanwhile (Xvfb)" "" "% of a core" "%.2f"
paste -d' ' "$work/window" "$work/floor" | awk '{ print ($2 + $9) / ($10 + $11) }' |
  row "Window (program + X server) over the floor, same run" "<= 1.3" "x" "%.2f"
col 3 | row "CPU while the closing screen waits (window, Xvfb)" "about 0" "% of a core" "%.2f"
col 5 | row "Key to screen, 99th percentile of $keys keys (window, Xvfb)" "<= 16.7 ms" "ms" "%.2f"
col 4 | row "Key to screen, median (window, Xvfb)" "" "ms" "%.2f"
col 6 | row "Key to screen, slowest of $keys keys (window, Xvfb)" "" "ms" "%.2f"
col 1 | row "Start to first presented frame (window, Xvfb)" "< 100 ms" "ms" "%.1f"
wlcol 2 | row "CPU while the banner animates (window on Wayland: weston in Xvfb, software GL, 2x)" "< 10 %" "% of a core" "%.2f"
wlcol 1 | row "Start to first presented frame (window on Wayland, through weston)" "" "ms" "%.1f"
col 7 | awk '{ print $1 / 1024 }' | row "Peak memory, windowed program (whole session)" "<= 24 MB" "MiB" "%.1f"
awk '{ print $1 / 1024 }' "$work/headless_rss" | row "Peak memory, headless program (whole session)" "" "MiB" "%.1f"
webcol 1 | row "CPU while the banner animates (web page, Chromium, no GPU)" "" "% of a core" "%.1f"
webcol 2 | row "CPU of a minimal page with the same animation (10 pixels, 30 Hz timer)" "" "% of a core" "%.1f"
awk '{ print $1 / $2 }' "$work/web" | row "Web page CPU over the minimal page's, same run" "<= 1.25" "x" "%.2f"
webcol 3 | awk '{ print $1 / 1000 }' | row "Transfer of one page load (gzip, headers included)" "<= 100 KB" "KB" "%.1f"
if [ -s "$work/wine" ]; then
  wine_col 1024x768x24 2 | row "CPU while the banner animates, velk_app.exe at 1x (wine, Xvfb)" "< 2.4 % (first probe)" "% of a core" "%.2f"
  wine_col 1600x1200x24 2 | row "CPU while the banner animates, velk_app.exe at 2x (wine, Xvfb)" "< 6.7 % (first probe)" "% of a core" "%.2f"
  wine_col 1024x768x24 3 | row "The wine server meanwhile, at 1x (wine, Xvfb)" "" "% of a core" "%.2f"
  wine_col 1600x1200x24 3 | row "The wine server meanwhile, at 2x (wine, Xvfb)" "" "% of a core" "%.2f"
fi
bash bench/lighthouse.sh build-bench-web/site "$runs"
