"""What an end-to-end scenario runs in: a private X server with a window
manager, a private session bus with an unlocked keyring and a notification
daemon, the reference service with its demo data on 127.0.0.1:8080 (the
address the launcher is built against), and the launcher itself with its own
settings and runtime folders. Everything is started here, watched by process
id and stopped here."""

import json
import os
import shutil
import signal
import socket
import sqlite3
import subprocess
import tempfile
import time

from cdp import conectar_pagina

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ENDERECO_SERVICO = ("127.0.0.1", 8080)
# python3-dbusmock is a Debian package: it lives with the system's interpreter.
PYTHON_SISTEMA = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3"


class Falha(Exception):
    pass


# The tray host the scenarios (and the idle benchmark) start: a
# StatusNotifierWatcher served by python3-dbusmock.
MODELO_BANDEJA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bandeja_sni.py")


def no_barramento(env, nome):
    """Whether `nome` has an owner on the session bus of `env` (None: ours)."""
    r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                        "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", f"string:{nome}"],
                       env=env, capture_output=True, text=True, timeout=5)
    return "boolean true" in r.stdout


def esperar(condicao, limite, descricao, intervalo=0.2):
    """Polls `condicao` until it gives a true value, for at most `limite` seconds."""
    fim = time.monotonic() + limite
    ultimo = None
    while True:
        try:
            ultimo = condicao()
            if ultimo:
                return ultimo
        except Exception as e:  # a check that cannot run yet counts as "not yet"
            ultimo = e
        if time.monotonic() >= fim:
            raise Falha(f"after {limite} s still waiting for: {descricao} (last seen: {ultimo!r})")
        time.sleep(intervalo)


def porta_livre():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def porta_aberta(endereco):
    try:
        with socket.create_connection(endereco, timeout=0.5):
            return True
    except OSError:
        return False


class Processos:
    """Processes started by a scenario, each in its own process group so that
    its helpers (the browser's) go with it."""

    def __init__(self):
        self._lista = []

    def iniciar(self, argumentos, **opcoes):
        p = subprocess.Popen(argumentos, start_new_session=True, **opcoes)
        self._lista.append(p)
        return p

    @staticmethod
    def parar(p, limite=5.0):
        if p.poll() is None:
            try:
                os.killpg(p.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                p.wait(limite)
            except subprocess.TimeoutExpired:
                pass
        try:
            os.killpg(p.pid, signal.SIGKILL)  # leftovers of the group, if any
        except ProcessLookupError:
            pass
        if p.poll() is None:
            p.wait(limite)

    def parar_todos(self):
        for p in reversed(self._lista):
            self.parar(p)
        self._lista.clear()


class Ambiente:
    def __init__(self, nome, launcher_exe, servico_exe, capturas):
        self.nome = nome
        self.launcher_exe = launcher_exe
        self.servico_exe = servico_exe
        self.capturas = capturas
        self.temp = tempfile.mkdtemp(prefix=f"qv-e2e-{nome}-")
        self.processos = Processos()
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY")}
        self.home = self._pasta("home")
        self.env.update(HOME=self.home, XDG_DATA_HOME=self._pasta("home/.local/share"),
                        XDG_CACHE_HOME=self._pasta("home/.cache"), LC_ALL="C.UTF-8")
        self.servico = None
        self.log_notificacoes = os.path.join(self.temp, "notificacoes.log")
        self._launchers = []

    def _pasta(self, relativo):
        p = os.path.join(self.temp, relativo)
        os.makedirs(p, exist_ok=True)
        return p

    # --- the desktop: X server, window manager, session bus, keyring, notifications

    def iniciar_desktop(self, bandeja=True):
        leitura, escrita = os.pipe()
        self.processos.iniciar(["Xvfb", "-displayfd", str(escrita), "-screen", "0", "1280x800x24",
                                "-nolisten", "tcp"], pass_fds=(escrita,),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(escrita)
        with os.fdopen(leitura) as f:
            numero = f.readline().strip()
        if not numero:
            raise Falha("Xvfb did not start")
        self.env["DISPLAY"] = ":" + numero

        barramento = self.processos.iniciar(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                            stdout=subprocess.PIPE, env=self.env, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = barramento.stdout.readline().strip()

        self.processos.iniciar(["openbox"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # A throw-away keyring in the temporary home, unlocked with a throw-away password.
        chaveiro = self.processos.iniciar(
            ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
            env=self.env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        chaveiro.stdin.write(b"teste")
        chaveiro.stdin.close()
        # The freedesktop notification daemon, logging every balloon it gets.
        self.processos.iniciar([PYTHON_SISTEMA, "-m", "dbusmock", "--template", "notification_daemon",
                                "-l", self.log_notificacoes], env=self.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.log_bandeja = os.path.join(self.temp, "bandeja.log")
        if bandeja:
            self.iniciar_bandeja()
        esperar(lambda: no_barramento(self.env, "org.freedesktop.Notifications"), 15,
                "the notification daemon on the session bus")
        esperar(lambda: no_barramento(self.env, "org.freedesktop.secrets"), 15,
                "the keyring on the session bus")

    def iniciar_bandeja(self):
        """A tray host: the launcher's tray icon registers there."""
        self.processos.iniciar([PYTHON_SISTEMA, "-m", "dbusmock", "--template", MODELO_BANDEJA,
                                "-l", self.log_bandeja], env=self.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        esperar(lambda: no_barramento(self.env, "org.kde.StatusNotifierWatcher"), 15,
                "the tray host on the session bus")

    def notificacoes(self):
        try:
            with open(self.log_notificacoes, encoding="utf-8", errors="replace") as f:
                return [l for l in f if " Notify " in l]
        except FileNotFoundError:
            return []

    def itens_bandeja(self):
        """Tray icons registered with the tray host (bus name or object path)."""
        try:
            with open(self.log_bandeja, encoding="utf-8", errors="replace") as f:
                return [l.split("RegisterStatusNotifierItem", 1)[1].strip().strip('"')
                        for l in f if "RegisterStatusNotifierItem" in l]
        except FileNotFoundError:
            return []

    def capturar(self, estado, launcher=None):
        """A screenshot of the whole screen, kept under build/ as an artifact.
        With a launcher, once its page has painted what its script last did."""
        if launcher is not None and not launcher.terminou():
            launcher.pintado()
        os.makedirs(self.capturas, exist_ok=True)
        destino = os.path.join(self.capturas, f"e2e-{self.nome}-{estado}.png")
        subprocess.run(["import", "-window", "root", destino], env=self.env, check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return destino

    # --- the reference service

    def iniciar_servico(self):
        if porta_aberta(ENDERECO_SERVICO):
            raise Falha("something already listens on 127.0.0.1:8080 (a demo left running?); "
                        "the launcher under test is built against that address")
        self.servico = Servico(self, os.path.join(self.temp, "demo"))
        self.servico.iniciar()
        return self.servico

    # --- the launcher

    def launcher(self, *argumentos, exe=None):
        l = Launcher(self, argumentos, exe=exe)
        self._launchers.append(l)
        return l

    def launcher_existente(self, exe, porta_cdp, limite=30):
        """A launcher this scenario did not start itself (one started by a
        self-update), found by its program file; its page on `porta_cdp`."""
        def achar():
            for pid in filter(str.isdigit, os.listdir("/proc")):
                try:
                    if os.readlink(f"/proc/{pid}/exe") == os.path.realpath(exe):
                        return int(pid)
                except OSError:
                    continue
        pid = esperar(achar, limite, f"a launcher running {exe}")
        l = Launcher(self, (), porta_cdp=porta_cdp, pid=pid)
        self._launchers.append(l)
        return l

    @property
    def pasta_dados(self):
        return os.path.join(self.temp, "config", "Quorvintel")

    def escrever_config(self, **campos):
        os.makedirs(self.pasta_dados, exist_ok=True)
        with open(os.path.join(self.pasta_dados, "launcher.json"), "w", encoding="utf-8") as f:
            json.dump(campos, f)

    def ler_json(self, nome):
        with open(os.path.join(self.pasta_dados, nome), encoding="utf-8") as f:
            return json.load(f)

    def fechar(self, passou):
        for l in self._launchers:
            l.fechar()
        self.processos.parar_todos()
        if passou:
            shutil.rmtree(self.temp, ignore_errors=True)
        else:
            print(f"kept for inspection: {self.temp}")


class Servico:
    def __init__(self, amb, dados):
        self.amb = amb
        self.dados = dados
        self.processo = None

    @property
    def pasta_jogo(self):
        """The game as published (the demo's source folder)."""
        return os.path.join(self.dados, "jogo")

    def iniciar(self):
        env = dict(self.amb.env, QUORVINTEL_DEMO_DADOS=self.dados,
                   QUORVINTEL_SERVICO_EXE=self.amb.servico_exe)
        self.log = open(os.path.join(self.amb.temp, "servico.log"), "w")
        self.processo = self.amb.processos.iniciar([os.path.join(REPO, "scripts", "servico-demo")], env=env,
                                                    stdout=self.log, stderr=subprocess.STDOUT)
        esperar(lambda: self.processo.poll() is None and porta_aberta(ENDERECO_SERVICO), 60,
                "the reference service listening on 127.0.0.1:8080")

    def parar(self):
        Processos.parar(self.processo)
        esperar(lambda: not porta_aberta(ENDERECO_SERVICO), 10, "the service's port closed")

    def admin(self, *argumentos, entrada=None):
        r = subprocess.run([self.amb.servico_exe, "--dados", os.path.join(self.dados, "servico"), *argumentos],
                           input=entrada, capture_output=True, text=True, timeout=30)
        if r.returncode != 0:
            raise Falha(f"service command {argumentos} failed: {r.stderr}")
        return r.stdout

    def consultar(self, sql, *parametros):
        banco = sqlite3.connect(f"file:{os.path.join(self.dados, 'servico', 'servico.db')}?mode=ro", uri=True,
                                timeout=5)
        try:
            return banco.execute(sql, parametros).fetchall()
        finally:
            banco.close()


class Launcher:
    """The real launcher process, seen from outside: its window through the X
    server and its page through the browser's DevTools port."""

    def __init__(self, amb, argumentos, exe=None, porta_cdp=None, pid=None):
        self.amb = amb
        self.porta_cdp = porta_cdp or porta_livre()
        self._pagina = None
        self.processo = None
        self.pid = pid
        if pid is not None:
            return
        env = dict(amb.env,
                   XDG_CONFIG_HOME=os.path.join(amb.temp, "config"),
                   XDG_RUNTIME_DIR=amb._pasta("run"),
                   QUORVINTEL_SWITCHES_EXTRAS=f"--remote-debugging-port={self.porta_cdp} "
                                              "--use-fake-device-for-media-stream")
        os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
        self.saida = open(os.path.join(amb.temp, f"launcher-{self.porta_cdp}.log"), "w")
        self.processo = amb.processos.iniciar([exe or amb.launcher_exe, *argumentos],
                                              env=env, stdout=self.saida, stderr=subprocess.STDOUT)
        self.pid = self.processo.pid

    @property
    def pagina(self):
        if self._pagina is None:
            if self.terminou():
                raise Falha("the launcher ended" + (f" with code {self.processo.returncode}"
                                                    if self.processo else ""))
            self._pagina = conectar_pagina(self.porta_cdp, limite=45)
            # The page's script may still be starting: wait for its own functions.
            esperar(lambda: self._pagina.avaliar("typeof atualizarPronto === 'function' && "
                                                 "document.readyState === 'complete'"), 20,
                    "the page's script loaded")
        return self._pagina

    def avaliar(self, script):
        return self.pagina.avaliar(script)

    def pintado(self):
        """Returns once the page has put its latest state on the screen: two
        animation frames, then a moment for the window to be redrawn."""
        try:
            self.avaliar("Promise.race([new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))),"
                         " new Promise(r => setTimeout(r, 1500))])")
        except Exception:
            pass  # the picture is taken all the same
        time.sleep(0.4)

    def texto(self, id_):
        return self.avaliar(f"(document.getElementById({json.dumps(id_)}) || {{}}).textContent")

    def esperar_texto(self, id_, esperado, limite=30):
        """Waits for element `id_` to show `esperado` (a text, or a test of the text)."""
        teste = esperado if callable(esperado) else (lambda t: t == esperado)
        visto = []

        def mostra():
            visto[:] = [self.texto(id_)]
            return teste(visto[0])
        try:
            esperar(mostra, limite, f"#{id_} showing {esperado!r}")
        except Falha as e:
            raise Falha(f"{e}; #{id_} shows {visto[0] if visto else None!r}") from None
        return visto[0]

    def clicar(self, seletor):
        self.avaliar(f"document.querySelector({json.dumps(seletor)}).click()")

    def terminou(self):
        if self.processo:
            return self.processo.poll() is not None
        return not os.path.exists(f"/proc/{self.pid}")

    def fechar(self):
        if self._pagina:
            self._pagina.fechar()
            self._pagina = None
        if self.processo:
            Processos.parar(self.processo)
        elif not self.terminou():
            os.kill(self.pid, signal.SIGTERM)
