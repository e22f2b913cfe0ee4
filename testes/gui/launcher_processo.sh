#!/usr/bin/env bash
# Runs the real launcher executable in a private X server with a window
# manager and checks it from the outside, as a player's desktop sees it:
# a 1000x640 window without decorations, centred, titled "Quorvintel";
# the page's title bar drags it, its hide button hides it, its close button
# and the window manager's close end the process with code 0; and, when the
# browser's helper process is missing, only the warning box, then exit 0.
# The page's buttons are found where the page draws them: at the right end
# of its title bar, hide then close.
# Usage: launcher_processo.sh <path of QuorvintelLauncher>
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

# Settings and browser profile go to the temporary folder only.
export XDG_CONFIG_HOME=$temp/config
# A session folder of its own: launchers of other tests are other sessions.
export XDG_RUNTIME_DIR=$temp/run
mkdir -m 700 "$XDG_RUNTIME_DIR"

openbox >/dev/null 2>&1 &
pids+=($!)

# Waits up to 20 s for a visible window titled exactly "Quorvintel"; prints its id.
esperar_janela() {
  for _ in $(seq 1 100); do
    local w
    w=$(xdotool search --onlyvisible --name '^Quorvintel$' 2>/dev/null | head -1 || true)
    if [ -n "$w" ]; then echo "$w"; return 0; fi
    sleep 0.2
  done
  return 1
}

# Waits up to 20 s for process $1 to end; gives its exit code.
esperar_fim() {
  for _ in $(seq 1 100); do
    if ! kill -0 "$1" 2>/dev/null; then
      wait "$1" && return 0 || return $?
    fi
    sleep 0.2
  done
  falhar "the launcher did not end"
}

echo "== normal start"
"$launcher" >"$temp/saida1.txt" 2>&1 &
pid=$!
pids+=($pid)
w=$(esperar_janela) || falhar "no window appeared"
eval "$(xdotool getwindowgeometry --shell "$w")"
[ "$WIDTH" = 1000 ] && [ "$HEIGHT" = 640 ] || falhar "size ${WIDTH}x${HEIGHT}"
[ "$X" = 460 ] && [ "$Y" = 220 ] || falhar "position $X,$Y on a 1920x1080 screen"
# The window manager may take the window over a moment after it shows.
for _ in $(seq 1 50); do
  extents=$(xprop -id "$w" _NET_FRAME_EXTENTS 2>/dev/null || true)
  [[ "$extents" == *"="* ]] && break
  sleep 0.2
done
[[ "$extents" == *"= 0, 0, 0, 0" ]] || falhar "window manager frame: $extents"
[ -d "$XDG_CONFIG_HOME/Quorvintel/WebView2" ] || falhar "no profile folder in the data folder"
xdotool windowactivate --sync "$w" key --clearmodifiers alt+F4
rc=0; esperar_fim "$pid" || rc=$?
[ "$rc" = 0 ] || falhar "exit code $rc after closing"

posicao() { eval "$(xdotool getwindowgeometry --shell "$1")"; echo "$X,$Y"; }

echo "== the page's title bar and buttons"
"$launcher" >"$temp/saida3.txt" 2>&1 &
pid=$!
pids+=($pid)
w=$(esperar_janela) || falhar "no window appeared"
# The page may still be loading: drag until the window follows.
movida=""
for _ in $(seq 1 20); do
  xdotool mousemove 960 240 mousedown 1 sleep 0.3 mousemove 1010 290 sleep 0.2 mousemove 1060 340 sleep 0.3 mouseup 1
  sleep 0.3
  if [ "$(posicao "$w")" = "560,320" ]; then movida=1; break; fi
  xdotool windowmove "$w" 460 220
  sleep 0.5
done
[ -n "$movida" ] || falhar "dragging the title bar did not move the window (at $(posicao "$w"))"
xdotool mousemove $((560 + 965)) $((320 + 22)) click 1
rc=0; esperar_fim "$pid" || rc=$?
[ "$rc" = 0 ] || falhar "exit code $rc after the page's close button"

"$launcher" >"$temp/saida4.txt" 2>&1 &
pid=$!
pids+=($pid)
w=$(esperar_janela) || falhar "no window appeared"
escondida=""
for _ in $(seq 1 40); do
  xdotool mousemove $((460 + 918)) $((220 + 22)) click 1
  sleep 0.5
  if ! xdotool search --onlyvisible --name '^Quorvintel$' >/dev/null 2>&1; then escondida=1; break; fi
done
[ -n "$escondida" ] || falhar "the page's hide button did not hide the window"
kill -0 "$pid" 2>/dev/null || falhar "hiding ended the launcher"
# Only one launcher runs at a time: the next start would call this one instead.
kill "$pid"; wait "$pid" 2>/dev/null || true

echo "== without the browser's helper process"
QTWEBENGINE_PROCESS_PATH=/nao/existe/QtWebEngineProcess "$launcher" >"$temp/saida2.txt" 2>&1 &
pid=$!
pids+=($pid)
w=$(esperar_janela) || falhar "no warning box appeared"
eval "$(xdotool getwindowgeometry --shell "$w")"
[ "$WIDTH" != 1000 ] || falhar "the main window opened instead of the warning box"
xdotool windowactivate --sync "$w" key Return
rc=0; esperar_fim "$pid" || rc=$?
[ "$rc" = 0 ] || falhar "exit code $rc after the warning box"

echo "ok"
