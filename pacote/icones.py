#!/usr/bin/env python3
"""The launcher's hicolor icons from its pixel art: the icon's grid drawn at
whole multiples of its cells, so every size stays crisp.

    icones.py GRADE.txt PASTA_SAIDA NOME TAMANHO...
writes PASTA_SAIDA/<TAMANHO>x<TAMANHO>/apps/NOME.png for each size, which
must be a whole multiple of the grid's width."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui", "arte"))
from gerar_png import ler_fonte, pixels, png  # noqa: E402


def main(grade, saida, nome, tamanhos):
    _, quadros, paleta, grades = ler_fonte(grade)
    largura = len(grades[0][0])
    for t in map(int, tamanhos):
        if t % largura:
            sys.exit(f"{t} is not a multiple of the grid's {largura} cells")
        pasta = os.path.join(saida, f"{t}x{t}", "apps")
        os.makedirs(pasta, exist_ok=True)
        with open(os.path.join(pasta, nome + ".png"), "wb") as f:
            f.write(png(pixels(t // largura, 1, paleta, grades[:1])))


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:])
