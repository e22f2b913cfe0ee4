"""A very small DevTools protocol client: enough to read and drive the
launcher's page from outside the process (evaluate a script, get its value).

It speaks a plain RFC 6455 websocket over the standard library so the suite
needs no extra package."""

import base64
import json
import os
import socket
import struct
import time
import urllib.request


class ErroCdp(Exception):
    pass


def alvos(porta, limite=2.0):
    """The DevTools targets of the browser listening on 127.0.0.1:porta."""
    with urllib.request.urlopen(f"http://127.0.0.1:{porta}/json/list", timeout=limite) as r:
        return json.loads(r.read().decode())


class Pagina:
    """One websocket session with one page target."""

    def __init__(self, url_ws, limite=10.0):
        sem_esquema = url_ws.split("://", 1)[1]
        hospedeiro, caminho = sem_esquema.split("/", 1)
        host, porta = hospedeiro.rsplit(":", 1)
        self._sock = socket.create_connection((host, int(porta)), timeout=limite)
        chave = base64.b64encode(os.urandom(16)).decode()
        pedido = (f"GET /{caminho} HTTP/1.1\r\nHost: {hospedeiro}\r\nUpgrade: websocket\r\n"
                  f"Connection: Upgrade\r\nSec-WebSocket-Key: {chave}\r\nSec-WebSocket-Version: 13\r\n\r\n")
        self._sock.sendall(pedido.encode())
        cabecalho = b""
        while b"\r\n\r\n" not in cabecalho:
            parte = self._sock.recv(1)
            if not parte:
                raise ErroCdp("connection closed during the websocket handshake")
            cabecalho += parte
        if b" 101 " not in cabecalho.split(b"\r\n", 1)[0]:
            raise ErroCdp("websocket refused: " + cabecalho.decode(errors="replace"))
        self._proximo = 0

    def fechar(self):
        try:
            self._sock.close()
        except OSError:
            pass

    def _enviar_quadro(self, dados):
        mascara = os.urandom(4)
        n = len(dados)
        if n < 126:
            cab = struct.pack("!BB", 0x81, 0x80 | n)
        elif n < 65536:
            cab = struct.pack("!BBH", 0x81, 0x80 | 126, n)
        else:
            cab = struct.pack("!BBQ", 0x81, 0x80 | 127, n)
        corpo = bytes(b ^ mascara[i % 4] for i, b in enumerate(dados))
        self._sock.sendall(cab + mascara + corpo)

    def _ler_exato(self, n):
        partes = b""
        while len(partes) < n:
            p = self._sock.recv(n - len(partes))
            if not p:
                raise ErroCdp("the browser closed the DevTools connection")
            partes += p
        return partes

    def _ler_mensagem(self):
        mensagem = b""
        while True:
            b0, b1 = self._ler_exato(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack("!H", self._ler_exato(2))[0]
            elif n == 127:
                n = struct.unpack("!Q", self._ler_exato(8))[0]
            dados = self._ler_exato(n)
            opcode = b0 & 0x0F
            if opcode == 0x8:
                raise ErroCdp("the browser closed the DevTools connection")
            if opcode in (0x9, 0xA):  # ping/pong: not part of any message
                continue
            mensagem += dados
            if b0 & 0x80:
                return json.loads(mensagem.decode())

    def chamar(self, metodo, **parametros):
        self._proximo += 1
        meu = self._proximo
        self._enviar_quadro(json.dumps({"id": meu, "method": metodo, "params": parametros}).encode())
        while True:
            m = self._ler_mensagem()
            if m.get("id") == meu:
                if "error" in m:
                    raise ErroCdp(f"{metodo}: {m['error']}")
                return m.get("result", {})

    def avaliar(self, script):
        """The value of a script in the page (promises are awaited)."""
        r = self.chamar("Runtime.evaluate", expression=script, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in r:
            d = r["exceptionDetails"]
            texto = d.get("exception", {}).get("description") or d.get("text")
            raise ErroCdp(f"script failed: {texto}\n{script}")
        return r.get("result", {}).get("value")


def conectar_pagina(porta, limite=30.0):
    """Waits for the launcher's own page (served from loopback) and opens it."""
    fim = time.monotonic() + limite
    ultimo = None
    while time.monotonic() < fim:
        try:
            for alvo in alvos(porta):
                if alvo.get("type") == "page" and alvo.get("url", "").startswith("http://127.0.0.1:") \
                        and "webSocketDebuggerUrl" in alvo:
                    return Pagina(alvo["webSocketDebuggerUrl"])
            ultimo = "no page target yet"
        except (OSError, ValueError, ErroCdp) as e:
            ultimo = e
        time.sleep(0.3)
    raise ErroCdp(f"the launcher's page never appeared on the DevTools port {porta}: {ultimo}")
