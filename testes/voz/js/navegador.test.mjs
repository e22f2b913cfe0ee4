// The voice script in real Chromium: two browsers, each with a fake
// microphone playing its own tone, joined through a small stand-in of the
// voice API behind a relay shim that plays the host's part (vozChamar ->
// vozResposta). Audio flows over real WebRTC connections on this machine.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

import { chromium } from 'playwright-core';

import { arquivoVoz } from './ambiente.mjs';

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

// A mono 16-bit WAV of a steady tone broken into beeps (a steady tone alone
// would be taken for noise by the microphone's noise suppression).
function tom(arquivo, hz) {
  const taxa = 48000;
  const n = taxa * 2;
  const dados = Buffer.alloc(n * 2);
  for (let i = 0; i < n; i++) {
    const ligado = Math.floor(i / (taxa * 0.25)) % 2 === 0;
    const v = ligado ? Math.sin((2 * Math.PI * hz * i) / taxa) * 0.6 : 0;
    dados.writeInt16LE(Math.round(v * 32767), i * 2);
  }
  const cab = Buffer.alloc(44);
  cab.write('RIFF', 0); cab.writeUInt32LE(36 + dados.length, 4); cab.write('WAVE', 8);
  cab.write('fmt ', 12); cab.writeUInt32LE(16, 16); cab.writeUInt16LE(1, 20); cab.writeUInt16LE(1, 22);
  cab.writeUInt32LE(taxa, 24); cab.writeUInt32LE(taxa * 2, 28); cab.writeUInt16LE(2, 32); cab.writeUInt16LE(16, 34);
  cab.write('data', 36); cab.writeUInt32LE(dados.length, 40);
  fs.writeFileSync(arquivo, Buffer.concat([cab, dados]));
}

// The voice API as the launcher relies on it: one party room, member ids,
// na_voz from polling, signals in posting order filtered by `desde`.
class SalaFalsa {
  constructor(nomes) {
    this.membros = nomes.map((nome, i) => ({ id: i + 1, nome, na_voz: false }));
    this.sinais = [];
    this.proximo = 1;
    this.postados = [];
  }
  tratar(id, acao, campos) {
    const eu = this.membros.find((m) => m.id === id);
    if (acao === 'estado') {
      eu.na_voz = true;
      const desde = Number(campos.desde || 0);
      return {
        ok: true, sala: 'party-1', eu: id, status: 200,
        membros: this.membros.map((m) => ({ ...m, eu: m.id === id })),
        sinais: this.sinais.filter((s) => s.para === id && s.id > desde)
          .map(({ id: sid, de, tipo, dados }) => ({ id: sid, de, tipo, dados })),
      };
    }
    if (acao === 'sinal') {
      const s = { id: this.proximo++, de: id, para: Number(campos.para), tipo: campos.tipo, dados: campos.dados || '' };
      this.sinais.push(s);
      this.postados.push([s.de, s.para, s.tipo]);
      return { ok: true, status: 200 };
    }
    if (acao === 'sair') {
      eu.na_voz = false;
      return { ok: true, status: 200 };
    }
    return { ok: false, status: 400 };
  }
}

const PAGINA = `<!doctype html><meta charset="utf-8"><title>voz</title>
<style>:root{--ouro:#ffd75e;--rosa:#ff5fa2;--azul:#7fd1ff;--verde:#5fcf8a;--roxo:#3b1d5e;--apagado:#8f7fb8;--texto:#e8e6e1;--lilas:#c9b8ff}</style>
<span id="voz-status">○ EM ESPERA</span><div id="voz-espera"></div><div id="voz-lista" hidden></div>
<div id="voz-botoes" style="display:none"><button id="voz-mic-btn">MIC: LIGADO</button><button id="voz-sair-btn">SAIR DA VOZ</button></div>
<div id="voz-dica"></div>
<script>var config = { conta: "c", vozModo: "ptt", vozTecla: "MOUSE4", vozTeclaNome: "MOUSE 4", vozVolume: 80, vozMic: "" };</script>
<script src="/voz.js"></script>`;

const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'voz-navegador-'));
const servidor = http.createServer((req, res) => {
  if (req.url === '/voz.js') {
    res.writeHead(200, { 'Content-Type': 'text/javascript; charset=utf-8' });
    res.end(fs.readFileSync(arquivoVoz));
  } else {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(PAGINA);
  }
});
await new Promise((r) => servidor.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${servidor.address().port}/`;
const navegadores = [];
after(async () => {
  for (const n of navegadores) await n.close().catch(() => {});
  servidor.close();
  fs.rmSync(temp, { recursive: true, force: true });
});

async function abrir(sala, id, hz) {
  const wav = path.join(temp, `tom-${hz}.wav`);
  tom(wav, hz);
  const args = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
    `--use-file-for-fake-audio-capture=${wav}`, '--autoplay-policy=no-user-gesture-required',
    '--disable-features=WebRtcHideLocalIpsWithMdns'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const navegador = await chromium.launch({ executablePath: CHROMIUM, args, headless: true });
  navegadores.push(navegador);
  const pagina = await navegador.newPage();
  pagina.on('console', (m) => { if (m.type() === 'error') console.log(`[membro ${id}]`, m.text()); });
  await pagina.exposeFunction('vozChamar', (acao, campos) => {
    const resposta = sala.tratar(id, acao, campos);
    setTimeout(() => {
      pagina.evaluate(([a, r]) => vozResposta(a, r), [acao, resposta]).catch(() => {});
    }, 5);
    return null;
  });
  await pagina.goto(base);
  // The host's clock, faster than 1.5 s so the test does not crawl.
  const relogio = setInterval(() => pagina.evaluate('vozTick()').catch(() => {}), 200);
  pagina.once('close', () => clearInterval(relogio));
  navegador.once('disconnected', () => clearInterval(relogio));
  return pagina;
}

// Dominant frequency and level of what a peer's analyser hears.
const ouvir = (pagina, id) => pagina.evaluate((de) => {
  const { voz, nivel, ctxAudio } = vozInterno;
  const p = voz.peers.get(de);
  if (!p || !p.anal) return { nivel: 0, hz: 0 };
  const bins = new Uint8Array(p.anal.frequencyBinCount);
  p.anal.getByteFrequencyData(bins);
  let maior = 0;
  for (let i = 1; i < bins.length; i++) if (bins[i] > bins[maior]) maior = i;
  return { nivel: nivel(p.anal), hz: (maior * ctxAudio.sampleRate) / p.anal.fftSize };
}, id);

async function esperarOuvir(pagina, de, hzEsperado) {
  const fim = Date.now() + 20000;
  let ultimo = null;
  while (Date.now() < fim) {
    ultimo = await ouvir(pagina, de);
    if (ultimo.nivel > 0.02 && Math.abs(ultimo.hz - hzEsperado) < 150) return ultimo;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`never heard ${hzEsperado} Hz from member ${de}; last: ${JSON.stringify(ultimo)}`);
}

test('três launchers na mesma party: cada par conecta uma vez, pelo id menor, e todos se ouvem', { timeout: 120000 }, async () => {
  const sala = new SalaFalsa(['Ana', 'Bia', 'Caio']);
  const tons = { 1: 500, 2: 1500, 3: 2500 };
  const paginas = {};
  for (const id of [1, 2, 3]) paginas[id] = await abrir(sala, id, tons[id]);

  for (const id of [1, 2, 3]) {
    for (const outro of [1, 2, 3].filter((o) => o !== id)) {
      await paginas[id].waitForFunction((o) => {
        const p = vozInterno.voz.peers.get(o);
        return p && (p.estado === 'connected' || p.estado === 'completed');
      }, outro, { timeout: 30000 });
    }
    await paginas[id].waitForFunction(() => document.getElementById('voz-status').textContent === '● CONECTADO');
  }
  const pares = (tipo) => sala.postados.filter(([, , t]) => t === tipo).map(([de, para]) => `${de}>${para}`).sort();
  assert.deepEqual(pares('offer'), ['1>2', '1>3', '2>3']);
  assert.deepEqual(pares('answer'), ['2>1', '3>1', '3>2']);

  // Everyone holds the push-to-talk key: each hears each other's own tone.
  for (const id of [1, 2, 3]) await paginas[id].evaluate('pttTecla(true)');
  for (const id of [1, 2, 3]) {
    for (const outro of [1, 2, 3].filter((o) => o !== id)) await esperarOuvir(paginas[id], outro, tons[outro]);
  }

  // Leaving says bye to both; the others close their peers to the leaver only.
  await paginas[1].evaluate('vozBotaoSair()');
  assert.deepEqual(sala.postados.slice(-2).map(([de, para, t]) => `${de}>${para} ${t}`).sort(), ['1>2 bye', '1>3 bye']);
  for (const id of [2, 3]) await paginas[id].waitForFunction(() => !vozInterno.voz.peers.has(1), null, { timeout: 10000 });
  assert.equal(await paginas[1].evaluate(() => vozInterno.voz.mic), null);
  assert.equal(await paginas[2].evaluate(() => vozInterno.voz.peers.has(3)), true);
});
