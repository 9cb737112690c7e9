#!/usr/bin/env bash
# The accessibility layer's figures, each on a private session bus of its own
# (dbus-run-session) so that no desktop's screen reader takes part:
#   1. bench_access without any client on the bus (the bridge sends nothing);
#   2. bench_access with a client listening for every event
#      (access_listener.py), so that every change goes out as a message;
#   3. the real program on a virtual display (Xvfb), analysing FOLDER and
#      then left alone with the listening client connected (it has walked
#      the application's objects) and a screen reader running (orca,
#      speaking to speech-dispatcher's dummy module): the processor time the
#      program uses in 10 s.
#
#   access_bench.sh BUILD_DIR FOLDER [FRAMES]
set -euo pipefail
build=$(cd "$1" && pwd)
folder=$2
frames=${3:-2000}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d /tmp/tarnwick-acesso-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
# The program's profile, the buses' runtime folder: all in the scratch folder.
export APPDATA=$scratch/appdata HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data \
  XDG_RUNTIME_DIR=$scratch/runtime
unset NO_AT_BRIDGE AT_SPI_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
mkdir -p "$APPDATA" "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"

# What the buses' services write goes to /dev/null: the figures go to files.
dbus-run-session -- "$build/bench/bench_access" "$frames" >"$scratch/alone.out" 2>/dev/null
echo "sem cliente: $(grep bridge= "$scratch/alone.out")"

dbus-run-session -- bash -c '
  /usr/bin/python3 "$1/access_listener.py" >"$3/listener.out" 2>/dev/null &
  listener=$!
  until grep -q pronto "$3/listener.out" 2>/dev/null; do sleep 0.1; done
  "$2/bench/bench_access" "$4" >"$3/client.out" 2>/dev/null
  kill $listener; wait $listener || true
' _ "$here" "$build" "$scratch" "$frames" >/dev/null 2>&1
echo "com cliente: $(grep bridge= "$scratch/client.out") $(grep events= "$scratch/listener.out")"

# The real program, idle, with a client connected and a screen reader. The
# reader's speech goes to speech-dispatcher's dummy module (no sound
# device); orca runs through the interpreter, with a pgrep that finds no
# other orca, so it neither refuses to start nor stops anyone else's.
mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher" "$scratch/bin" "$scratch/orca"
printf 'AddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\nAudioOutputMethod "libao"\n' \
  >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf"
echo default_driver=null >"$HOME/.libao"
printf '#!/bin/sh\nexit 1\n' >"$scratch/bin/pgrep"
chmod +x "$scratch/bin/pgrep"
exec 3< <(Xvfb -displayfd 1 -noreset -r -nolisten tcp -screen 0 1280x1024x24 2>/dev/null)
read -r display <&3
export DISPLAY=:$display
dbus-run-session -- bash -c '
  /usr/bin/python3 "$1/access_listener.py" --percorrer >"$3/idle.out" 2>/dev/null &
  listener=$!
  PATH="$3/bin:$PATH" /usr/bin/python3 /usr/bin/orca -u "$3/orca" >/dev/null 2>&1 &
  reader=$!
  "$2/src/tarnwick" "$4" &
  program=$!
  until grep -q walked= "$3/idle.out" 2>/dev/null; do sleep 0.2; done
  sleep 5  # the analysis ends, the window settles
  ticks() { awk "{print \$14 + \$15}" /proc/$program/stat; }
  alive=$(kill -0 $reader 2>/dev/null && echo sim || echo nao)
  before=$(ticks); sleep 10; after=$(ticks)
  echo "idle_cpu_ticks_10s=$((after - before)) ticks_per_s=$(getconf CLK_TCK) orca_running=$alive $(grep walked= "$3/idle.out")" >"$3/idle.txt"
  kill $program $listener $reader; wait || true
  speechd=$(cat "$XDG_RUNTIME_DIR/speech-dispatcher/pid/speech-dispatcher.pid" 2>/dev/null) && kill $speechd
' _ "$here" "$build" "$scratch" "$folder" >/dev/null 2>&1
pkill -P $$ Xvfb 2>/dev/null || true
echo "ocioso com cliente: $(cat "$scratch/idle.txt")"
