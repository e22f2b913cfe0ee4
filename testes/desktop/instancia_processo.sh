#!/usr/bin/env bash
# The single-instance rule between real launcher processes, in a private X
# server with a window manager: a second start brings the first launcher's
# window on screen (also when it started hidden) and ends at once without a
# window of its own; a start with "--atualizado" waits while an older process
# still holds the marker (here for 2 s) and then starts, holding it itself.
# Usage: instancia_processo.sh <path of QuorvintelLauncher>
set -euo pipefail
if [ -z "${QV_DENTRO_DO_X:-}" ]; then
  exec env QV_DENTRO_DO_X=1 xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$0" "$@"
fi

launcher=$1
temp=$(mktemp -d)
pids=()
limpar() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$temp"
}
trap limpar EXIT
falhar() { echo "FALHOU: $*" >&2; exit 1; }

export XDG_CONFIG_HOME=$temp/config
export XDG_RUNTIME_DIR=$temp/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
marcador=$XDG_RUNTIME_DIR/QuorvintelLauncher.lock
soquete=$XDG_RUNTIME_DIR/QuorvintelLauncher.sock

openbox >/dev/null 2>&1 &
pids+=($!)

visiveis() { xdotool search --onlyvisible --name '^Quorvintel$' 2>/dev/null | wc -l || true; }

# Waits up to 30 s for the first launcher to listen for calls.
esperar_soquete() {
  for _ in $(seq 1 150); do
    [ -S "$soquete" ] && return 0
    sleep 0.2
  done
  falhar "the launcher never listened for calls"
}

echo "== a second start brings the hidden first window forward"
"$launcher" --bandeja >"$temp/primeira.txt" 2>&1 &
primeira=$!
pids+=($primeira)
esperar_soquete
[ "$(visiveis)" = 0 ] || falhar "the launcher started with --bandeja is on screen"
# The first launcher may still be building its window; a call before that
# shows nothing, so a few calls may be needed.
apareceu=""
for _ in $(seq 1 15); do
  inicio=$(date +%s%N)
  timeout 20 "$launcher" >"$temp/segunda.txt" 2>&1 || falhar "the second launcher failed or hung (rc $?)"
  ms=$(( ($(date +%s%N) - inicio) / 1000000 ))
  [ "$ms" -lt 10000 ] || falhar "the second launcher took ${ms} ms to end"
  for _ in $(seq 1 10); do
    if [ "$(visiveis)" -ge 1 ]; then apareceu=1; break; fi
    sleep 0.2
  done
  [ -n "$apareceu" ] && break
done
[ -n "$apareceu" ] || falhar "the first window never came forward"
sleep 0.5
[ "$(visiveis)" = 1 ] || falhar "$(visiveis) windows on screen, expected only the first launcher's"
kill -0 "$primeira" || falhar "the first launcher ended"
kill "$primeira"; wait "$primeira" 2>/dev/null || true

echo "== --atualizado waits for the old process"
# A stand-in old launcher holds the marker for 2 s.
flock "$marcador" sleep 2 &
velho=$!
pids+=($velho)
for _ in $(seq 1 50); do
  if ! flock -n "$marcador" true; then break; fi
  sleep 0.1
done
rm -f "$soquete"
inicio=$(date +%s%N)
"$launcher" --atualizado --bandeja >"$temp/nova.txt" 2>&1 &
nova=$!
pids+=($nova)
esperar_soquete
ms=$(( ($(date +%s%N) - inicio) / 1000000 ))
[ "$ms" -ge 1500 ] || falhar "the relaunch took the marker after ${ms} ms, while the old process held it"
kill -0 "$nova" || falhar "the relaunched launcher ended"
! flock -n "$marcador" true || falhar "the relaunched launcher does not hold the marker"
echo "ok (${ms} ms)"
