// A small PNG reader for comparing screenshots: 8-bit RGB or RGBA,
// non-interlaced (what Chromium writes), to RGBA pixels.
import { inflateSync } from "node:zlib";

export function lerPNG(dados) {
  let pos = 8, largura = 0, altura = 0, tipo = 0;
  const idat = [];
  while (pos < dados.length) {
    const n = dados.readUInt32BE(pos);
    const nome = dados.toString("latin1", pos + 4, pos + 8);
    const corpo = dados.subarray(pos + 8, pos + 8 + n);
    if (nome === "IHDR") {
      largura = corpo.readUInt32BE(0);
      altura = corpo.readUInt32BE(4);
      if (corpo[8] !== 8 || corpo[12] !== 0) throw new Error("only 8-bit non-interlaced PNGs");
      tipo = corpo[9];
    } else if (nome === "IDAT") idat.push(corpo);
    pos += 12 + n;
  }
  const canais = { 2: 3, 6: 4 }[tipo];
  if (!canais) throw new Error("only RGB or RGBA PNGs");
  const cru = inflateSync(Buffer.concat(idat));
  const linha = largura * canais;
  const px = Buffer.alloc(largura * altura * 4);
  let anterior = Buffer.alloc(linha);
  for (let y = 0; y < altura; y++) {
    const filtro = cru[y * (linha + 1)];
    const atual = Buffer.from(cru.subarray(y * (linha + 1) + 1, (y + 1) * (linha + 1)));
    for (let i = 0; i < linha; i++) {
      const a = i >= canais ? atual[i - canais] : 0, b = anterior[i], c = i >= canais ? anterior[i - canais] : 0;
      let v = 0;
      if (filtro === 1) v = a;
      else if (filtro === 2) v = b;
      else if (filtro === 3) v = (a + b) >> 1;
      else if (filtro === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      atual[i] = (atual[i] + v) & 255;
    }
    for (let x = 0; x < largura; x++) {
      for (let k = 0; k < 4; k++) px[(y * largura + x) * 4 + k] = k < canais ? atual[x * canais + k] : 255;
    }
    anterior = atual;
  }
  return { largura, altura, px };
}

// The share of pixels whose colour differs by more than `limiar` in any channel.
export function diferenca(a, b, limiar = 48) {
  if (a.largura !== b.largura || a.altura !== b.altura) return 1;
  let diferentes = 0;
  for (let i = 0; i < a.px.length; i += 4) {
    if (Math.abs(a.px[i] - b.px[i]) > limiar || Math.abs(a.px[i + 1] - b.px[i + 1]) > limiar ||
        Math.abs(a.px[i + 2] - b.px[i + 2]) > limiar) diferentes++;
  }
  return diferentes / (a.largura * a.altura);
}
