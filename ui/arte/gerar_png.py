#!/usr/bin/env python3
"""Turns a pixel-art text grid (ui/arte/*.txt) into an 8-bit RGBA PNG.

The source format, line by line:
  # ...                 a comment
  escala N              each grid cell becomes N x N pixels (default 1)
  quadros N             frames side by side in the sheet (default 1)
  C #rrggbb[aa] [#rrggbb[aa]]
                        a palette entry: one character, its colour, and
                        optionally its colour in the second frame (used when
                        the file gives one grid for a two-frame sheet, for
                        example eyes that close)
  C transparente        a fully transparent entry
  quadro                starts a grid; its rows follow, all of equal width

A two-frame sheet with a single grid draws that grid twice, the second time
with each entry's second colour. Usage: gerar_png.py ENTRADA SAIDA [--previa N]
"""
import struct
import sys
import zlib


def ler_cor(texto):
    if texto == "transparente":
        return (0, 0, 0, 0)
    h = texto.lstrip("#")
    if len(h) not in (6, 8):
        raise ValueError("cor inválida: " + texto)
    rgba = [int(h[i:i + 2], 16) for i in range(0, len(h), 2)]
    return tuple(rgba + [255] * (4 - len(rgba)))


def ler_fonte(caminho):
    escala, quadros, paleta, grades = 1, 1, {}, []
    with open(caminho, encoding="utf-8") as f:
        for n, linha in enumerate(f, 1):
            linha = linha.rstrip("\n")
            if not linha.strip() or linha.startswith("#"):
                continue
            partes = linha.split()
            if partes[0] == "escala":
                escala = int(partes[1])
            elif partes[0] == "quadros":
                quadros = int(partes[1])
            elif partes[0] == "quadro":
                grades.append([])
            elif grades:
                grades[-1].append(linha.strip())
            elif len(partes[0]) == 1 and len(partes) in (2, 3):
                cores = [ler_cor(p) for p in partes[1:]]
                paleta[partes[0]] = (cores[0], cores[-1])
            else:
                raise ValueError(f"{caminho}:{n}: linha não entendida")
    if not grades or len(grades) > quadros:
        raise ValueError(f"{caminho}: esperava de 1 a {quadros} grades")
    largura = len(grades[0][0])
    for g in grades:
        if len(g) != len(grades[0]) or any(len(l) != largura for l in g):
            raise ValueError(f"{caminho}: as linhas das grades têm larguras ou alturas diferentes")
        for l in g:
            for c in l:
                if c not in paleta:
                    raise ValueError(f"{caminho}: caractere sem cor na paleta: {c!r}")
    return escala, quadros, paleta, grades


def pixels(escala, quadros, paleta, grades):
    altura, largura = len(grades[0]), len(grades[0][0])
    linhas = []
    for y in range(altura * escala):
        linha = []
        for q in range(quadros):
            grade = grades[q] if q < len(grades) else grades[0]
            segunda = q > 0 and len(grades) == 1
            for x in range(largura * escala):
                cores = paleta[grade[y // escala][x // escala]]
                linha.append(cores[1] if segunda else cores[0])
        linhas.append(linha)
    return linhas


def png(linhas):
    altura, largura = len(linhas), len(linhas[0])
    cru = b"".join(b"\x00" + b"".join(bytes(p) for p in l) for l in linhas)

    def bloco(tipo, dados):
        corpo = tipo + dados
        return struct.pack(">I", len(dados)) + corpo + struct.pack(">I", zlib.crc32(corpo) & 0xFFFFFFFF)

    cabecalho = struct.pack(">IIBBBBB", largura, altura, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + bloco(b"IHDR", cabecalho)
            + bloco(b"IDAT", zlib.compress(cru, 9)) + bloco(b"IEND", b""))


def main(args):
    if len(args) not in (2, 4):
        sys.exit(__doc__)
    linhas = pixels(*ler_fonte(args[0]))
    with open(args[1], "wb") as f:
        f.write(png(linhas))
    if len(args) == 4:  # an enlarged copy, for looking at the art
        n = int(args[3])
        grande = [[p for p in l for _ in range(n)] for l in linhas for _ in range(n)]
        with open(args[1] + ".previa.png", "wb") as f:
            f.write(png(grande))


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except ValueError as e:
        sys.exit(str(e))
