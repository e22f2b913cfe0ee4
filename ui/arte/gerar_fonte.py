#!/usr/bin/env python3
"""Turns a pixel-art text file of symbols (ui/arte/simbolos-*.txt) into a
small TrueType font.

The two pixel fonts of the page lack a few symbols the page uses ("○ ● ✖ ✔
▶"); the browser would take them from whatever system font it finds, at a
size and weight of its own. These fonts draw them on the same pixel grid as
the font beside them, so they come out as sharp as its letters.

The source format, line by line:
  # ...                       a comment (a "#", then a space)
  unidades N                  font units per pixel
  avanco N                    advance of every glyph, in pixels
  ascendente N                ascender above the baseline, in font units
  descendente N               descender below the baseline, in font units
                              (both copied from the font beside this one, so
                              that mixing the two never changes line heights)
  linha-de-base N             grid rows under the baseline
  nome TEXTO                  the family name
  glifo U+XXXX                starts a glyph; its rows follow, top row first,
                              "#" for a lit pixel and "." for an empty one

Usage: gerar_fonte.py ENTRADA SAIDA
"""
import struct
import sys

UNIDADES_POR_EM = 1000


def ler_fonte(caminho):
    f = {"unidades": 0, "avanco": 0, "ascendente": 0, "descendente": 0, "linha-de-base": 0,
         "nome": "", "glifos": []}
    with open(caminho, encoding="utf-8") as arquivo:
        for n, linha in enumerate(arquivo, 1):
            linha = linha.rstrip("\n")
            # Grid rows start with "#" too, but never hold a space.
            if not linha.strip() or linha.startswith("# "):
                continue
            partes = linha.split(maxsplit=1)
            if partes[0] == "glifo":
                f["glifos"].append((int(partes[1].removeprefix("U+"), 16), []))
            elif partes[0] == "nome":
                f["nome"] = partes[1].strip()
            elif partes[0] in f and not f["glifos"]:
                f[partes[0]] = int(partes[1])
            elif f["glifos"] and set(linha.strip()) <= {"#", "."}:
                f["glifos"][-1][1].append(linha.strip())
            else:
                raise ValueError(f"{caminho}:{n}: linha não entendida")
    for codigo, grade in f["glifos"]:
        if not grade or any(len(l) != len(grade[0]) for l in grade):
            raise ValueError(f"{caminho}: U+{codigo:04X}: linhas de larguras diferentes")
    return f


def retangulos(grade, unidades, linha_de_base):
    """Runs of lit pixels, one rectangle each, in font units."""
    altura = len(grade)
    for i, linha in enumerate(grade):
        y0 = (altura - 1 - i - linha_de_base) * unidades
        x = 0
        while x < len(linha):
            if linha[x] != "#":
                x += 1
                continue
            inicio = x
            while x < len(linha) and linha[x] == "#":
                x += 1
            yield inicio * unidades, y0, x * unidades, y0 + unidades


def glifo_binario(rets):
    """A simple TrueType glyph: one clockwise contour of four on-curve points per rectangle."""
    if not rets:
        return b"", (0, 0, 0, 0), 0, 0
    pontos = []
    fins = []
    for x0, y0, x1, y1 in rets:
        pontos += [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
        fins.append(len(pontos) - 1)
    xs = [p[0] for p in pontos]
    ys = [p[1] for p in pontos]
    caixa = (min(xs), min(ys), max(xs), max(ys))
    dados = struct.pack(">hhhhh", len(fins), *caixa)
    dados += b"".join(struct.pack(">H", e) for e in fins)
    dados += struct.pack(">H", 0)  # no instructions
    dados += bytes([0x01] * len(pontos))  # on curve, two-byte deltas
    anterior = 0
    for x, _ in pontos:
        dados += struct.pack(">h", x - anterior)
        anterior = x
    anterior = 0
    for _, y in pontos:
        dados += struct.pack(">h", y - anterior)
        anterior = y
    if len(dados) % 2:
        dados += b"\0"
    return dados, caixa, len(pontos), len(fins)


def tabela_cmap(codigos):
    """Format 4, one segment per character plus the closing one."""
    segmentos = [(c, c, i + 1) for i, c in enumerate(codigos)] + [(0xFFFF, 0xFFFF, 0)]
    n = len(segmentos)
    busca = 2 ** (n.bit_length() - 1)
    sub = struct.pack(">HHHHHHH", 4, 16 + 8 * n, 0, 2 * n, 2 * busca,
                      busca.bit_length() - 1, 2 * n - 2 * busca)
    sub += b"".join(struct.pack(">H", fim) for _, fim, _ in segmentos)
    sub += struct.pack(">H", 0)
    sub += b"".join(struct.pack(">H", inicio) for inicio, _, _ in segmentos)
    sub += b"".join(struct.pack(">h", (g - inicio) if g else 1) for inicio, _, g in segmentos)
    sub += b"".join(struct.pack(">H", 0) for _ in segmentos)
    return struct.pack(">HHHHIHHI", 0, 2, 0, 3, 20, 3, 1, 20) + sub


def tabela_name(nome):
    textos = {1: nome, 2: "Regular", 3: nome + " Regular", 4: nome, 5: "Version 1.0",
              6: nome.replace(" ", "")}
    registros, corpo = b"", b""
    for id_, texto in textos.items():
        b = texto.encode("utf-16-be")
        registros += struct.pack(">HHHHHH", 3, 1, 0x409, id_, len(b), len(corpo))
        corpo += b
    return struct.pack(">HHH", 0, len(textos), 6 + 12 * len(textos)) + registros + corpo


def soma(dados):
    dados += b"\0" * (-len(dados) % 4)
    return sum(struct.unpack(f">{len(dados) // 4}I", dados)) & 0xFFFFFFFF


def montar(f):
    f["glifos"].sort()
    avanco = f["avanco"] * f["unidades"]
    glifos = [glifo_binario([])]
    for _, grade in f["glifos"]:
        glifos.append(glifo_binario(list(retangulos(grade, f["unidades"], f["linha-de-base"]))))
    glyf, loca = b"", [0]
    for dados, _, _, _ in glifos:
        glyf += dados
        loca.append(len(glyf))
    caixas = [c for _, c, n, _ in glifos if n]
    caixa = (min(c[0] for c in caixas), min(c[1] for c in caixas),
             max(c[2] for c in caixas), max(c[3] for c in caixas))
    n = len(glifos)
    asc, desc = f["ascendente"], f["descendente"]
    codigos = [c for c, _ in f["glifos"]]
    tabelas = {
        b"OS/2": struct.pack(">HhHHHhhhhhhhhhhh10s4IIHHHhhhHHII", 4, avanco, 400, 5, 0,
                             650, 700, 0, 140, 650, 700, 0, 480, 50, 250, 0, b"\0" * 10,
                             0, 0, 0, 0, 0x20202020, 0x40 | 0x80, min(codigos), max(codigos),
                             asc, -desc, 0, asc, desc, 1, 0)
                  + struct.pack(">hhHHH", asc // 2, asc, 0, 0x20, 0),
        b"cmap": tabela_cmap(codigos),
        b"glyf": glyf,
        b"head": struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B,
                             UNIDADES_POR_EM, 0, 0, *caixa, 0, 8, 2, 1, 0),
        b"hhea": struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, asc, -desc, 0, avanco,
                             0, 0, caixa[2], 1, 0, 0, 0, 0, 0, 0, 0, n),
        b"hmtx": b"".join(struct.pack(">Hh", avanco if i else 0, 0) for i in range(n)),
        b"loca": b"".join(struct.pack(">I", o) for o in loca),
        b"maxp": struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, n,
                             max(p for _, _, p, _ in glifos), max(c for _, _, _, c in glifos),
                             0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0),
        b"name": tabela_name(f["nome"]),
        b"post": struct.pack(">IIhhIIIII", 0x00030000, 0, -desc // 2, f["unidades"], 1, 0, 0, 0, 0),
    }
    nomes = sorted(tabelas)
    busca = 2 ** (len(nomes).bit_length() - 1)
    cabecalho = struct.pack(">IHHHH", 0x00010000, len(nomes), 16 * busca,
                            busca.bit_length() - 1, 16 * len(nomes) - 16 * busca)
    deslocamento = 12 + 16 * len(nomes)
    diretorio, corpo = b"", b""
    for nome in nomes:
        dados = tabelas[nome]
        diretorio += struct.pack(">4sIII", nome, soma(dados), deslocamento + len(corpo), len(dados))
        corpo += dados + b"\0" * (-len(dados) % 4)
    fonte = bytearray(cabecalho + diretorio + corpo)
    # head.checkSumAdjustment makes the whole file sum to the magic number.
    pos_head = deslocamento + sum(len(tabelas[t]) + (-len(tabelas[t]) % 4) for t in nomes[:nomes.index(b"head")])
    struct.pack_into(">I", fonte, pos_head + 8, (0xB1B0AFBA - soma(bytes(fonte))) & 0xFFFFFFFF)
    return bytes(fonte)


def main():
    if len(sys.argv) != 3:
        sys.exit("uso: gerar_fonte.py ENTRADA SAIDA")
    with open(sys.argv[2], "wb") as saida:
        saida.write(montar(ler_fonte(sys.argv[1])))


if __name__ == "__main__":
    main()
