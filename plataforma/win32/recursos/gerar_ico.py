#!/usr/bin/env python3
"""Turns the launcher's pixel-art icon (ui/arte/icone.txt) into a Windows .ico.

The icon group holds seven images, 16 to 256 pixels square, each scaled from
the art's own pixels by nearest neighbour so the pixel art stays crisp. The
images up to 128 pixels are stored as 32-bit DIBs with an AND mask (readable by
every icon loader); the 256-pixel one as PNG, which is how Windows stores it.
Usage: gerar_ico.py ENTRADA SAIDA
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "ui", "arte"))
import gerar_png  # noqa: E402

TAMANHOS = (16, 24, 32, 48, 64, 128, 256)


def escalar(linhas, lado):
    altura, largura = len(linhas), len(linhas[0])
    return [[linhas[y * altura // lado][x * largura // lado] for x in range(lado)] for y in range(lado)]


def dib(linhas):
    lado = len(linhas)
    cabecalho = struct.pack("<IiiHHIIiiII", 40, lado, lado * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    # Rows bottom-up, pixels as BGRA.
    cores = b"".join(bytes((b, g, r, a)) for l in reversed(linhas) for (r, g, b, a) in l)
    # The AND mask: 1 where the pixel is fully transparent, rows padded to 32 bits.
    bytes_linha = (lado + 31) // 32 * 4
    mascara = bytearray()
    for l in reversed(linhas):
        linha = bytearray(bytes_linha)
        for x, p in enumerate(l):
            if p[3] == 0:
                linha[x // 8] |= 0x80 >> (x % 8)
        mascara += linha
    return cabecalho + cores + bytes(mascara)


def ico(linhas):
    imagens = []
    for lado in TAMANHOS:
        px = escalar(linhas, lado)
        imagens.append((lado, gerar_png.png(px) if lado >= 256 else dib(px)))
    saida = struct.pack("<HHH", 0, 1, len(imagens))
    deslocamento = 6 + 16 * len(imagens)
    for lado, dados in imagens:
        saida += struct.pack("<BBBBHHII", lado % 256, lado % 256, 0, 0, 1, 32, len(dados), deslocamento)
        deslocamento += len(dados)
    return saida + b"".join(d for _, d in imagens)


def main(args):
    if len(args) != 2:
        sys.exit(__doc__)
    linhas = gerar_png.pixels(*gerar_png.ler_fonte(args[0]))
    with open(args[1], "wb") as f:
        f.write(ico(linhas))


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except ValueError as e:
        sys.exit(str(e))
