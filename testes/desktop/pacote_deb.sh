#!/usr/bin/env bash
# The Debian package as a player gets it: built by CPack from this build,
# checked by lintian, the menu entry and AppStream validators, unpacked into
# a throw-away root and started from there on the test's X server.
#   pacote_deb.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
pid=
terminar() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap terminar EXIT
falha() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$tmp/saida" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; falha "cpack"; }
deb=$(ls "$tmp"/saida/quorvintel-launcher_*.deb)
echo "package: $(basename "$deb")"

lintian --fail-on error "$deb" || falha "lintian reports errors"

depende=$(dpkg-deb -f "$deb" Depends)
for p in libqt6webenginecore6-bin qt6-qpa-plugins libqt6webenginewidgets6 libqt6core6 libcurl4 libsecret-1-0; do
  grep -q "\b$p\b" <<<"$depende" || falha "Depends lacks $p: $depende"
done

raiz=$tmp/raiz
dpkg -x "$deb" "$raiz"
exe=$raiz/usr/games/quorvintel-launcher
[ -x "$exe" ] || falha "no program at /usr/games/quorvintel-launcher"
desktop-file-validate "$raiz/usr/share/applications/quorvintel-launcher.desktop" || falha "menu entry"
appstreamcli validate --no-net "$raiz/usr/share/metainfo/quorvintel-launcher.metainfo.xml" >"$tmp/as.log" 2>&1 || true
if grep -q '^E:' "$tmp/as.log"; then cat "$tmp/as.log"; falha "AppStream metadata has errors"; fi
for t in 32 64 128 256; do
  icone=$raiz/usr/share/icons/hicolor/${t}x${t}/apps/quorvintel-launcher.png
  [ "$(identify -format '%wx%h' "$icone")" = "${t}x${t}" ] || falha "icon $icone is not ${t}x${t}"
done
[ -s "$raiz/usr/share/doc/quorvintel-launcher/copyright" ] || falha "no copyright file"

[ -n "${DISPLAY:-}" ] || { echo "no X server: the program is not started"; exit 0; }
mkdir -p "$tmp/config" && mkdir -m 700 "$tmp/run"
XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/run "$exe" >"$tmp/launcher.log" 2>&1 &
pid=$!
janela=
for _ in $(seq 1 150); do
  kill -0 "$pid" 2>/dev/null || { cat "$tmp/launcher.log"; falha "the installed launcher ended"; }
  janela=$(xdotool search --onlyvisible --pid "$pid" --name '^Quorvintel$' 2>/dev/null | head -1) && [ -n "$janela" ] && break
  sleep 0.2
done
[ -n "$janela" ] || falha "the installed launcher showed no window"
xprop -id "$janela" WM_CLASS | grep -q '"quorvintel-launcher"' || falha "WM_CLASS does not match the menu entry's StartupWMClass"
[ -f "$tmp/config/Quorvintel/launcher.json" ] || [ -d "$tmp/config/Quorvintel" ] || falha "no data folder"
echo "ok: installed launcher running with window $janela"
