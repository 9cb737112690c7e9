#!/usr/bin/env bash
# Closing the window ("Arquivo" > "Sair") while the analysis is being saved
# to a disk that writes slowly: how long until the window is off the screen,
# and until the process has ended; and whether the saved file is whole.
#
#   bench/close_with_slow_save.sh PROGRAM FOLDER [WRITE_DELAY_MS] [SAVING_S]
#
# PROGRAM is the tarnwick binary; the slow disk is build/release/bench/
# libslow_writes.so (each write of 4 KiB or more to the index file waits
# WRITE_DELAY_MS, default 20). The window runs on an Xvfb of its own,
# driven with xdotool at the places the window has at its default size on
# this machine's fonts; the save dialog is GTK's, answered in the folder the
# program starts in. The close comes SAVING_S (default 4) seconds into the
# save. Prints "window_gone_s=... process_end_s=... saved=whole|none|partial".
set -euo pipefail
program=$(realpath "$1")
folder=$(realpath "$2")
delay_ms=${3:-20}
saving_s=${4:-4}
here=$(cd "$(dirname "$0")" && pwd)
shim=$(realpath "$here/../build/release/bench/libslow_writes.so")
scratch=$(mktemp -d /tmp/tarnwick-fechar-XXXXXX)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$scratch"' EXIT

Xvfb -displayfd 3 -noreset -r -screen 0 1280x1024x24 3>"$scratch/display" >/dev/null 2>&1 &
server=$!
for _ in $(seq 1 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$scratch/display")"
mkdir -p "$scratch/perfil"
export APPDATA="$scratch/perfil" HOME="$scratch/perfil" XDG_CONFIG_HOME="$scratch/perfil" XDG_DATA_HOME="$scratch/perfil"

cd "$scratch"
LD_PRELOAD="$shim" TRWK_LENTO_MS="$delay_ms" "$program" "$folder" >"$scratch/saida.txt" 2>&1 &
pid=$!
xdotool search --sync --onlyvisible --name Tarnwick >/dev/null
# The scan has ended when the program stops using the processor.
cpu() { awk '{print $14+$15}' "/proc/$pid/stat"; }
last=$(cpu); still=0
while [ $still -lt 3 ]; do
  sleep 1; now=$(cpu)
  if [ "$now" = "$last" ]; then still=$((still + 1)); else still=0; fi
  last=$now
done

xdotool mousemove 40 12 click 1              # Arquivo
sleep 0.7
xdotool mousemove 165 153 click 1            # Salvar a análise em um arquivo de índice
sleep 3
xdotool mousemove 1040 797 click 1           # Salvar, in the file chooser
for _ in $(seq 1 100); do ls "$scratch"/.analise.trwk.tmp-* >/dev/null 2>&1 && break; sleep 0.1; done
sleep "$saving_s"
xdotool mousemove 40 12 click 1              # Arquivo
sleep 0.7
start=$(date +%s.%N)
xdotool mousemove 65 404 click 1             # Sair
gone=""
while kill -0 "$pid" 2>/dev/null; do
  if [ -z "$gone" ] && [ -z "$(xdotool search --onlyvisible --name Tarnwick 2>/dev/null)" ]; then gone=$(date +%s.%N); fi
  sleep 0.02
done
end=$(date +%s.%N)

saved=none
if [ -f "$scratch/analise.trwk" ]; then saved=whole; fi
if ls "$scratch"/.analise.trwk.tmp-* >/dev/null 2>&1; then saved=partial; fi
echo "window_gone_s=$(echo "${gone:-$end} - $start" | bc) process_end_s=$(echo "$end - $start" | bc) saved=$saved"
