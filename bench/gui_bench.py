#!/usr/bin/env python3
"""The launcher's window against a bare Qt WebEngine program (bench_pagina_nua),
both real processes on the current X server (run under scripts/com-sessao-grafica):

- start to first paint: from starting the process to the page's first paint,
  read from the page's own performance timeline through the DevTools port;
- idle CPU: every process of the program (web engine helpers included) over
  a stretch of seconds once the page has settled, the launcher shown, shown
  with the system asking for reduced motion, and hidden ("--bandeja");
- a flood of patch progress events: N calls of progressoPatch sent the way
  the host sends queued page calls (joined into one script per batch), until
  the footer shows the last one on a painted frame, against the same flood
  into a function that does nothing.

Each prints one JSON line (see bench/pares.hpp) for bench/rodar.

    scripts/com-sessao-grafica bench/gui_bench.py --build build [--pares 5] [--segundos 60] [--eventos 100000]
"""
import argparse
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(RAIZ, "testes", "e2e"))
import ambiente  # noqa: E402
import cdp  # noqa: E402


def porta_livre():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Programa:
    """One run of the launcher or of the bare program, with its DevTools port."""

    def __init__(self, exe, argumentos, launcher):
        self.porta = porta_livre()
        self.temp = tempfile.mkdtemp(prefix="quorvintel-bench-gui-")
        env = dict(os.environ, HOME=self.temp, XDG_CONFIG_HOME=os.path.join(self.temp, "config"),
                   XDG_CACHE_HOME=os.path.join(self.temp, "cache"), XDG_DATA_HOME=os.path.join(self.temp, "dados"),
                   XDG_RUNTIME_DIR=os.path.join(self.temp, "run"))
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        if launcher:
            # A game folder with a client in it, as a player's would be.
            jogo = os.path.join(self.temp, "Ostravel")
            os.makedirs(os.path.join(jogo, "system"))
            with open(os.path.join(jogo, "system", "qz.exe"), "w") as f:
                f.write("cliente")
            os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "Quorvintel"))
            with open(os.path.join(env["XDG_CONFIG_HOME"], "Quorvintel", "launcher.json"), "w") as f:
                json.dump({"pasta": jogo}, f)
        depuracao = f"--remote-debugging-port={self.porta}"
        if launcher:
            env["QUORVINTEL_SWITCHES_EXTRAS"] = depuracao
        else:
            env["QTWEBENGINE_CHROMIUM_FLAGS"] = depuracao + (" --no-sandbox" if os.geteuid() == 0 else "")
        self.launcher = launcher
        self.inicio = time.time()
        self.processo = subprocess.Popen([exe] + argumentos, env=env, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL, start_new_session=True)
        self._pagina = None

    def pagina(self, limite=60.0):
        if self._pagina:
            return self._pagina
        fim = time.monotonic() + limite
        while time.monotonic() < fim:
            if self.processo.poll() is not None:
                raise RuntimeError(f"o programa terminou com {self.processo.returncode}")
            try:
                for alvo in cdp.alvos(self.porta):
                    url = alvo.get("url", "")
                    if alvo.get("type") == "page" and "webSocketDebuggerUrl" in alvo and \
                            (not self.launcher or url.startswith("http://127.0.0.1:")):
                        self._pagina = cdp.Pagina(alvo["webSocketDebuggerUrl"])
                        return self._pagina
            except OSError:
                pass
            time.sleep(0.02)
        raise RuntimeError("a página não apareceu")

    def primeira_pintura(self, limite=60.0):
        """Seconds from the process start to the page's first paint."""
        script = ("(() => { const e = performance.getEntriesByName('first-paint')[0] || "
                  "performance.getEntriesByName('first-contentful-paint')[0]; "
                  "return e ? performance.timeOrigin + e.startTime : null; })()")
        fim = time.monotonic() + limite
        while time.monotonic() < fim:
            try:
                t = self.pagina().avaliar(script)
            except cdp.ErroCdp:
                t = None
            if t:
                return t / 1000.0 - self.inicio
            time.sleep(0.02)
        raise RuntimeError("nenhuma pintura registrada")

    def processos(self):
        """The program's process and every descendant (the web engine's helpers)."""
        filhos = {}
        for nome in os.listdir("/proc"):
            if nome.isdigit():
                try:
                    with open(f"/proc/{nome}/stat") as f:
                        campos = f.read().rsplit(")", 1)[1].split()
                    filhos.setdefault(int(campos[1]), []).append(int(nome))
                except OSError:
                    pass
        todos, fila = [], [self.processo.pid]
        while fila:
            p = fila.pop()
            todos.append(p)
            fila += filhos.get(p, [])
        return todos

    def tiques(self):
        total = 0
        for p in self.processos():
            try:
                with open(f"/proc/{p}/stat") as f:
                    campos = f.read().rsplit(")", 1)[1].split()
                total += int(campos[11]) + int(campos[12])  # utime + stime
            except OSError:
                pass
        return total

    def cpu(self, segundos):
        """Share of one core used by the whole program over `segundos`, in %."""
        antes, t0 = self.tiques(), time.monotonic()
        time.sleep(segundos)
        depois, t1 = self.tiques(), time.monotonic()
        return 100.0 * (depois - antes) / os.sysconf("SC_CLK_TCK") / (t1 - t0)

    def encerrar(self):
        if self._pagina:
            self._pagina.fechar()
        if self.processo.poll() is None:
            os.killpg(self.processo.pid, signal.SIGTERM)
            try:
                self.processo.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.processo.pid, signal.SIGKILL)
                self.processo.wait()
        shutil.rmtree(self.temp, ignore_errors=True)


def relatar(medida, ancora, nosso, ancora_valor, razao, leitura, meta, extra=""):
    print(f"{medida}: nosso {nosso}, âncora ({ancora}) {ancora_valor}, razão {razao:.2f}x ({leitura}; meta {meta})"
          + (f"; {extra}" if extra else ""), file=sys.stderr)
    print(json.dumps({"medida": medida, "nosso": nosso, "ancora": ancora, "ancora_valor": ancora_valor,
                      "razao": razao, "leitura": leitura, "meta": meta, "extra": extra}, ensure_ascii=False),
          flush=True)


def com(exe, argumentos, launcher, f):
    p = Programa(exe, argumentos, launcher)
    try:
        return f(p)
    finally:
        p.encerrar()


def esperar_calma(p):
    """The page loaded and its own start-up calls (status, settings, the
    patch run against whatever service answers) given time to end."""
    p.pagina().avaliar("new Promise((ok) => document.readyState === 'complete' ? ok() : "
                       "addEventListener('load', () => ok()))")
    time.sleep(8)


def primeira_pintura(a, nua, launcher):
    ancoras, nossos = [], []
    for i in range(a.pares):
        ancoras.append(com(nua, [], False, lambda p: p.primeira_pintura()))
        nossos.append(com(launcher, [], True, lambda p: p.primeira_pintura()))
        print(f"  par {i + 1}: âncora {ancoras[-1]:.3f} s, nosso {nossos[-1]:.3f} s", file=sys.stderr)
    an, no = statistics.median(ancoras), statistics.median(nossos)
    relatar("Do início à primeira pintura da página", "programa Qt WebEngine nu", f"{no:.3f} s", f"{an:.3f} s",
            no / an, "tempo / tempo da âncora", "≤ 1.15x")


class HospedeiroBandeja:
    """The end-to-end suite's tray host on the session bus: without one the
    launcher started with "--bandeja" shows its window, having no tray to
    hide in."""

    def __enter__(self):
        self.processo = subprocess.Popen([ambiente.PYTHON_SISTEMA, "-m", "dbusmock", "--template",
                                          ambiente.MODELO_BANDEJA],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ambiente.esperar(lambda: ambiente.no_barramento(None, "org.kde.StatusNotifierWatcher"), 15,
                         "o hospedeiro da bandeja no barramento")
        return self

    def __exit__(self, *erro):
        self.processo.terminate()
        self.processo.wait()


def cpu_parado(a, nua, launcher):
    def medir(p):
        esperar_calma(p)
        return p.cpu(a.segundos)

    def medir_sem_movimento(p):
        # A player whose system asks for reduced motion: the page holds its
        # figures still, so what is left is the launcher itself at rest.
        p.pagina().chamar("Emulation.setEmulatedMedia",
                          features=[{"name": "prefers-reduced-motion", "value": "reduce"}])
        return medir(p)

    ancora = com(nua, [], False, medir)
    mostrado = com(launcher, [], True, medir)
    sem_movimento = com(launcher, [], True, medir_sem_movimento)
    with HospedeiroBandeja():
        escondido = com(launcher, ["--bandeja"], True, medir)
    # An anchor that used no clock tick at all counts as one tick: the
    # ratio is then a lower bound.
    base = max(ancora, 100.0 / os.sysconf("SC_CLK_TCK") / a.segundos)
    relatar(f"CPU parado por {a.segundos:.0f} s, janela mostrada", "programa Qt WebEngine nu",
            f"{mostrado:.2f} % de um núcleo", f"{ancora:.2f} %", mostrado / base, "CPU / CPU da âncora", "≤ 2 %")
    relatar(f"CPU parado por {a.segundos:.0f} s, janela mostrada, movimento reduzido", "programa Qt WebEngine nu",
            f"{sem_movimento:.2f} % de um núcleo", f"{ancora:.2f} %", sem_movimento / base, "CPU / CPU da âncora",
            "≤ 2 %")
    relatar(f"CPU parado por {a.segundos:.0f} s, janela escondida", "programa Qt WebEngine nu",
            f"{escondido:.2f} % de um núcleo", f"{ancora:.2f} %", escondido / base, "CPU / CPU da âncora", "≤ 0.3 %")


LOTE = 2000  # calls per task, as the host joins the calls queued in one dispatch pass


def enxurrada(p, n, funcao, esperado):
    """Seconds, timed inside the page, from the first call to the frame that
    shows the last one: the calls run in tasks of LOTE, like dispatch passes,
    so the page may paint between them."""
    condicao = "true" if esperado is None else \
        f"document.getElementById('pronto-txt').textContent === {json.dumps(esperado)}"
    script = """new Promise((fim) => {
      const n = %d, lote = %d, f = window[%s], t0 = performance.now();
      let i = 0;
      const esperar = () => (%s ? requestAnimationFrame(() => fim((performance.now() - t0) / 1000))
                                : setTimeout(esperar, 1));
      const passo = () => {
        for (const ate = Math.min(n, i + lote); i < ate; i++) {
          try {
            f({fase: "verificando", pct: Math.floor((i + 1) * 100 / n), arquivo: "", atual: i + 1, total: n,
               versao: "", erro: ""});
          } catch (e) {}
        }
        if (i < n) setTimeout(passo, 0); else esperar();
      };
      passo();
    })""" % (n, LOTE, json.dumps(funcao), condicao)
    return p.pagina().avaliar(script)


def eventos(a, launcher):
    def medir(p):
        esperar_calma(p)
        p.pagina().avaliar("window.nada = () => {}; 0")
        time.sleep(1)
        base = enxurrada(p, a.eventos, "nada", None)
        nosso = enxurrada(p, a.eventos, "progressoPatch", "VERIFICANDO ARQUIVOS · 100%")
        return base, nosso

    base, nosso = com(launcher, [], True, medir)
    relatar(f"{a.eventos} eventos de progresso mostrados", "os mesmos lotes numa função vazia", f"{nosso:.3f} s",
            f"{base:.3f} s", nosso / max(base, 1e-6), "tempo / tempo da âncora", "≤ 0.5 s")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default=os.path.join(RAIZ, "build"))
    p.add_argument("--pares", type=int, default=5)
    p.add_argument("--segundos", type=float, default=60)
    p.add_argument("--eventos", type=int, default=100000)
    a = p.parse_args()
    # The test build: the shipped one takes no browser switches from outside,
    # and the DevTools port is how the page is read.
    launcher = os.path.join(a.build, "QuorvintelLauncherTeste")
    nua = os.path.join(a.build, "bench_pagina_nua")
    for exe in (launcher, nua):
        if not os.path.exists(exe):
            sys.exit(f"{exe} não existe: compile-o primeiro")
    if not os.environ.get("DISPLAY"):
        sys.exit("sem DISPLAY: rode sob scripts/com-sessao-grafica")
    primeira_pintura(a, nua, launcher)
    cpu_parado(a, nua, launcher)
    eventos(a, launcher)


if __name__ == "__main__":
    main()
