#!/usr/bin/env python3
"""The Windows launcher as a whole program under Wine (run by CTest inside
scripts/com-wine, which provides the prefix, the X server and a warm Wine
server). One scenario per invocation:

  sem-runtime   no WebView2: only the warning box, closed with Return; exit 0
  segunda       a second start brings the first (hidden) window forward and ends
  inicio-sessao the Run value starts the launcher hidden when the session starts
  bandeja       the tray icon and a balloon in a Wine virtual desktop (screenshot)
  instalador    the installer installs and uninstalls silently

Usage: programa_teste.py CENARIO BUILD_WIN
"""
import os
import subprocess
import sys
import time

BUILD = os.path.abspath(sys.argv[2])
EXE = os.path.join(BUILD, "QuorvintelLauncher.exe")
SONDA = os.path.join(BUILD, "sonda.exe")
CAPTURAS = os.path.join(BUILD, "capturas")
CHAVE_RUNTIME = r"HKCU\SOFTWARE\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
CHAVE_RUN = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
TEXTO_AVISO = ("O launcher precisa do Microsoft Edge WebView2, que não foi encontrado neste PC.\n\n"
               "Baixe e instale em: https://developer.microsoft.com/microsoft-edge/webview2/\n\n"
               "Depois abra o launcher de novo.")


def windows(caminho):
    return "Z:" + caminho.replace("/", "\\")


def wine(*args, **kw):
    return subprocess.run(["wine", *args], capture_output=True, text=True, **kw)


def sonda(*args):
    return wine(SONDA, *args).stdout.strip()


def esperar(condicao, descricao, segundos=60):
    limite = time.monotonic() + segundos
    while time.monotonic() < limite:
        valor = condicao()
        if valor:
            return valor
        time.sleep(0.3)
    raise AssertionError("não aconteceu: " + descricao)


def capturar(nome):
    os.makedirs(CAPTURAS, exist_ok=True)
    subprocess.run(["import", "-window", "root", os.path.join(CAPTURAS, nome)], check=True)


def runtime_falso(ligar):
    if ligar:
        pasta = windows(os.path.join(BUILD, "runtime_falso", "9.9.9.9"))
        wine("reg", "add", CHAVE_RUNTIME, "/v", "EBWebView", "/d", pasta, "/f", "/reg:32")
    else:
        wine("reg", "delete", CHAVE_RUNTIME, "/v", "EBWebView", "/f", "/reg:32")


def iniciar(*args):
    return subprocess.Popen(["wine", EXE, *args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def fechar(processo):
    sonda("fechar")
    assert processo.wait(timeout=60) == 0, "o launcher não terminou com 0"


def sem_runtime():
    runtime_falso(False)
    p = iniciar()
    texto = esperar(lambda: (t := sonda("aviso")) != "ausente" and t, "a caixa de aviso aparecer")
    assert texto.replace("\r\n", "\n") == TEXTO_AVISO, repr(texto)
    assert sonda("bandeja") == "ausente", "sem web view não há ícone na bandeja"
    capturar("aviso-sem-webview2.png")
    sonda("aviso-ok")
    assert p.wait(timeout=60) == 0


def segunda():
    runtime_falso(True)
    try:
        primeira = iniciar("--bandeja")
        esperar(lambda: sonda("janela") == "escondida", "a primeira começar escondida")
        esperar(lambda: sonda("bandeja") == "presente", "o ícone da bandeja")
        outra = iniciar()
        assert outra.wait(timeout=60) == 0, "a segunda não terminou com 0"
        esperar(lambda: sonda("janela") == "visivel", "a primeira voltar à tela")
        assert primeira.poll() is None, "a primeira continua rodando"
        fechar(primeira)
    finally:
        runtime_falso(False)


def inicio_sessao():
    runtime_falso(True)
    try:
        wine("reg", "add", CHAVE_RUN, "/v", "QuorvintelLauncher", "/d", '"%s" --bandeja' % windows(EXE), "/f")
        # The launcher it starts inherits no pipe of ours, or this would wait for it.
        subprocess.run(["wine", "wineboot"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)
        esperar(lambda: sonda("janela") == "escondida", "o launcher iniciar escondido com a sessão")
        sonda("fechar")
        esperar(lambda: sonda("janela") == "ausente", "o launcher fechar")
    finally:
        wine("reg", "delete", CHAVE_RUN, "/v", "QuorvintelLauncher", "/f")
        runtime_falso(False)


def bandeja():
    # The virtual desktop is a desktop of its own, where the probe cannot look:
    # this scenario gives the picture, and that the icon's owner ran cleanly.
    demo = os.path.join(BUILD, "mostrar_bandeja.exe")
    p = subprocess.Popen(["wine", "explorer", "/desktop=quorvintel,1024x700", demo], stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    time.sleep(5)  # the icon and its balloon shown for the picture; nothing waits on this
    capturar("bandeja-balao.png")
    assert p.wait(timeout=60) == 0


def instalador():
    inst = [f for f in os.listdir(BUILD) if f.endswith("-instalador.exe")]
    assert inst, "nenhum instalador em " + BUILD
    local = wine("cmd", "/c", "echo", "%LOCALAPPDATA%").stdout.strip()
    pasta = subprocess.run(["winepath", "-u", local + r"\Programs\Quorvintel"], capture_output=True,
                           text=True).stdout.strip()
    r = wine(os.path.join(BUILD, inst[0]), "/S")
    assert r.returncode == 0, r.stderr
    for f in ("QuorvintelLauncher.exe", "libgcrypt-20.dll", "libgpg-error-0.dll", "Desinstalar.exe"):
        assert os.path.exists(os.path.join(pasta, f)), f + " não foi instalado"
    programas = wine("cmd", "/c", "echo", "%APPDATA%").stdout.strip() + r"\Microsoft\Windows\Start Menu\Programs"
    atalho = subprocess.run(["winepath", "-u", programas + r"\Quorvintel.lnk"], capture_output=True,
                            text=True).stdout.strip()
    assert os.path.exists(atalho), "sem atalho no menu Iniciar"

    wine("reg", "add", CHAVE_RUN, "/v", "QuorvintelLauncher", "/d", "x", "/f")
    # "_?=" runs the uninstaller in place, so this waits for it.
    r = wine(os.path.join(pasta, "Desinstalar.exe"), "/S", "_?=" + local + r"\Programs\Quorvintel")
    assert r.returncode == 0, r.stderr
    assert not os.path.exists(os.path.join(pasta, "QuorvintelLauncher.exe")), "o programa ficou"
    assert not os.path.exists(atalho), "o atalho ficou"
    assert sonda("run") == "ausente", "o valor Run ficou"


CENARIOS = {"sem-runtime": sem_runtime, "segunda": segunda, "inicio-sessao": inicio_sessao,
            "bandeja": bandeja, "instalador": instalador}

if __name__ == "__main__":
    CENARIOS[sys.argv[1]]()
