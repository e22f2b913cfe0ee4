// The voice script in real Chromium: three browsers, each with a fake
// microphone playing its own tone, in one party of the reference service
// (quorvintel-servico on loopback). A relay shim plays the host's part: it
// posts each vozChamar to the voice API with the member's key, the way the
// launcher does, and hands the reply back as vozResposta. Audio flows over
// real WebRTC connections on this machine.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { execFileSync, spawn } from 'node:child_process';
import http from 'node:http';
import net from 'node:net';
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

const SERVICO = process.env.SERVICO_EXE || path.resolve('build/quorvintel-servico');

async function portaLivre() {
  const s = net.createServer();
  await new Promise((r) => s.listen(0, '127.0.0.1', r));
  const porta = s.address().port;
  await new Promise((r) => s.close(r));
  return porta;
}

// The reference service with one party of the given characters, each on an
// account of its own; gives the base address and each character's key.
async function servicoComParty(pasta, nomes) {
  // Only conta-criar reads stdin (the password); writing to the others could
  // meet a closed pipe.
  const admin = (args, senha) => execFileSync(SERVICO, [...args, '--dados', pasta],
    senha ? { input: senha + '\n' } : { stdio: ['ignore', 'pipe', 'pipe'] });
  for (const nome of nomes) {
    admin(['conta-criar', nome.toLowerCase()], 'senha-123');
    admin(['personagem-criar', nome.toLowerCase(), nome]);
    admin(['grupo-entrar', 'party-1', nome]);
  }
  // The port is picked here and may be taken by someone else before the
  // service binds it: only its own "Servindo em" line proves it is ours.
  let processo = null;
  let base = null;
  for (let tentativa = 0; !processo && tentativa < 10; tentativa++) {
    const porta = await portaLivre();
    const p = spawn(SERVICO, ['servir', '--dados', pasta, '--endereco', `127.0.0.1:${porta}`],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    const escutando = await new Promise((resolve) => {
      let saida = '';
      p.stdout.on('data', (d) => {
        saida += d;
        if (saida.includes('Servindo em')) resolve(true);
      });
      p.once('exit', () => resolve(false));
    });
    if (escutando) {
      processo = p;
      base = `http://127.0.0.1:${porta}`;
    }
  }
  assert.ok(processo, 'the reference service could not listen');
  const chaves = {};
  for (const nome of nomes) {
    const r = await fetch(base + '/launcher_api.php?acao=login', {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ login: nome.toLowerCase(), senha: 'senha-123' }).toString(),
    });
    const corpo = await r.json();
    assert.ok(corpo.chave, `login of ${nome}: ${JSON.stringify(corpo)}`);
    chaves[nome] = corpo.chave;
  }
  return { base, chaves, processo };
}

// What the launcher's relay does with one call: a form in name order, the
// key in X-Chave, the reply object with the HTTP status added.
async function relay(base, chave, acao, campos) {
  const ordenados = Object.entries(campos).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  try {
    const r = await fetch(`${base}/voz_api.php?acao=${acao}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded', 'X-Chave': chave },
      body: new URLSearchParams(ordenados).toString(),
    });
    let resposta = { ok: false };
    try {
      const v = JSON.parse(await r.text());
      if (v && typeof v === 'object' && !Array.isArray(v)) resposta = v;
    } catch (e) {
      // not JSON: the failure reply stands
    }
    resposta.status = r.status;
    return resposta;
  } catch (e) {
    return { ok: false };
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
const processos = [];
after(async () => {
  for (const n of navegadores) await n.close().catch(() => {});
  for (const p of processos) p.kill();
  servidor.close();
  fs.rmSync(temp, { recursive: true, force: true });
});

// Signals posted by the pages, as [from, to, type] by member id.
const postados = [];

async function abrir(servico, nome, hz) {
  const wav = path.join(temp, `tom-${hz}.wav`);
  tom(wav, hz);
  const args = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
    `--use-file-for-fake-audio-capture=${wav}`, '--autoplay-policy=no-user-gesture-required',
    '--disable-features=WebRtcHideLocalIpsWithMdns'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const navegador = await chromium.launch({ executablePath: CHROMIUM, args, headless: true });
  navegadores.push(navegador);
  const pagina = await navegador.newPage();
  pagina.on('console', (m) => { if (m.type() === 'error') console.log(`[${nome}]`, m.text()); });
  let eu = null;
  await pagina.exposeFunction('vozChamar', (acao, campos) => {
    if (acao === 'estado') pagina.ultimoPoll = Date.now();
    relay(servico.base, servico.chaves[nome], acao, campos).then((resposta) => {
      if (acao === 'estado' && resposta.ok) eu = resposta.eu;
      if (acao === 'sinal') postados.push([eu, Number(campos.para), campos.tipo]);
      return pagina.evaluate(([a, r]) => vozResposta(a, r), [acao, resposta]);
    }).catch(() => {});
    return null;
  });
  await pagina.goto(base);
  // The host's clock, faster than 1.5 s in a room so the test does not crawl.
  // Out of a room it ticks at the host's 1.5 s, so that polls there (every
  // 5th tick) keep further apart than the 4 s by which the service tells a
  // launcher back in a room from one that only looks for one.
  let parado = false;
  const bater = async () => {
    let fora = false;
    try {
      fora = await pagina.evaluate('vozTick(), vozInterno.voz.sala === null');
    } catch (e) {
      // the page is closing
    }
    if (!parado) setTimeout(bater, fora ? 1500 : 200);
  };
  bater();
  pagina.once('close', () => { parado = true; });
  navegador.once('disconnected', () => { parado = true; });
  pagina.eu = async () => pagina.evaluate(() => vozInterno.voz.eu);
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
  const fim = Date.now() + 40000;
  let ultimo = null;
  while (Date.now() < fim) {
    ultimo = await ouvir(pagina, de);
    if (ultimo.nivel > 0.02 && Math.abs(ultimo.hz - hzEsperado) < 150) return ultimo;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`never heard ${hzEsperado} Hz from member ${de}; last: ${JSON.stringify(ultimo)}`);
}

test('três launchers na mesma party: cada par conecta uma vez, pelo id menor, e todos se ouvem', { timeout: 120000 }, async () => {
  const nomes = ['Ana', 'Bia', 'Caio'];
  const servico = await servicoComParty(path.join(temp, 'servico'), nomes);
  processos.push(servico.processo);
  const tons = [500, 1500, 2500];
  const paginas = [];
  for (let i = 0; i < 3; i++) paginas.push(await abrir(servico, nomes[i], tons[i]));
  for (const p of paginas) await p.waitForFunction(() => vozInterno.voz.eu > 0, null, { timeout: 20000 });
  const ids = [];
  for (const p of paginas) ids.push(await p.eu());
  const tomDe = new Map(ids.map((id, i) => [id, tons[i]]));

  for (const [i, p] of paginas.entries()) {
    for (const outro of ids.filter((o) => o !== ids[i])) {
      await p.waitForFunction((o) => {
        const peer = vozInterno.voz.peers.get(o);
        return peer && (peer.estado === 'connected' || peer.estado === 'completed');
      }, outro, { timeout: 60000 });
    }
    await p.waitForFunction(() => document.getElementById('voz-status').textContent === '● CONECTADO');
  }
  const pares = (tipo) => postados.filter(([, , t]) => t === tipo).map(([de, para]) => [de, para]);
  const ofertas = pares('offer');
  assert.equal(ofertas.length, 3, JSON.stringify(postados));
  for (const [de, para] of ofertas) assert.ok(de < para, `offer ${de}>${para} from the larger id`);
  assert.equal(new Set(ofertas.map((o) => o.join('>'))).size, 3);
  assert.deepEqual(pares('answer').map(([de, para]) => `${para}>${de}`).sort(), ofertas.map((o) => o.join('>')).sort());

  // Everyone holds the push-to-talk key: each hears each other's own tone.
  for (const p of paginas) await p.evaluate('pttTecla(true)');
  for (const [i, p] of paginas.entries()) {
    for (const outro of ids.filter((o) => o !== ids[i])) await esperarOuvir(p, outro, tomDe.get(outro));
  }

  // Leaving says bye to both others and "sair"; they close their peers to the leaver only.
  const antes = postados.length;
  await paginas[0].evaluate('vozBotaoSair()');
  // The shim writes a signal down once the service has answered it.
  for (const fim = Date.now() + 15000; postados.length < antes + 2 && Date.now() < fim;) {
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.deepEqual(postados.slice(antes).map(([de, para, t]) => `${de}>${para} ${t}`).sort(),
    [`${ids[0]}>${ids[1]} bye`, `${ids[0]}>${ids[2]} bye`].sort());
  for (const p of paginas.slice(1)) {
    await p.waitForFunction((o) => !vozInterno.voz.peers.has(o), ids[0], { timeout: 15000 });
  }
  assert.equal(await paginas[0].evaluate(() => vozInterno.voz.mic), null);
  assert.equal(await paginas[1].evaluate((o) => vozInterno.voz.peers.has(o), ids[2]), true);
});

// Packets of the member's audio that this page has received so far on its
// current connection to it (0 without one).
const pacotes = (pagina, id) => pagina.evaluate(async (de) => {
  const p = vozInterno.voz.peers.get(de);
  if (!p) return 0;
  let n = 0;
  (await p.pc.getStats()).forEach((s) => { if (s.type === 'inbound-rtp' && s.kind === 'audio') n += s.packetsReceived; });
  return n;
}, id);

const conectadoA = (pagina, id, timeout) => pagina.waitForFunction((o) => {
  const peer = vozInterno.voz.peers.get(o);
  return !!peer && (peer.estado === 'connected' || peer.estado === 'completed');
}, id, { timeout });

// Audio flows when packets keep arriving on the connection as it is now.
async function esperarAudio(pagina, de) {
  const fim = Date.now() + 20000;
  let antes = await pacotes(pagina, de);
  while (Date.now() < fim) {
    await new Promise((r) => setTimeout(r, 250));
    const agora = await pacotes(pagina, de);
    if (antes > 0 && agora > antes) return;
    antes = agora;
  }
  assert.fail(`no audio packets from member ${de}`);
}

test('sair e voltar da voz 20 vezes seguidas: reconecta sempre, com áudio nos dois sentidos', { timeout: 600000 }, async () => {
  const nomes = ['Dora', 'Edu'];
  const servico = await servicoComParty(path.join(temp, 'servico-volta'), nomes);
  processos.push(servico.processo);
  const paginas = [];
  for (const [i, nome] of nomes.entries()) paginas.push(await abrir(servico, nome, 700 + i * 1000));
  for (const p of paginas) await p.waitForFunction(() => vozInterno.voz.eu > 0, null, { timeout: 20000 });
  const ids = [await paginas[0].eu(), await paginas[1].eu()];
  for (const p of paginas) await p.evaluate('pttTecla(true)');
  await conectadoA(paginas[0], ids[1], 60000);
  await conectadoA(paginas[1], ids[0], 60000);

  for (let volta = 1; volta <= 20; volta++) {
    // The one who calls (the smaller id) and the other take turns at leaving.
    const sai = volta % 2;
    const fica = 1 - sai;
    try {
      await paginas[sai].evaluate('vozBotaoSair()');
      await paginas[fica].waitForFunction((o) => !vozInterno.voz.peers.has(o), ids[sai], { timeout: 15000 });
      // A caller that comes back a while after its last poll calls at its
      // first poll, while the service lists it as out of voice until its
      // second one.
      if (ids[sai] < ids[fica]) {
        while (Date.now() - paginas[sai].ultimoPoll < 4500) await new Promise((r) => setTimeout(r, 100));
      }
      await paginas[sai].evaluate('vozBotaoSair()');
      await conectadoA(paginas[sai], ids[fica], 60000);
      await conectadoA(paginas[fica], ids[sai], 60000);
      await esperarAudio(paginas[sai], ids[fica]);
      await esperarAudio(paginas[fica], ids[sai]);
      for (const p of paginas) {
        await p.waitForFunction(() => document.getElementById('voz-status').textContent === '● CONECTADO');
      }
    } catch (e) {
      const estados = await Promise.all(paginas.map((p) => p.evaluate(() =>
        [...vozInterno.voz.peers.values()].map((x) => [x.id, x.estado, x.pc.signalingState]))));
      assert.fail(`rejoin ${volta} (member ${ids[sai]} left): ${e.message}; peers ${JSON.stringify(estados)}`);
    }
  }
});
