"""Watches a folder tree with inotify and tells which files were opened:
the proof, from outside, that a pass verified by metadata alone."""

import ctypes
import ctypes.util
import os
import struct

IN_ACCESS = 0x001
IN_OPEN = 0x020
IN_ISDIR = 0x40000000
IN_NONBLOCK = 0o4000

_libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)


class Aberturas:
    def __init__(self, raiz):
        self._fd = _libc.inotify_init1(IN_NONBLOCK)
        if self._fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        self._pastas = {}
        for pasta, _, _ in os.walk(raiz):
            w = _libc.inotify_add_watch(self._fd, pasta.encode(), IN_OPEN | IN_ACCESS)
            if w < 0:
                raise OSError(ctypes.get_errno(), f"inotify_add_watch {pasta}")
            self._pastas[w] = pasta

    def arquivos(self):
        """Files opened or read since the watch began (folders left out)."""
        vistos = set()
        while True:
            try:
                dados = os.read(self._fd, 65536)
            except BlockingIOError:
                return sorted(vistos)
            i = 0
            while i < len(dados):
                w, mascara, _, n = struct.unpack_from("iIII", dados, i)
                nome = dados[i + 16:i + 16 + n].rstrip(b"\0").decode()
                i += 16 + n
                if not mascara & IN_ISDIR and nome:
                    vistos.add(os.path.join(self._pastas.get(w, "?"), nome))

    def fechar(self):
        os.close(self._fd)
