// The voice script's rules, run against the stand-in page of ambiente.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { criarAmbiente, Fluxo, Trilha } from './ambiente.mjs';

const membro = (id, nome, naVoz = true, eu = false) => ({ id, nome, na_voz: naVoz, eu });
const sala = (eu, membros, sinais = [], extra = {}) => ({ ok: true, sala: 7, eu, membros, sinais, ...extra });

test('o tick só pergunta com conta, fora da sala a cada 5 e nunca com um estado em voo', async () => {
  const p = criarAmbiente();
  p.ctx.config.conta = '';
  for (let i = 0; i < 10; i++) p.ctx.vozTick();
  assert.equal(p.registro.chamadas.length, 0);

  p.ctx.config.conta = 'ana';
  for (let i = 0; i < 4; i++) p.ctx.vozTick();
  assert.equal(p.registro.chamadas.length, 0);
  p.ctx.vozTick();
  assert.deepEqual(p.registro.chamadas, [['estado', { desde: '0' }]]);
  for (let i = 0; i < 10; i++) p.ctx.vozTick();  // busy: nothing more
  assert.equal(p.registro.chamadas.length, 1);

  await p.responder(sala(1, [membro(1, 'ana', true, true)], [{ id: 12, de: 9, tipo: 'bye', dados: '' }]));
  p.limparChamadas();
  p.ctx.vozTick();  // inside a room every tick polls
  assert.deepEqual(p.registro.chamadas, [['estado', { desde: '12' }]]);
});

test('uma chamada recusada pela ponte não deixa o tick preso', async () => {
  const p = criarAmbiente();
  p.ctx.vozChamar = async () => { throw 'function arguments mismatch'; };
  for (let i = 0; i < 5; i++) p.ctx.vozTick();
  await new Promise((r) => setImmediate(r));
  assert.equal(p.estado().ocupado, false);
});

test('respostas de outras ações e respostas sem ok são ignoradas', async () => {
  const p = criarAmbiente();
  await p.ctx.vozResposta('sinal', sala(1, [membro(1, 'ana', true, true)]));
  await p.responder({ ok: false, sala: 7 });
  await p.responder(null);
  assert.equal(p.estado().sala, null);
  assert.equal(p.registro.pedidosMic.length, 0);
});

test('só o id menor oferece; sufixos das linhas; sprites repetem a cada cinco', async () => {
  const p = criarAmbiente();
  const membros = [membro(1, 'Bia'), membro(2, 'Ana', true, true), membro(3, 'Caio'), membro(4, 'Duda', false),
    membro(5, 'Eva', false), membro(6, 'Fê', false)];
  await p.responder(sala(2, membros));
  const ofertas = p.sinaisEnviados();
  assert.equal(ofertas.length, 1);
  assert.equal(ofertas[0].para, '3');
  assert.equal(ofertas[0].tipo, 'offer');
  assert.deepEqual(JSON.parse(ofertas[0].dados), { type: 'offer', sdp: 'oferta' });

  // Bia calls (smaller id): until her offer arrives she is on her way too.
  assert.deepEqual(p.nomes(), ['BIA · ligando...', 'ANA (você)', 'CAIO · ligando...', 'DUDA · sem launcher',
    'EVA · sem launcher', 'FÊ · sem launcher']);
  const sprites = p.linhas().map((l) => l.children[0].className);
  assert.equal(sprites[0], 'spr r-maga');
  assert.equal(sprites[5], sprites[0]);
  assert.equal(p.el('voz-status').textContent, '● CONECTADO');
  assert.equal(p.el('voz-status').style.color, 'var(--verde)');
  assert.equal(p.el('voz-lista').hidden, false);
  assert.equal(p.el('voz-espera').style.display, 'none');

  // Once connected the suffix goes.
  p.registro.conexoes[0].mudarEstado('connected');
  assert.equal(p.nomes()[2], 'CAIO');
});

test('microfone: dispositivo salvo primeiro, o padrão se ele sumiu, e SEM MICROFONE se nada abre', async () => {
  const p = criarAmbiente();
  p.ctx.config.vozMic = 'mic-usb';
  p.midia.falharExato = true;
  await p.responder(sala(1, [membro(1, 'ana', true, true)]));
  assert.equal(p.registro.pedidosMic.length, 2);
  assert.deepEqual(p.registro.pedidosMic[0].audio.deviceId, { exact: 'mic-usb' });
  assert.equal(p.registro.pedidosMic[1].audio.deviceId, undefined);
  assert.equal(p.registro.pedidosMic[1].audio.echoCancellation, true);
  assert.equal(p.el('voz-status').textContent, '● CONECTADO');

  const q = criarAmbiente();
  q.midia.falhar = true;
  await q.responder(sala(2, [membro(2, 'ana', true, true), membro(3, 'bia')],
    [{ id: 4, de: 1, tipo: 'offer', dados: '{"type":"offer","sdp":"x"}' }]));
  assert.equal(q.el('voz-status').textContent, '✖ SEM MICROFONE');
  assert.equal(q.el('voz-status').style.color, 'var(--rosa)');
  assert.equal(q.estado().desde, 0, 'signals wait for a microphone');
  assert.equal(q.registro.conexoes.length, 0);
});

test('sinais: offer responde, answer fora de hora e ice sem peer são ignorados, ice antes da descrição espera', async () => {
  const p = criarAmbiente();
  const membros = [membro(1, 'bia'), membro(2, 'ana', true, true), membro(3, 'caio')];
  await p.responder(sala(2, membros, [
    { id: 5, de: 1, tipo: 'offer', dados: '{"type":"offer","sdp":"de-1"}' },
    { id: 6, de: 9, tipo: 'ice', dados: '{"candidate":"x"}' },
    { id: 7, de: 1, tipo: 'answer', dados: '{"type":"answer","sdp":"tarde"}' },
    { id: 8, de: 1, tipo: 'ruim', dados: '{' },
    { id: 9, de: 1, tipo: 'xyz', dados: '' },
  ]));
  const enviados = p.sinaisEnviados();
  assert.deepEqual(enviados.map((s) => [s.para, s.tipo]), [['1', 'answer'], ['3', 'offer']]);
  const comBia = p.registro.conexoes[0];
  assert.deepEqual(comBia.remoteDescription, { type: 'offer', sdp: 'de-1' });
  assert.equal(p.estado().desde, 9, 'a malformed signal is passed over');
  assert.ok(p.registro.logs.length >= 1, 'the malformed signal is logged');

  // An ice before the answer to our offer waits, then goes in with the answer.
  const comCaio = p.registro.conexoes[1];
  await p.responder(sala(2, membros, [{ id: 10, de: 3, tipo: 'ice', dados: '{"candidate":"c1"}' }]));
  assert.deepEqual(comCaio.candidatos, []);
  await p.responder(sala(2, membros, [{ id: 11, de: 3, tipo: 'answer', dados: '{"type":"answer","sdp":"r"}' }]));
  assert.deepEqual(comCaio.candidatos, [{ candidate: 'c1' }]);
  await p.responder(sala(2, membros, [{ id: 12, de: 3, tipo: 'ice', dados: '{"candidate":"c2"}' }]));
  assert.deepEqual(comCaio.candidatos, [{ candidate: 'c1' }, { candidate: 'c2' }]);

  // A new offer from a member that has a peer replaces it.
  await p.responder(sala(2, membros, [{ id: 13, de: 1, tipo: 'offer', dados: '{"type":"offer","sdp":"de novo"}' }]));
  assert.equal(comBia.fechada, true);
  assert.equal(p.estado().peers.get(1).pc, p.registro.conexoes[2]);
  // A bye closes it.
  await p.responder(sala(2, membros, [{ id: 14, de: 1, tipo: 'bye', dados: '' }]));
  assert.equal(p.estado().peers.has(1), false);
});

test('voltar para a mesma sala não trata de novo os sinais de antes de sair; outra sala começa do zero', async () => {
  const p = criarAmbiente();
  const membros = [membro(1, 'bia'), membro(2, 'ana', true, true)];
  const antigos = [
    { id: 5, de: 1, tipo: 'offer', dados: '{"type":"offer","sdp":"de-1"}' },
    { id: 6, de: 1, tipo: 'bye', dados: '' },
  ];
  await p.responder(sala(2, membros, antigos));
  assert.equal(p.estado().desde, 6);

  p.ctx.vozBotaoSair();  // out of voice
  p.ctx.vozBotaoSair();  // and back
  p.limparChamadas();
  p.ctx.vozTick();
  assert.deepEqual(p.registro.chamadas, [['estado', { desde: '0' }]], 'asked from the start, like any new room');
  // The service hands the old signals over again, with one sent meanwhile.
  const novo = { id: 9, de: 1, tipo: 'offer', dados: '{"type":"offer","sdp":"nova"}' };
  await p.responder(sala(2, membros, [...antigos, novo]));
  assert.deepEqual(p.sinaisEnviados().map((s) => [s.para, s.tipo]), [['1', 'answer']], 'only the new offer is answered');
  assert.deepEqual(p.estado().peers.get(1).pc.remoteDescription, { type: 'offer', sdp: 'nova' });
  assert.equal(p.estado().desde, 9);

  // Another room has signals of its own: none is passed over.
  p.limparChamadas();
  await p.responder(sala(2, membros, antigos, { sala: 8 }));
  const respostas = p.sinaisEnviados().filter((s) => s.tipo === 'answer');
  assert.deepEqual(respostas.map((s) => s.para), ['1'], 'the old room is closed with a bye, the offer here answered');
});

test('falha de ICE: aviso de rede, sem conexão e nova oferta só depois de 15 s', async () => {
  const p = criarAmbiente();
  const membros = [membro(1, 'ana', true, true), membro(2, 'bia')];
  await p.responder(sala(1, membros));
  p.registro.conexoes[0].mudarEstado('failed');
  assert.equal(p.registro.conexoes[0].fechada, true);
  assert.equal(p.el('voz-status').textContent, '✖ VOZ INDISPONÍVEL NA SUA REDE');
  assert.equal(p.nomes()[1], 'BIA · sem conexão');

  p.limparChamadas();
  p.relogio.agora += 15000;
  await p.responder(sala(1, membros));
  assert.equal(p.sinaisEnviados().length, 0);
  p.relogio.agora += 1;
  await p.responder(sala(1, membros));
  assert.deepEqual(p.sinaisEnviados().map((s) => s.tipo), ['offer']);
  assert.equal(p.nomes()[1], 'BIA · ligando...');
  p.registro.conexoes[1].mudarEstado('connected');
  assert.equal(p.el('voz-status').textContent, '● CONECTADO');
});

test('membro que sai da voz perde o peer; sala null ou outra sala encerram tudo com bye', async () => {
  const p = criarAmbiente();
  await p.responder(sala(1, [membro(1, 'ana', true, true), membro(2, 'bia'), membro(3, 'caio')]));
  await p.responder(sala(1, [membro(1, 'ana', true, true), membro(2, 'bia', false), membro(3, 'caio')]));
  assert.equal(p.registro.conexoes[0].fechada, true);
  assert.deepEqual([...p.estado().peers.keys()], [3]);

  p.limparChamadas();
  const mic = p.estado().mic;
  await p.responder(sala(1, [membro(1, 'ana', true, true), membro(3, 'caio')], [], { sala: 8 }));
  assert.deepEqual(p.sinaisEnviados().map((s) => [s.para, s.tipo, s.dados]), [['3', 'bye', ''], ['3', 'offer', s3()]]);
  assert.ok(mic.getTracks().every((t) => t.parada), 'the old room released its microphone');

  p.limparChamadas();
  await p.responder({ ok: true, sala: null });
  assert.deepEqual(p.sinaisEnviados().map((s) => [s.para, s.tipo]), [['3', 'bye']]);
  assert.equal(p.estado().mic, null);
  assert.equal(p.el('voz-status').textContent, '○ EM ESPERA');
  assert.equal(p.el('voz-lista').hidden, true);

  function s3() { return JSON.stringify({ type: 'offer', sdp: 'oferta' }); }
});

test('uma resposta sem sala conta como sala nova, diferente de sala null', async () => {
  const p = criarAmbiente();
  await p.responder({ ok: true, eu: 1, membros: [membro(1, 'ana', true, true)] });
  assert.equal(p.estado().sala, undefined);
  assert.equal(p.el('voz-status').textContent, '● CONECTADO');
  assert.ok(p.estado().mic);
});

test('sair da voz manda bye e sair; voltar não manda nada', async () => {
  const p = criarAmbiente();
  await p.responder(sala(1, [membro(1, 'ana', true, true), membro(2, 'bia'), membro(3, 'caio')]));
  p.limparChamadas();
  p.ctx.vozBotaoSair();
  assert.deepEqual(p.registro.chamadas, [
    ['sinal', { para: '2', tipo: 'bye', dados: '' }],
    ['sinal', { para: '3', tipo: 'bye', dados: '' }],
    ['sair', {}],
  ]);
  assert.equal(p.el('voz-status').textContent, '○ VOCÊ SAIU DA VOZ');
  assert.equal(p.el('voz-sair-btn').textContent, 'VOLTAR PRA VOZ');
  assert.equal(p.el('voz-mic-btn').disabled, true);
  assert.notEqual(p.el('voz-botoes').style.display, 'none');

  // The next poll comes only at the slow pace, counted from the leave: a
  // quick one would make the service count the player back in voice.
  p.limparChamadas();
  for (let i = 0; i < 4; i++) p.ctx.vozTick();
  assert.deepEqual(p.registro.chamadas, []);
  p.ctx.vozTick();
  assert.deepEqual(p.registro.chamadas, [['estado', { desde: '0' }]]);

  // While out, polls leave everything closed.
  await p.responder(sala(1, [membro(1, 'ana', true, true), membro(2, 'bia')]));
  assert.equal(p.estado().peers.size, 0);

  p.limparChamadas();
  p.ctx.vozBotaoSair();
  assert.equal(p.registro.chamadas.length, 0);
  assert.equal(p.el('voz-sair-btn').textContent, 'SAIR DA VOZ');
  p.ctx.vozTick();  // coming back asks for the room at the next tick
  assert.deepEqual(p.registro.chamadas, [['estado', { desde: '0' }]]);
});

test('apertar para falar liga as trilhas; 60 s seguidos cortam; soltar religa', async () => {
  const p = criarAmbiente();
  await p.responder(sala(1, [membro(1, 'ana', true, true)]));
  const trilha = p.estado().mic.getAudioTracks()[0];
  assert.equal(trilha.enabled, false);
  p.ctx.pttTecla(true);
  assert.equal(trilha.enabled, true);
  p.relogio.agora += 60000;
  p.ctx.medir();
  assert.equal(p.estado().cortado, false, 'exactly 60 s is still allowed');
  p.relogio.agora += 1;
  p.ctx.medir();
  assert.equal(trilha.enabled, false);
  assert.equal(p.el('voz-mic-btn').textContent, 'MIC CORTADO · RELIGAR');
  assert.equal(p.el('voz-mic-btn').style.color, 'var(--rosa)');
  p.ctx.pttTecla(false);
  assert.equal(p.el('voz-mic-btn').textContent, 'MIC: LIGADO');
  p.ctx.pttTecla(true);
  assert.equal(trilha.enabled, true);

  // Muting while talking disables at once and resets the count.
  p.ctx.vozBotaoMic();
  assert.equal(trilha.enabled, false);
  assert.equal(p.estado().inicioFala, 0);
  assert.equal(p.el('voz-mic-btn').textContent, 'MIC: DESLIGADO');
});

test('voz aberta: liga acima de 0.04, desliga 800 ms depois, e a tecla não conta', async () => {
  const p = criarAmbiente();
  p.ctx.config.vozModo = 'aberta';
  await p.responder(sala(1, [membro(1, 'ana', true, true), membro(2, 'bia')]));
  const trilha = p.estado().mic.getAudioTracks()[0];
  p.ctx.pttTecla(true);
  assert.equal(trilha.enabled, false);

  p.niveis.set(p.estado().micEscuta, 0.05);
  p.ctx.medir();
  assert.equal(trilha.enabled, true);
  const barrasEu = p.linhas()[0].querySelectorAll('.voz-barra');
  assert.ok(barrasEu.every((b) => b.classList.contains('falando') && b.style.background === 'var(--verde)'));

  p.niveis.set(p.estado().micEscuta, 0.01);
  p.relogio.agora += 799;
  p.ctx.medir();
  assert.equal(trilha.enabled, true);
  p.relogio.agora += 1;
  p.ctx.medir();
  assert.equal(trilha.enabled, false);
  assert.ok(barrasEu.every((b) => !b.classList.contains('falando') && b.style.background === 'var(--roxo)'));
  assert.equal(p.el('voz-dica').textContent, 'Voz aberta: é só falar');
});

test('barras de quem fala pelo analisador do peer', async () => {
  const p = criarAmbiente();
  await p.responder(sala(1, [membro(1, 'ana', true, true), membro(2, 'bia')]));
  const pc = p.registro.conexoes[0];
  const remoto = new Fluxo([new Trilha('remoto')]);
  pc.ontrack({ streams: [remoto], track: remoto.trilhas[0] });
  assert.equal(p.estado().peers.get(2).audio.srcObject, remoto);
  assert.equal(p.estado().peers.get(2).audio.volume, 0.8);
  p.niveis.set(remoto, 0.03);
  p.ctx.medir();
  const barrasBia = p.linhas()[1].querySelectorAll('.voz-barra');
  assert.ok(barrasBia.every((b) => b.classList.contains('falando')));
});

test('painel: sem conta, dica com o nome da tecla, e aviso quando apertar para falar não funciona', () => {
  const p = criarAmbiente();
  p.ctx.config.conta = '';
  p.ctx.renderVoz();
  assert.equal(p.el('voz-status').textContent, '○ ENTRE NA CONTA');
  assert.equal(p.el('voz-status').style.color, 'var(--apagado)');
  assert.equal(p.el('voz-botoes').style.display, 'none');
  assert.equal(p.el('voz-dica').textContent, 'Segure MOUSE 4 para falar');
  p.ctx.config.vozTeclaNome = '';
  p.ctx.renderVoz();
  assert.equal(p.el('voz-dica').textContent, 'Segure MOUSE 4 para falar');
  p.ctx.config.vozTeclaNome = 'F5';
  p.ctx.vozSemTecla();
  assert.equal(p.el('voz-dica').textContent, 'Apertar para falar não funciona nesta sessão: use a voz aberta');
});

test('sem o markup do painel o script não quebra', async () => {
  const p = criarAmbiente({ markup: false });
  await p.responder(sala(1, [membro(1, 'ana', true, true), membro(2, 'bia')]));
  p.ctx.medir();
  p.ctx.pintarTeste();
  assert.equal(p.sinaisEnviados().length, 1);
});

test('medidor e barra de teste só têm relógio enquanto há o que medir', async () => {
  const p = criarAmbiente();
  const periodos = () => [...p.registro.intervalos.values()].map((i) => i.ms).sort();
  const tique = () => { for (const i of [...p.registro.intervalos.values()]) i.f(); };
  assert.deepEqual(periodos(), [], 'a resting page wakes for nothing');

  await p.responder(sala(1, [membro(1, 'ana', true, true), membro(2, 'bia')]));
  assert.deepEqual(periodos(), [120]);
  p.ctx.vozBotaoSair();
  tique();  // the last tick clears the bars, then the meter stops
  assert.deepEqual(periodos(), []);

  await p.ctx.vozAbrirConfig();
  assert.deepEqual(periodos(), [100]);
  p.ctx.vozFecharConfig();
  tique();
  assert.deepEqual(periodos(), []);
});

test('configurações: lista de microfones, barra de teste, troca de tecla e salvar', async () => {
  const p = criarAmbiente();
  p.ctx.config.vozMic = 'usb-2';
  p.midia.aparelhos = [
    { kind: 'audioinput', deviceId: 'default', label: 'Padrão' },
    { kind: 'audioinput', deviceId: 'communications', label: 'Comunicações' },
    { kind: 'audioinput', deviceId: 'usb-1', label: '' },
    { kind: 'audiooutput', deviceId: 'fone', label: 'Fone' },
    { kind: 'audioinput', deviceId: 'usb-2', label: 'Headset' },
  ];
  await p.ctx.vozAbrirConfig();
  const sel = p.el('voz-mic');
  assert.deepEqual(sel.children.map((o) => [o.value, o.textContent]),
    [['', 'Padrão do Windows'], ['usb-1', 'Microfone 1'], ['usb-2', 'Headset']]);
  assert.equal(sel.value, 'usb-2');
  assert.deepEqual(p.registro.pedidosMic.at(-1), { audio: { deviceId: { exact: 'usb-2' } } });
  assert.equal(p.el('voz-tecla-btn').textContent, 'MOUSE 4 · TROCAR');
  assert.equal(p.el('voz-volume').value, '80');
  assert.equal(p.el('modo-ptt').classList.contains('ouro'), true);
  assert.equal(p.el('modo-aberta').classList.contains('ouro'), false);

  // Test bar: level 0.1 lights 12 segments: 9 green, 3 gold.
  p.niveis.set(p.interno.vozTeste, 0.1);
  p.ctx.pintarTeste();
  const cores = p.el('voz-teste').children.map((s) => s.style.background);
  assert.deepEqual(cores.slice(0, 13), [...Array(9).fill('var(--verde)'), ...Array(3).fill('var(--ouro)'), '#2a1840']);

  p.ctx.vozTrocarTecla();
  assert.equal(p.el('voz-tecla-btn').textContent, 'APERTE A TECLA... (ESC CANCELA)');
  assert.equal(p.registro.capturas, 1);
  p.ctx.teclaCapturada(null);
  assert.equal(p.el('voz-tecla-btn').textContent, 'MOUSE 4 · TROCAR');
  p.ctx.teclaCapturada({ codigo: 'VK65', nome: 'A' });
  assert.equal(p.el('voz-tecla-btn').textContent, 'A · TROCAR');

  p.ctx.vozModoTela('aberta');
  assert.equal(p.el('voz-modo').value, 'aberta');
  assert.equal(p.el('modo-ptt').classList.contains('ouro'), false);
  assert.equal(p.el('modo-aberta').classList.contains('ouro'), true);
  p.el('voz-volume').value = '35';
  sel.value = 'usb-1';
  await p.ctx.vozSalvar();
  assert.deepEqual(p.registro.salvos, [['usb-1', 'aberta', 'VK65', 35]]);
  assert.equal(p.ctx.config.vozTeclaNome, 'A');
  assert.equal(p.ctx.config.vozVolume, 35);

  const teste = p.interno.vozTeste;
  p.ctx.vozFecharConfig();
  assert.ok(teste.getTracks().every((t) => t.parada));
  assert.equal(p.interno.vozTeste, null);
});

test('configurações: microfone salvo que sumiu deixa a lista sem seleção e sem barra de teste', async () => {
  const p = criarAmbiente();
  p.ctx.config.vozMic = 'sumiu';
  p.midia.falharExato = true;
  p.midia.aparelhos = [{ kind: 'audioinput', deviceId: 'usb-1', label: 'USB' }];
  await p.ctx.vozAbrirConfig();
  assert.equal(p.interno.vozTesteAnal, null);
  assert.equal(p.el('voz-mic').selectedIndex, -1);
  assert.equal(p.el('voz-mic').value, '');
});

test('salvar com outro microfone dentro da sala fecha a sala e reconecta no próximo poll', async () => {
  const p = criarAmbiente();
  await p.responder(sala(1, [membro(1, 'ana', true, true), membro(2, 'bia')]));
  await p.ctx.vozAbrirConfig();
  p.el('voz-mic').appendChild(Object.assign(p.ctx.document.createElement('option'), { value: 'novo' }));
  p.el('voz-mic').value = 'novo';
  p.limparChamadas();
  await p.ctx.vozSalvar();
  assert.deepEqual(p.sinaisEnviados().map((s) => s.tipo), ['bye']);
  assert.equal(p.estado().sala, null);
  assert.equal(p.ctx.config.vozMic, 'novo');

  // A failed save still applies the values and then reports the error.
  p.ctx.erroSalvar = 'Sem espaço no disco.';
  p.el('voz-volume').value = '10';
  await assert.rejects(p.ctx.vozSalvar(), (e) => e === 'Sem espaço no disco.');
  assert.equal(p.ctx.config.vozVolume, 10);
});

test('oferta de quem o serviço ainda dá como fora da voz: responde e mantém a conexão', async () => {
  const p = criarAmbiente();
  // Bia (1) came back to voice and called at once; the service counts her in
  // only from her second poll.
  const foraDaVoz = [membro(1, 'bia', false), membro(2, 'ana', true, true)];
  await p.responder(sala(2, foraDaVoz, [{ id: 3, de: 1, tipo: 'offer', dados: '{"type":"offer","sdp":"volta"}' }]));
  assert.deepEqual(p.sinaisEnviados().map((s) => [s.para, s.tipo]), [['1', 'answer']]);
  assert.equal(p.registro.conexoes[0].fechada, false, 'the answered connection stays');
  assert.deepEqual(p.nomes(), ['BIA · ligando...', 'ANA (você)']);

  // Still listed as out at the next poll: the connection is kept.
  p.relogio.agora += 1500;
  await p.responder(sala(2, foraDaVoz));
  assert.equal(p.registro.conexoes[0].fechada, false);
  p.registro.conexoes[0].mudarEstado('connected');
  assert.deepEqual(p.nomes(), ['BIA', 'ANA (você)']);

  // Counted in by the service, then out again for real: closed.
  await p.responder(sala(2, [membro(1, 'bia'), membro(2, 'ana', true, true)]));
  await p.responder(sala(2, foraDaVoz));
  assert.equal(p.registro.conexoes[0].fechada, true);
  assert.deepEqual(p.nomes(), ['BIA · sem launcher', 'ANA (você)']);

  // An old offer proves nothing: 15 s later an out member is out.
  const q = criarAmbiente();
  await q.responder(sala(2, foraDaVoz, [{ id: 3, de: 1, tipo: 'offer', dados: '{"type":"offer","sdp":"x"}' }]));
  q.relogio.agora += 15001;
  await q.responder(sala(2, foraDaVoz));
  assert.equal(q.registro.conexoes[0].fechada, true);
});

test('bye de quem eu chamo: nenhuma oferta pela mesma resposta, só pela seguinte se ele seguir na voz', async () => {
  // Bia (2) leaves: her bye reaches Ana's poll before her "sair" reaches the
  // service, so that reply still lists her in voice. An offer made on it
  // would wait at the service and be answered when Bia comes back.
  const casos = [
    { nome: 'left voice', depois: false, oferta: [] },
    { nome: 'changed microphone, still in voice', depois: true, oferta: [['2', 'offer']] },
  ];
  for (const c of casos) {
    const p = criarAmbiente();
    await p.responder(sala(1, [membro(1, 'ana', true, true), membro(2, 'bia')]));
    p.registro.conexoes[0].mudarEstado('connected');
    p.limparChamadas();
    await p.responder(sala(1, [membro(1, 'ana', true, true), membro(2, 'bia')],
      [{ id: 39, de: 2, tipo: 'bye', dados: '' }]));
    assert.equal(p.registro.conexoes[0].fechada, true, c.nome);
    assert.deepEqual(p.sinaisEnviados(), [], `${c.nome}: not called back on the reply that carried the bye`);
    assert.equal(p.nomes()[1], 'BIA · ligando...', c.nome);
    await p.responder(sala(1, [membro(1, 'ana', true, true), membro(2, 'bia', c.depois)]));
    assert.deepEqual(p.sinaisEnviados().map((s) => [s.para, s.tipo]), c.oferta, c.nome);
  }
});

test('segunda resposta à mesma oferta: a conexão pode estar presa à oferta velha, então chama de novo', async () => {
  // Ana's old offer waited at the service while Bia was away; back, Bia
  // answered it, then answered the current one and kept only that
  // connection. Ana's connection took the first answer, the wrong one.
  const p = criarAmbiente();
  const membros = [membro(1, 'ana', true, true), membro(2, 'bia')];
  await p.responder(sala(1, membros));
  const primeira = p.registro.conexoes[0];
  await p.responder(sala(1, membros, [{ id: 41, de: 2, tipo: 'answer', dados: '{"type":"answer","sdp":"velha"}' }]));
  assert.deepEqual(primeira.remoteDescription, { type: 'answer', sdp: 'velha' });
  primeira.mudarEstado('connected');

  p.limparChamadas();
  await p.responder(sala(1, membros, [{ id: 43, de: 2, tipo: 'answer', dados: '{"type":"answer","sdp":"atual"}' }]));
  assert.equal(primeira.fechada, true);
  assert.deepEqual(p.sinaisEnviados().map((s) => [s.para, s.tipo]), [['2', 'offer']], 'called again at once, no bye');
  assert.equal(p.estado().falhas.has(2), false, 'not a failure: no back-off');
  const nova = p.registro.conexoes[1];
  assert.equal(p.estado().peers.get(2).pc, nova);
  await p.responder(sala(1, membros, [{ id: 45, de: 2, tipo: 'answer', dados: '{"type":"answer","sdp":"nova"}' }]));
  assert.deepEqual(nova.remoteDescription, { type: 'answer', sdp: 'nova' });
  assert.equal(nova.fechada, false);

  // One answer delivered twice (the same id) is handled once.
  await p.responder(sala(1, membros, [{ id: 45, de: 2, tipo: 'answer', dados: '{"type":"answer","sdp":"nova"}' }]));
  assert.equal(nova.fechada, false);
});

test('conexão que cai e fica caída, ou que nunca liga, é refeita depois da espera de falha', async () => {
  const membros = [membro(1, 'ana', true, true), membro(2, 'bia')];
  const casos = [
    { nome: 'disconnected over 5 s', estados: ['connected', 'disconnected'], espera: 5001, refeita: true },
    { nome: 'disconnected for 5 s exactly', estados: ['connected', 'disconnected'], espera: 5000, refeita: false },
    { nome: 'disconnected, then back', estados: ['connected', 'disconnected', 'connected'], espera: 60000, refeita: false },
    { nome: 'never connected in 20 s', estados: ['checking'], espera: 20001, refeita: true },
    { nome: 'still checking at 20 s', estados: ['checking'], espera: 20000, refeita: false },
  ];
  for (const c of casos) {
    const p = criarAmbiente();
    await p.responder(sala(1, membros));
    const pc = p.registro.conexoes[0];
    for (const e of c.estados) pc.mudarEstado(e);
    p.relogio.agora += c.espera;
    p.limparChamadas();
    await p.responder(sala(1, membros));
    assert.equal(pc.fechada, c.refeita, c.nome);
    if (!c.refeita) continue;
    assert.equal(p.nomes()[1], 'BIA · sem conexão', c.nome);
    assert.equal(p.el('voz-status').textContent, '✖ VOZ INDISPONÍVEL NA SUA REDE', c.nome);
    assert.deepEqual(p.sinaisEnviados(), [], `${c.nome}: no bye, and no new offer before the back-off`);
    p.relogio.agora += 15001;
    await p.responder(sala(1, membros));
    assert.deepEqual(p.sinaisEnviados().map((s) => [s.para, s.tipo]), [['2', 'offer']], c.nome);
    assert.equal(p.estado().peers.get(2).pc, p.registro.conexoes[1], c.nome);
  }

  // The side that answers gives up too, and takes the caller's next offer.
  const q = criarAmbiente();
  const doLado = [membro(1, 'bia'), membro(2, 'ana', true, true)];
  await q.responder(sala(2, doLado, [{ id: 1, de: 1, tipo: 'offer', dados: '{"type":"offer","sdp":"a"}' }]));
  q.registro.conexoes[0].mudarEstado('disconnected');
  q.relogio.agora += 5001;
  await q.responder(sala(2, doLado));
  assert.equal(q.registro.conexoes[0].fechada, true);
  await q.responder(sala(2, doLado, [{ id: 2, de: 1, tipo: 'offer', dados: '{"type":"offer","sdp":"b"}' }]));
  assert.equal(q.estado().peers.get(1).pc, q.registro.conexoes[1]);
});

test('sair da conta encerra a sala e solta o microfone; a resposta em voo não reabre nada', async () => {
  const p = criarAmbiente();
  await p.responder(sala(1, [membro(1, 'ana', true, true), membro(2, 'bia')]));
  const { mic, micEscuta } = p.estado();
  p.relogio.agora += 1500;
  p.ctx.vozTick();  // a poll goes out and the account goes before it is answered
  p.limparChamadas();
  p.ctx.config.conta = '';
  p.ctx.vozContaSaiu();
  assert.deepEqual(p.registro.chamadas, [['sinal', { para: '2', tipo: 'bye', dados: '' }]]);
  assert.ok([...mic.getTracks(), ...micEscuta.getTracks()].every((t) => t.parada), 'every track stopped');
  assert.equal(p.estado().mic, null);
  assert.equal(p.registro.conexoes[0].fechada, true);
  assert.equal(p.el('voz-status').textContent, '○ ENTRE NA CONTA');
  assert.equal(p.el('voz-lista').hidden, true);
  assert.equal(p.el('voz-botoes').style.display, 'none');

  await p.responder(sala(1, [membro(1, 'ana', true, true), membro(2, 'bia')]));
  assert.equal(p.estado().sala, null);
  assert.equal(p.registro.pedidosMic.length, 1, 'the microphone is not opened again');
  assert.equal(p.registro.conexoes.length, 1);

  // A poll of the old account answered after the next login is dropped too.
  p.ctx.config.conta = 'ana';
  for (let i = 0; i < 5; i++) p.ctx.vozTick();
  assert.equal(p.registro.chamadas.at(-1)[0], 'estado');
  p.ctx.config.conta = '';
  p.ctx.vozContaSaiu();
  p.ctx.config.conta = 'bia';
  await p.responder(sala(1, [membro(1, 'ana', true, true), membro(2, 'bia')]));
  assert.equal(p.estado().sala, null, 'the old account\'s room');

  // Logged in again (after leaving voice before): a fresh start in voice.
  p.ctx.vozBotaoSair();
  p.ctx.vozContaSaiu();
  p.ctx.config.conta = 'ana';
  await p.responder(sala(1, [membro(1, 'ana', true, true), membro(2, 'bia')]));
  assert.equal(p.el('voz-status').textContent, '● CONECTADO');
  assert.equal(p.registro.pedidosMic.length, 2);
});

test('botão do microfone: texto, cor e se responde, em cada estado', async () => {
  const casos = [
    { nome: 'ligado', prepara: () => {}, texto: 'MIC: LIGADO', cor: 'var(--azul)', desligado: false },
    { nome: 'mudo', prepara: (p) => p.ctx.vozBotaoMic(), texto: 'MIC: DESLIGADO', cor: 'var(--rosa)', desligado: false },
    { nome: 'cortado', prepara: (p) => { p.ctx.pttTecla(true); p.relogio.agora += 60001; p.ctx.medir(); },
      texto: 'MIC CORTADO · RELIGAR', cor: 'var(--rosa)', desligado: false },
    { nome: 'fora da voz', prepara: (p) => p.ctx.vozBotaoSair(), texto: 'MIC: DESLIGADO', cor: '', desligado: true },
    { nome: 'sem microfone', semMic: true, prepara: () => {}, texto: 'MIC: INDISPONÍVEL', cor: '', desligado: true },
  ];
  for (const c of casos) {
    const p = criarAmbiente();
    p.midia.falhar = !!c.semMic;
    await p.responder(sala(1, [membro(1, 'ana', true, true)]));
    c.prepara(p);
    const b = p.el('voz-mic-btn');
    assert.deepEqual([b.textContent, b.style.color, b.disabled], [c.texto, c.cor, c.desligado], c.nome);
  }
});

test('sprite pelo nome do personagem quando ele diz a figura, pela posição nos outros', async () => {
  const p = criarAmbiente();
  await p.responder(sala(1, [membro(1, 'Ana', true, true), membro(2, 'Arqueira'), membro(3, 'Paladino'),
    membro(4, 'Clerica'), membro(5, 'Mago Velho'), membro(6, 'Anão')]));
  assert.deepEqual(p.linhas().map((l) => l.children[0].className.replace('spr ', '')),
    ['r-maga', 'r-arqueira', 'r-cavaleiro', 'r-orc', 'r-maga', 'r-anao']);
});
