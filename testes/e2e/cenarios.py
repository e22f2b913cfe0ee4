"""End-to-end scenarios: the real launcher against the real reference
service, checked from outside as a player would see it.

    cenarios.py --launcher EXE --servico EXE --capturas DIR NOME

Each scenario gets its own X server, session bus, keyring, notification
daemon, settings folder and copy of the demo service, and leaves
screenshots of its states under the captures folder."""

import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import time
import traceback
import urllib.request

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from ambiente import Ambiente, Falha, esperar, porta_livre  # noqa: E402
from observar import Aberturas  # noqa: E402

CENARIOS = {}



def versao_do_projeto():
    """The launcher's own version: from CTest, or else from the CMake project."""
    if "QUORVINTEL_VERSAO" in os.environ:
        return os.environ["QUORVINTEL_VERSAO"]
    import re
    raiz = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    with open(os.path.join(raiz, "CMakeLists.txt")) as f:
        return re.search(r"project\(Quorvintel [^)]*VERSION ([0-9.]+)", f.read()).group(1)


VERSAO = versao_do_projeto()


def cenario(f):
    CENARIOS[f.__name__] = f
    return f


def verificar(condicao, mensagem):
    if not condicao:
        raise Falha(mensagem)


def sha256(caminho):
    h = hashlib.sha256()
    with open(caminho, "rb") as f:
        for bloco in iter(lambda: f.read(1 << 20), b""):
            h.update(bloco)
    return h.hexdigest()


def manifest():
    with urllib.request.urlopen("http://127.0.0.1:8080/patch/manifest.json", timeout=10) as r:
        return json.loads(r.read().decode())


def campo(registro, nome):
    """A manifest member, whatever the letter case the service writes it in."""
    for k, v in registro.items():
        if k.lower() == nome.lower():
            return v
    raise KeyError(nome)


def arquivos_manifest():
    return {campo(a, "caminho"): (campo(a, "tamanho"), campo(a, "sha256")) for a in campo(manifest(), "arquivos")}


def pasta_so_com_cliente_velho(amb, nome):
    """A game folder holding nothing but an outdated game client."""
    pasta = os.path.join(amb.temp, nome)
    os.makedirs(os.path.join(pasta, "system"))
    cliente = os.path.join(pasta, "system", "qz.exe")
    with open(cliente, "w") as f:
        f.write("#!/bin/sh\necho cliente antigo\n")
    os.chmod(cliente, 0o755)
    return pasta


def pasta_atualizada(amb, nome):
    """A game folder that already holds the published game."""
    pasta = os.path.join(amb.temp, nome)
    shutil.copytree(amb.servico.pasta_jogo, pasta)
    return pasta


def conferir_jogo(pasta, arquivos):
    """Every published file is in the game folder with its published content."""
    for caminho, (tamanho, digest) in arquivos.items():
        completo = os.path.join(pasta, *caminho.split("/"))
        verificar(os.path.isfile(completo), f"{caminho} missing from the game folder")
        verificar(os.path.getsize(completo) == tamanho, f"{caminho} has the wrong size")
        verificar(sha256(completo) == digest, f"{caminho} has the wrong content")
    sobras = [os.path.join(r, n) for r, _, ns in os.walk(pasta) for n in ns if n.endswith(".baixando")]
    verificar(not sobras, f"download temporaries left behind: {sobras}")


def conferir_cache(amb, pasta, arquivos):
    """patch_cache.json has one entry per published file, agreeing with the disk."""
    bruto = open(os.path.join(amb.pasta_dados, "patch_cache.json"), encoding="utf-8").read()
    cache = json.loads(bruto)
    verificar(list(cache) == sorted(cache, key=lambda k: k.encode()), "cache entries not in key order")
    verificar(" " not in bruto.replace("Tema Principal", "") and "\n" not in bruto, "cache file not compact")
    verificar(set(cache) == set(arquivos), f"cache keys {sorted(cache)} != manifest {sorted(arquivos)}")
    for caminho, (tamanho, digest) in arquivos.items():
        item = cache[caminho]
        verificar(list(item) == ["t", "d", "s"], f"cache entry of {caminho}: members {list(item)}")
        st = os.stat(os.path.join(pasta, *caminho.split("/")))
        verificar(item == {"t": tamanho, "d": st.st_mtime_ns, "s": digest},
                  f"cache entry of {caminho} = {item}, disk: size {st.st_size}, mtime {st.st_mtime_ns}")
    return bruto


def conferir_terminal_limpo(launcher):
    """The launcher keeps no log: nothing of the embedded browser's own log
    (GPU fallbacks, STUN lookups) reaches the player's terminal. The
    DevTools line is the test's own doing (its debugging port), and the
    stand-in game client shares the terminal."""
    launcher.saida.flush()
    linhas = [l for l in open(launcher.saida.name, encoding="utf-8", errors="replace").read().splitlines()
              if l.strip() and not l.startswith(("DevTools listening on ", "Ostravel "))]
    verificar(not linhas, f"the launcher wrote to its terminal: {linhas[:5]}")


def esperar_rodape(launcher, texto, limite=60):
    return launcher.esperar_texto("pronto-txt", texto, limite)


def botao_jogar(launcher):
    return launcher.avaliar("({t: el('btn-jogar').textContent, ativo: !el('btn-jogar').disabled})")


# Page actions, done the way the player does them: through the page's own
# buttons and fields.

def clicar_botao(launcher, texto, depois=False):
    """Clicks the visible button showing `texto`; `depois` clicks once this
    call has returned (for a click that ends the page)."""
    clique = "setTimeout(() => b.click(), 50)" if depois else "b.click()"
    achou = launcher.avaliar(f"""(() => {{
        const b = [...document.querySelectorAll('button')].find(b => b.textContent.trim() === {json.dumps(texto)}
                     && b.offsetParent !== null);
        if (!b) return false;
        {clique};
        return true;
    }})()""")
    verificar(achou, f"no visible button {texto!r} on the page")


def preencher(launcher, id_, valor):
    launcher.avaliar(f"""(() => {{
        const c = el({json.dumps(id_)});
        c.focus(); c.value = {json.dumps(valor)};
        c.dispatchEvent(new Event('input', {{bubbles: true}}));
    }})()""")


def abrir_configuracoes(launcher):
    launcher.clicar('button.engrenagem')
    esperar(lambda: launcher.avaliar("!el('tela-config').hidden"), 10, "the settings screen")


def fases_patch(launcher):
    """From now on the page keeps every patch event's phase it gets."""
    launcher.avaliar("""(() => {
        window.__fases = [];
        if (window.__progressoOriginal) return;
        window.__progressoOriginal = progressoPatch;
        progressoPatch = function (p) { window.__fases.push(p.fase); return window.__progressoOriginal(p); };
    })()""")
    return lambda: launcher.avaliar("window.__fases")


def janela_visivel(amb):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quorvintel$"], env=amb.env,
                       capture_output=True, text=True, timeout=10)
    return bool(r.stdout.split())


@cenario
def patch(amb):
    """No game, then a folder chosen in the settings: full download; the next
    start verifies by metadata alone; a missing and a damaged file repaired."""
    amb.iniciar_desktop()
    amb.iniciar_servico()
    arquivos = arquivos_manifest()
    vazia = os.path.join(amb.temp, "jogo-vazio")
    os.makedirs(vazia)
    amb.escrever_config(pasta=vazia)

    launcher = amb.launcher()
    esperar_rodape(launcher, "ESCOLHA A PASTA DO JOGO")
    verificar(launcher.texto("pronto-sub") == "CLIQUE NA ENGRENAGEM", "hint under the footer")
    verificar(botao_jogar(launcher) == {"t": "SEM JOGO", "ativo": False}, f"play button {botao_jogar(launcher)}")
    verificar(launcher.texto("versao") == f"LAUNCHER v{VERSAO}", f"subtitle {launcher.texto('versao')!r}")
    amb.capturar("1-sem-pasta", launcher)
    verificar(not os.path.exists(os.path.join(amb.pasta_dados, "patch_cache.json")),
              "a hash cache was written without a game")

    print("== the game folder chosen in the settings screen: full download")
    pasta = pasta_so_com_cliente_velho(amb, "Ostravel")
    fases = fases_patch(launcher)
    abrir_configuracoes(launcher)
    preencher(launcher, "campo-pasta", "  " + pasta + " ")
    clicar_botao(launcher, "SALVAR")
    esperar_rodape(launcher, "JOGO ATUALIZADO")
    verificar(launcher.texto("pronto-sub") == "PATCH 1.0.3", f"footer right text {launcher.texto('pronto-sub')!r}")
    verificar(botao_jogar(launcher)["ativo"], "play button not ready")
    amb.capturar("2-atualizado", launcher)
    f = fases()
    # Progress events that pile up within one pass of the UI thread reach the
    # page as the newest one, so the count of each phase is not fixed.
    verificar(f and f[0] == "verificando" and "baixando" in f and f[-1] == "pronto"
              and "verificando" not in f[f.index("baixando"):], f"patch phases {f}")
    conferir_jogo(pasta, arquivos)
    verificar(amb.ler_json("launcher.json")["pasta"] == pasta, "the chosen folder was not saved")
    cache = conferir_cache(amb, pasta, arquivos)
    clicar_botao(launcher, "X", depois=True)  # the page's own close button
    esperar(launcher.terminou, 20, "the launcher ending after its close button")
    verificar(launcher.processo.returncode == 0, f"exit code {launcher.processo.returncode}")

    print("== second start: verified by metadata alone")
    aberturas = Aberturas(pasta)
    launcher = amb.launcher()
    esperar_rodape(launcher, "JOGO ATUALIZADO")
    lidos = aberturas.arquivos()
    aberturas.fechar()
    verificar(not lidos, f"the second start read game files: {lidos}")
    verificar(launcher.avaliar("patch.fase") == "pronto", "last patch event")
    esperar(lambda: open(os.path.join(amb.pasta_dados, "patch_cache.json")).read() == cache, 5,
            "the hash cache unchanged")

    print("== a missing file and a damaged one (same size and time)")
    som = os.path.join(pasta, "data", "sons", "Tema Principal.ogg")
    os.remove(som)
    mapa = os.path.join(pasta, "data", "mapas", "cidade.map")
    antes = os.stat(mapa)
    with open(mapa, "r+b") as f:
        f.write(b"estragado")
    os.utime(mapa, ns=(antes.st_atime_ns, antes.st_mtime_ns))
    fases = fases_patch(launcher)
    abrir_configuracoes(launcher)
    clicar_botao(launcher, "SALVAR")  # saving starts a normal pass
    esperar(lambda: fases()[-1:] == ["pronto"], 60, "the normal pass ending")
    verificar(os.path.isfile(som) and sha256(som) == arquivos["data/sons/Tema Principal.ogg"][1],
              "the missing file was not downloaded again")
    verificar(sha256(mapa) != arquivos["data/mapas/cidade.map"][1],
              "a normal pass read a file whose size and time match its cache entry")

    abrir_configuracoes(launcher)
    fases = fases_patch(launcher)
    clicar_botao(launcher, "VERIFICAR E REPARAR ARQUIVOS")
    verificar(launcher.avaliar("!el('tela-main').hidden"), "repair did not return to the main screen")
    esperar(lambda: fases()[-1:] == ["pronto"], 60, "the repair pass ending")
    esperar_rodape(launcher, "JOGO ATUALIZADO")
    verificar(fases().count("baixando") >= 1, f"repair phases {fases()}")
    conferir_jogo(pasta, arquivos)
    conferir_cache(amb, pasta, arquivos)
    amb.capturar("3-reparado", launcher)


def processos_do_cliente(pasta):
    """Processes running the game client of this game folder."""
    cliente = os.path.join(pasta, "system", "qz.exe")
    achados = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                partes = f.read().split(b"\0")
        except OSError:
            continue
        if any(p.decode(errors="replace") == cliente for p in partes):
            achados.append(int(pid))
    return achados


def clicar_de_verdade(amb, launcher, seletor):
    """A real mouse click on an element, through the X server."""
    r = launcher.avaliar(f"""(() => {{ const r = document.querySelector({json.dumps(seletor)}).getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2]; }})()""")
    janela = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quorvintel$"], env=amb.env,
                            capture_output=True, text=True, timeout=10).stdout.split()[0]
    geo = dict(l.split("=") for l in subprocess.run(
        ["xdotool", "getwindowgeometry", "--shell", janela], env=amb.env, capture_output=True, text=True,
        timeout=10).stdout.split())
    x, y = int(geo["X"]) + round(r[0]), int(geo["Y"]) + round(r[1])
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=amb.env, check=True, timeout=10)


@cenario
def jogar(amb):
    """Play: the window hides while the stand-in client runs and comes back;
    with hiding turned off the footer shows the game open."""
    amb.iniciar_desktop()
    amb.iniciar_servico()
    pasta = pasta_atualizada(amb, "Ostravel")
    amb.escrever_config(pasta=pasta)
    launcher = amb.launcher()
    esperar_rodape(launcher, "JOGO ATUALIZADO")
    esperar(lambda: janela_visivel(amb), 10, "the launcher window")
    esperar(lambda: botao_jogar(launcher)["ativo"], 10, "the play button ready")

    clicar_de_verdade(amb, launcher, "#btn-jogar")
    esperar(lambda: processos_do_cliente(pasta), 15, "the stand-in game client running")
    esperar(lambda: not janela_visivel(amb), 10, "the window hidden while the game runs")
    esperar_rodape(launcher, "JOGO ABERTO", 10)
    verificar(launcher.texto("pronto-sub") == "BOM JOGO!", "footer right text while playing")
    amb.capturar("1-jogando-escondido", launcher)
    esperar(lambda: not processos_do_cliente(pasta), 30, "the stand-in client ending")
    esperar(lambda: janela_visivel(amb), 10, "the window back after the game")
    esperar_rodape(launcher, "JOGO ATUALIZADO", 10)

    print("== hiding turned off in the settings")
    abrir_configuracoes(launcher)
    launcher.avaliar("el('op-esconder').checked = false")
    fases = fases_patch(launcher)
    clicar_botao(launcher, "SALVAR")  # saves, then checks the game again
    esperar(lambda: fases()[-1:] == ["pronto"], 60, "the pass after saving")
    verificar(amb.ler_json("launcher.json")["esconder_ao_jogar"] is False, "the setting was not saved")
    esperar_rodape(launcher, "JOGO ATUALIZADO")
    esperar(lambda: botao_jogar(launcher)["ativo"], 10, "the play button ready")
    clicar_botao(launcher, "▶ JOGAR")
    esperar(lambda: processos_do_cliente(pasta), 15, "the stand-in game client running")
    esperar_rodape(launcher, "JOGO ABERTO", 10)
    verificar(janela_visivel(amb), "the window hid although hiding is off")
    amb.capturar("2-jogo-aberto", launcher)
    esperar(lambda: not processos_do_cliente(pasta), 30, "the stand-in client ending")
    esperar_rodape(launcher, "JOGO ATUALIZADO", 10)


@cenario
def patch_jogar(amb):
    """The README demo's road: a folder with an outdated client, the patch
    brings the published native client, and "▶ JOGAR" starts it."""
    amb.iniciar_desktop()
    amb.iniciar_servico()
    arquivos = arquivos_manifest()
    pasta = pasta_so_com_cliente_velho(amb, "Ostravel")
    cliente = os.path.join(pasta, "system", "qz.exe")
    os.chmod(cliente, 0o644)  # not even the old client may be runnable: the patch must make the new one so
    amb.escrever_config(pasta=pasta, esconder_ao_jogar=False)
    launcher = amb.launcher()
    esperar_rodape(launcher, "JOGO ATUALIZADO", 90)
    conferir_jogo(pasta, arquivos)
    verificar(os.access(cliente, os.X_OK), f"the patched client is not executable: {oct(os.stat(cliente).st_mode)}")
    dados = os.path.join(pasta, "system", "cliente.ini")
    verificar(not os.access(dados, os.X_OK), "a data file was made executable")
    esperar(lambda: botao_jogar(launcher)["ativo"], 10, "the play button ready")
    clicar_botao(launcher, "▶ JOGAR")
    esperar(lambda: processos_do_cliente(pasta), 15, "the patched client running")
    esperar_rodape(launcher, "JOGO ABERTO", 10)
    amb.capturar("1-jogando", launcher)
    esperar(lambda: not processos_do_cliente(pasta), 30, "the patched client ending")
    esperar_rodape(launcher, "JOGO ATUALIZADO", 10)

    print("== a client that cannot run: the footer says why, in Portuguese, and what to do")
    os.chmod(cliente, 0o644)
    clicar_botao(launcher, "▶ JOGAR")
    texto = launcher.esperar_texto("pronto-txt", lambda t: t and "CHMOD +X" in t.upper(), 10)
    verificar("WINDOWS" not in texto.upper() and "PERMISSION DENIED" not in texto.upper(),
              f"play error on Linux: {texto!r}")
    amb.capturar("2-sem-permissao", launcher)
    conferir_terminal_limpo(launcher)


@cenario
def sem_rede(amb):
    """Service down: the lamps say so, the footer offers to play without patching."""
    amb.iniciar_desktop()
    pasta = os.path.join(amb.temp, "Ostravel")
    os.makedirs(os.path.join(pasta, "system"))
    cliente = os.path.join(pasta, "system", "qz.exe")
    with open(cliente, "w") as f:
        f.write("#!/bin/sh\nsleep 3\n")
    os.chmod(cliente, 0o755)
    amb.escrever_config(pasta=pasta, esconder_ao_jogar=False)
    launcher = amb.launcher()
    esperar_rodape(launcher, "SEM CONEXÃO COM O PATCH")
    verificar(launcher.texto("pronto-sub") == "DÁ PARA JOGAR SEM ATUALIZAR", "footer right text")
    verificar(botao_jogar(launcher)["ativo"], "play not offered without the service")
    launcher.esperar_texto("txt-on", "SEM REDE", 15)
    amb.capturar("1-sem-rede", launcher)
    clicar_botao(launcher, "▶ JOGAR")
    esperar(lambda: processos_do_cliente(pasta), 15, "the game client running without the service")
    esperar_rodape(launcher, "JOGO ABERTO", 10)


@cenario
def instancia(amb):
    """A second start brings the first window forward and ends."""
    amb.iniciar_desktop()
    amb.iniciar_servico()
    primeiro = amb.launcher()
    primeiro.pagina  # loaded
    esperar(lambda: janela_visivel(amb), 15, "the first window")
    esperar(amb.itens_bandeja, 15, "the tray icon registered with the tray host")
    clicar_botao(primeiro, "_")  # the page's hide button
    esperar(lambda: not janela_visivel(amb), 10, "the first window hidden")
    segundo = amb.launcher()
    esperar(segundo.terminou, 30, "the second launcher ending")
    verificar(segundo.processo.returncode == 0, f"second start exit code {segundo.processo.returncode}")
    esperar(lambda: janela_visivel(amb), 10, "the first window shown again")
    verificar(not primeiro.terminou(), "the first launcher ended")
    amb.capturar("1-trazida", primeiro)


def geometria(amb):
    janela = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quorvintel$"], env=amb.env,
                            capture_output=True, text=True, timeout=10).stdout.split()[0]
    geo = dict(l.split("=") for l in subprocess.run(
        ["xdotool", "getwindowgeometry", "--shell", janela], env=amb.env, capture_output=True, text=True,
        timeout=10).stdout.split())
    return int(geo["X"]), int(geo["Y"])


def cor_em(amb, x, y):
    """The colour of one pixel of the screen, as (r, g, b) from 0 to 255."""
    saida = subprocess.run(["import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                           env=amb.env, capture_output=True, text=True, timeout=30, check=True).stdout
    cor = saida.split("#", 2)[2][:6] if saida.count("#") >= 2 else saida.split("#")[1][:6]
    return tuple(int(cor[i:i + 2], 16) for i in (0, 2, 4))


def xdotool(amb, *argumentos):
    subprocess.run(["xdotool", *map(str, argumentos)], env=amb.env, check=True, timeout=10)


@cenario
def arrastar(amb):
    """The title bar moves the window only while the left button is held: a
    quick click leaves it in place, a drag moves it and ends with the button."""
    amb.iniciar_desktop()
    launcher = amb.launcher()
    # From its first frame the window is as dark as the page, never white.
    esperar(lambda: janela_visivel(amb), 30, "the window", intervalo=0.02)
    x0, y0 = geometria(amb)
    r, g, b = cor_em(amb, x0 + 500, y0 + 320)
    verificar(max(r, g, b) < 0x40, f"the window's first frame is not dark: #{r:02x}{g:02x}{b:02x}")
    launcher.pagina  # loaded
    time.sleep(1)  # the window manager has placed the window
    # The page notes when each drag call is made and when it settles.
    launcher.avaliar("""(() => { window.__arrasto = []; const original = arrastar;
        arrastar = function () { window.__arrasto.push('inicio');
            return original().then(() => window.__arrasto.push('fim')); }; })()""")
    ponto = launcher.avaliar("""(() => { const r = document.querySelector('header.topo').getBoundingClientRect();
        return [r.left + 320, r.top + r.height / 2]; })()""")
    x0, y0 = geometria(amb)
    x, y = x0 + round(ponto[0]), y0 + round(ponto[1])

    print("== a quick click on the title bar")
    xdotool(amb, "mousemove", x, y, "click", "1")
    esperar(lambda: launcher.avaliar("window.__arrasto.length") == 2, 10, "the drag call settling")
    xdotool(amb, "mousemove", x + 150, y + 90)
    time.sleep(1)
    verificar(geometria(amb) == (x0, y0), f"a click moved the window: {(x0, y0)} -> {geometria(amb)}")

    print("== a real drag")
    launcher.avaliar("window.__arrasto = []")
    xdotool(amb, "mousemove", x, y, "mousedown", "1")
    esperar(lambda: launcher.avaliar("window.__arrasto.length") == 1, 10, "the drag call made")
    time.sleep(0.5)
    for passo in range(1, 11):
        xdotool(amb, "mousemove", x + 12 * passo, y + 7 * passo)
        time.sleep(0.05)
    time.sleep(0.5)
    verificar(launcher.avaliar("window.__arrasto") == ["inicio"], "the drag call settled while the button was held")
    xdotool(amb, "mouseup", "1")
    esperar(lambda: launcher.avaliar("window.__arrasto") == ["inicio", "fim"], 10, "the drag call settling")
    movida = geometria(amb)
    verificar(abs(movida[0] - (x0 + 120)) <= 4 and abs(movida[1] - (y0 + 70)) <= 4,
              f"the drag moved the window from {(x0, y0)} to {movida}, expected about {(x0 + 120, y0 + 70)}")
    xdotool(amb, "mousemove", x + 300, y + 200)
    time.sleep(1)
    verificar(geometria(amb) == movida, "the window kept following the pointer after the button came up")
    amb.capturar("1-arrastada", launcher)


def estado_wm(amb):
    """The window manager's state of the launcher window: Normal, Iconic,
    Withdrawn, or None without the window."""
    r = subprocess.run(["xdotool", "search", "--name", "^Quorvintel$"], env=amb.env,
                       capture_output=True, text=True, timeout=10)
    for janela in r.stdout.split():
        p = subprocess.run(["xprop", "-id", janela, "WM_STATE"], env=amb.env, capture_output=True, text=True,
                           timeout=10).stdout
        for estado in ("Normal", "Iconic", "Withdrawn"):
            if f"window state: {estado}" in p:
                return estado
    return None


@cenario
def sem_bandeja(amb):
    """No tray host: "_" minimises to the taskbar instead of hiding; a tray
    host that appears later gets the icon, and "_" then hides into it."""
    amb.iniciar_desktop(bandeja=False)
    amb.iniciar_servico()
    launcher = amb.launcher()
    launcher.pagina  # loaded
    esperar(lambda: janela_visivel(amb), 15, "the window")
    clicar_botao(launcher, "_")
    esperar(lambda: estado_wm(amb) == "Iconic", 10, "the window minimised, not hidden")
    amb.capturar("1-minimizada")
    r = subprocess.run(["xdotool", "search", "--name", "^Quorvintel$"], env=amb.env, capture_output=True,
                       text=True, timeout=10)
    subprocess.run(["xdotool", "windowactivate", r.stdout.split()[0]], env=amb.env, timeout=10)
    esperar(lambda: janela_visivel(amb), 10, "the window back from the taskbar")

    print("== a tray host that starts after the launcher")
    amb.iniciar_bandeja()
    esperar(amb.itens_bandeja, 15, "the tray icon registered with the late tray host")
    clicar_botao(launcher, "_")
    esperar(lambda: not janela_visivel(amb) and estado_wm(amb) != "Iconic", 10, "the window hidden in the tray")


def mural(launcher):
    """The board's lines as "TAG | text", with the HP/MP captions of a
    farming character after a second " | "."""
    return launcher.avaliar("""[...document.querySelectorAll('#mural-lista li')].map(li => {
        const tag = li.querySelector('.tag'), texto = li.querySelector('.texto');
        const proprio = texto ? [...texto.childNodes].filter(n => n.nodeType === 3).map(n => n.textContent).join('') : '';
        const resto = texto ? texto.textContent.slice(proprio.length) : '';
        return [tag ? tag.textContent : '', proprio].join(' | ') + (resto ? ' | ' + resto : '');
    })""")


@cenario
def conta(amb):
    """Login from the page, notices and farm rows on the board, a new notice
    and a stopped farm as balloons within one poll, logout."""
    amb.iniciar_desktop()
    servico = amb.iniciar_servico()
    pasta = pasta_atualizada(amb, "Ostravel")
    amb.escrever_config(pasta=pasta)
    launcher = amb.launcher()
    esperar_rodape(launcher, "JOGO ATUALIZADO")
    esperar(lambda: any(l.startswith("DICA") for l in mural(launcher)), 30, "the login hint on the board")

    print("== a wrong password")
    abrir_configuracoes(launcher)
    preencher(launcher, "campo-login", "demo")
    preencher(launcher, "campo-senha", "errada")
    clicar_botao(launcher, "ENTRAR")
    launcher.esperar_texto("conta-msg", lambda t: t and t != "Entre para ver os avisos do seu farm na bandeja.", 20)
    verificar(launcher.avaliar("el('campo-senha').value") == "", "the password field was not cleared")
    verificar(amb.ler_json("launcher.json").get("conta", "") == "", "an account stored after a refused login")

    print("== the demo account")
    preencher(launcher, "campo-login", " demo ")
    preencher(launcher, "campo-senha", "demo123")
    clicar_botao(launcher, "ENTRAR")
    launcher.esperar_texto("conta-nome", "DEMO", 20)
    verificar(launcher.avaliar("el('conta-fora').hidden && !el('conta-dentro').hidden"), "account box")
    amb.capturar("1-conectado", launcher)
    salvo = amb.ler_json("launcher.json")
    verificar(salvo["conta"] == "demo" and salvo["chave"], f"account not stored: conta={salvo.get('conta')!r}")
    chaves = servico.consultar("SELECT COUNT(*) FROM chaves JOIN contas ON contas.id = chaves.conta_id "
                               "WHERE contas.nome = 'demo'")[0][0]
    verificar(chaves == 1, f"{chaves} keys for the demo account on the service")
    clicar_botao(launcher, "CANCELAR")

    esperar(lambda: any("Evento de XP em dobro" in l for l in mural(launcher)), 30, "the service's notices")
    linhas = mural(launcher)
    for esperada in ("FARM | Arqueira (nv 87) · farmando · Caça automática | HP 86%MP 40%",
                     "FARM | Mago (nv 52) · parado · Inventário cheio | HP 100%MP 12%",
                     "PRA VOCÊ | Seu personagem Mago recebeu um presente.",
                     "EVENTO | Evento de XP em dobro neste fim de semana!"):
        verificar(esperada in linhas, f"board line {esperada!r} missing from {linhas}")
    verificar(not any(l.startswith("DICA") for l in linhas), "login hint shown while logged in")
    # Arqueira is in the demo party: the voice panel joins its room.
    launcher.esperar_texto("voz-status", lambda t: "CONECTADO" in t, 30)
    launcher.esperar_texto("voz-lista", lambda t: "ARQUEIRA" in t and "PALADINO" in t and "CLERICA" in t, 15)
    amb.capturar("2-mural", launcher)

    print("== a new notice and a farm that stops, within one poll")
    antes = len(amb.notificacoes())
    servico.admin("aviso", "EVENTO", "Chefe mundial às 20h <b>hoje</b>!")
    servico.admin("farm", "Arqueira", "--ativo", "nao", "--relatorio", "Sem poções")
    esperar(lambda: any("Chefe mundial às 20h <b>hoje</b>!" in l for l in mural(launcher)), 25,
            "the new notice on the board (one poll is 15 s)")
    verificar("FARM | Arqueira (nv 87) · parado · Sem poções | HP 86%MP 40%" in mural(launcher),
              f"board {mural(launcher)}")
    novas = esperar(lambda: amb.notificacoes()[antes:] if len(amb.notificacoes()) >= antes + 2 else None,
                    10, "two balloons")
    verificar(any("Chefe mundial" in n for n in novas), f"no balloon for the new notice: {novas}")
    verificar(any("FARM PAROU" in n for n in novas), f"no FARM PAROU balloon: {novas}")
    verificar(all('Notify "Quorvintel"' in n and '"default"' in n for n in novas), f"balloons {novas}")
    amb.capturar("3-novo-aviso", launcher)

    print("== logout")
    abrir_configuracoes(launcher)
    clicar_botao(launcher, "SAIR")
    launcher.esperar_texto("conta-msg", "Você saiu da conta.", 20)
    salvo = amb.ler_json("launcher.json")
    verificar(salvo["conta"] == "" and salvo["chave"] == "", "account still stored after logout")
    amb.capturar("4-saiu", launcher)
    conferir_terminal_limpo(launcher)


@cenario
def autoatualizar(amb):
    """A newer launcher on the service: the running launcher, hidden in the
    tray, replaces its own program file and hands over to the new one, which
    starts hidden as well."""
    amb.iniciar_desktop()
    servico = amb.iniciar_servico()
    pasta = pasta_atualizada(amb, "Ostravel")
    amb.escrever_config(pasta=pasta)
    # The launcher replaces its own program file: it runs from a copy.
    exe = os.path.join(amb._pasta("bin"), "QuorvintelLauncher")
    shutil.copy2(amb.launcher_exe, exe)
    real = os.path.join(amb._pasta("real"), "QuorvintelLauncher")
    shutil.copy2(amb.launcher_exe, real)
    # The published "new launcher" notes how it was started, waits for the
    # test to withdraw the newer version, then becomes a launcher again, with
    # a DevTools port of its own (the old one may live on in inherited sockets).
    argumentos = os.path.join(amb.temp, "argumentos-do-novo")
    continuar = os.path.join(amb.temp, "continuar")
    novo = os.path.join(amb.temp, "novo", "QuorvintelLauncher")
    os.makedirs(os.path.dirname(novo))
    porta_cdp = porta_livre()
    with open(novo, "w") as f:
        f.write(f"""#!/bin/sh
printf '%s\\n' "$@" > '{argumentos}'
i=0
while [ ! -e '{continuar}' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done
export QUORVINTEL_SWITCHES_EXTRAS='--remote-debugging-port={porta_cdp} --use-fake-device-for-media-stream'
exec '{real}' "$@"
""")
    servico.admin("publicar", servico.pasta_jogo, "--rotulo", "1.0.3", "--launcher", novo, "--versao", "0.5.6")

    antigo = amb.launcher("--bandeja", exe=exe)
    esperar(lambda: antigo.terminou() or antigo.avaliar("patch.fase") == "launcher", 60,
            "the update announced")
    esperar(antigo.terminou, 30, "the old launcher ending after the update")
    verificar(antigo.processo.returncode == 0, f"old launcher exit code {antigo.processo.returncode}")
    esperar(lambda: os.path.exists(argumentos), 15, "the new launcher started")
    verificar(open(argumentos).read().split() == ["--atualizado", "--bandeja"],
              f"new launcher started with {open(argumentos).read().split()}")
    verificar(sha256(exe) == sha256(novo), "the program file was not replaced by the published launcher")
    verificar(sha256(exe + ".velho") == sha256(amb.launcher_exe), "the previous program file was not kept aside")
    verificar(not os.path.exists(exe + ".novo"), "the download temporary was left behind")

    # Withdraw the newer version so the restarted launcher stays.
    servico.admin("publicar", servico.pasta_jogo, "--rotulo", "1.0.3", "--launcher", novo, "--versao", VERSAO)
    open(continuar, "w").close()
    retomado = amb.launcher_existente(real, porta_cdp)
    esperar_rodape(retomado, "JOGO ATUALIZADO")
    verificar(not janela_visivel(amb), "the launcher came back visible although it was hidden")
    amb.capturar("1-atualizado-na-bandeja", retomado)


class ServicoLento:
    """A stand-in for the service on 127.0.0.1:8080 that publishes one 1 GiB
    file and sends it at about 1 MB/s, so a download is always under way."""

    TAMANHO = 1 << 30

    def __init__(self):
        import http.server
        import threading

        lento = self

        class Pedidos(http.server.BaseHTTPRequestHandler):
            def log_message(self, *a):
                pass

            def responder(self, corpo, tipo="application/json"):
                self.send_response(200)
                self.send_header("Content-Type", tipo)
                self.send_header("Content-Length", str(len(corpo)))
                self.end_headers()
                self.wfile.write(corpo)

            def do_GET(self):
                if self.path.startswith("/patch/manifest.json"):
                    m = {"versao": "9", "arquivos": [{"caminho": "grande.bin", "tamanho": lento.TAMANHO,
                                                      "sha256": "0" * 64}]}
                    return self.responder(json.dumps(m).encode())
                if self.path.startswith("/patch/arquivos/grande.bin"):
                    self.send_response(200)
                    self.send_header("Content-Length", str(lento.TAMANHO))
                    self.end_headers()
                    try:
                        while not lento.parar.is_set():
                            self.wfile.write(b"z" * 65536)
                            time.sleep(0.06)
                    except OSError:
                        pass
                    return
                return self.responder(b'{"ok":false}')

            do_POST = do_GET

        self.parar = threading.Event()
        self.servidor = http.server.ThreadingHTTPServer(("127.0.0.1", 8080), Pedidos)
        self.servidor.daemon_threads = True
        threading.Thread(target=self.servidor.serve_forever, daemon=True).start()

    def fechar(self):
        self.parar.set()
        self.servidor.shutdown()
        self.servidor.server_close()


@cenario
def fechar_baixando(amb):
    """Closing the launcher in the middle of a long download: the process
    ends at once, the file being replaced is the old one and no temporary
    is left in the game folder."""
    amb.iniciar_desktop()
    servico = ServicoLento()
    try:
        pasta = os.path.join(amb.temp, "Ostravel")
        os.makedirs(os.path.join(pasta, "system"))
        with open(os.path.join(pasta, "system", "qz.exe"), "w") as f:
            f.write("cliente")
        alvo = os.path.join(pasta, "grande.bin")
        with open(alvo, "w") as f:
            f.write("versão antiga")
        temporario = alvo + ".baixando"
        amb.escrever_config(pasta=pasta)
        launcher = amb.launcher()
        esperar(lambda: os.path.exists(temporario) and os.path.getsize(temporario) > (1 << 20), 60,
                "the download under way")
        amb.capturar("1-baixando", launcher)
        inicio = time.monotonic()
        try:
            launcher.avaliar("fechar()")
        except Exception:
            pass  # the page may go away before it answers
        esperar(launcher.terminou, 20, "the launcher ending")
        duracao = time.monotonic() - inicio
        print(f"closed during the download: the process ended {duracao:.2f} s after the close")
        verificar(duracao < 5, f"the launcher took {duracao:.1f} s to end during a download")
        verificar(not os.path.exists(temporario), "the download's temporary file was left behind")
        with open(alvo) as f:
            verificar(f.read() == "versão antiga", "the file being replaced changed")
    finally:
        servico.fechar()


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--launcher", required=True)
    a.add_argument("--servico", required=True)
    a.add_argument("--capturas", required=True)
    a.add_argument("nome", choices=sorted(CENARIOS))
    args = a.parse_args()
    amb = Ambiente(args.nome, args.launcher, args.servico, args.capturas)
    passou = False
    inicio = time.monotonic()
    try:
        CENARIOS[args.nome](amb)
        passou = True
    except Exception:
        traceback.print_exc()
        try:
            print("screenshot of the failure:", amb.capturar("falha"))
        except Exception:
            pass
    finally:
        amb.fechar(passou)
    print(f"{args.nome}: {'ok' if passou else 'FAILED'} in {time.monotonic() - inicio:.1f} s")
    return 0 if passou else 1


if __name__ == "__main__":
    sys.exit(main())
