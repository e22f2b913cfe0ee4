// Party voice chat. Whoever is in the player's party inside the game is in
// the player's voice room: the host relays polls and connection messages to
// the service (vozChamar -> vozResposta), and the audio flows directly
// between the players' machines over a full mesh of WebRTC connections.
// Only STUN is used; when a network blocks direct connections the panel says
// so. This script also runs the voice panel, the voice settings box and the
// push-to-talk and key-capture events the host sends.
// Everything lives in one closure: the page's inline script has globals of
// its own, and only the functions below are meant to be seen from outside.
(function () {
  'use strict';

  const STUN = [{ urls: ['stun:stun.l.google.com:19302', 'stun:stun.cloudflare.com:3478'] }];
  const LIMITE_FALA_MS = 60000;
  const SPRITES = ['r-maga', 'r-cavaleiro', 'r-arqueira', 'r-orc', 'r-anao'];
  // A character whose name says what it is gets that figure; the others
  // take one by their place in the list.
  const SPRITES_POR_NOME = new Map([
    ['arqueira', 'r-arqueira'], ['arqueiro', 'r-arqueira'],
    ['maga', 'r-maga'], ['mago', 'r-maga'],
    ['cavaleiro', 'r-cavaleiro'], ['cavaleira', 'r-cavaleiro'], ['paladino', 'r-cavaleiro'], ['paladina', 'r-cavaleiro'],
    ['orc', 'r-orc'],
    ['anão', 'r-anao'], ['anã', 'r-anao'], ['anao', 'r-anao'],
  ]);
  const DIVISOR_POLL = 5;            // outside a room only every 5th tick polls
  const ESPERA_FALHA_MS = 15000;     // no new offer this soon after a failed connection
  const ESPERA_ENDERECOS_MS = 3000;  // longest wait for candidate gathering
  // A connection that drops to "disconnected" and stays there this long is
  // given up like a failed one: the browser may never call it "failed", and
  // the other end may have closed its side for good.
  const ESPERA_DESCONECTADO_MS = 5000;
  // A connection that never connects (an answer lost on the way, an offer the
  // other end dropped) is given up after this long, for the same reason.
  const ESPERA_LIGANDO_MS = 20000;
  // How long an offer counts as proof that its sender is in voice while the
  // service still lists it as out (its presence catches up within seconds).
  const VALIDADE_OFERTA_MS = 15000;
  const TAMANHO_ANALISADOR = 512;
  const LIMIAR_VOZ = 0.04;
  const SEGURA_VOZ_MS = 800;
  const LIMIAR_FALANDO = 0.02;
  const PERIODO_MEDIDOR_MS = 120;
  const PERIODO_TESTE_MS = 100;
  const GANHO_TESTE = 120;
  const VOLUME_PADRAO = 80;
  const SEGMENTO_APAGADO = '#2a1840';

  const voz = {
    sala: null,
    eu: 0,
    membros: [],
    peers: new Map(),   // member id -> peer record
    falhas: new Map(),  // member id -> time of the last failed connection
    ofertas: new Map(), // member id -> time of its last offer, while the service lists it as out
    mic: null,
    micEscuta: null,
    micAnal: null,
    desde: 0,
    // The room last left, the member we were there and the last signal
    // handled in it: coming back to the same room must not handle again the
    // signals the service still keeps from before (an old offer answered a
    // second time reaches the caller in the middle of its new offer, and the
    // new connection never comes up).
    deixada: null,
    ocupado: false,
    tick: 0,
    saiu: false,
    mudo: false,
    cortado: false,
    erroMic: false,
    ptt: false,
    vad: false,
    ultimaVoz: 0,
    inicioFala: 0,
  };

  let ctxAudio = null;
  let vozTeste = null;
  let vozTesteAnal = null;
  let teclaNova = null;
  // Set by the host when push-to-talk cannot work in this desktop session.
  let pttIndisponivel = false;
  // Bumped whenever the room closes, so that work still waiting on the platform
  // (a microphone being opened, a description being gathered) can tell that
  // the room it belonged to is gone.
  let geracaoSala = 0;
  // Bumped whenever the settings screen opens or closes, for the same reason.
  let geracaoConfig = 0;
  // Set when the account goes while a poll is in flight: its reply belongs to
  // the account that left and must not reopen the room.
  let descartarResposta = false;
  let pollEmVoo = false;

  // ---- small helpers ----

  function cfg() {
    return (typeof config !== 'undefined' && config) || {};
  }

  function el(id) {
    return document.getElementById(id);
  }

  function conectado(peer) {
    return !!peer && (peer.estado === 'connected' || peer.estado === 'completed');
  }

  function naSala() {
    return voz.sala !== null && !voz.saiu;
  }

  // audio.volume refuses values outside 0..1.
  function volumeDe(percent) {
    const v = typeof percent === 'number' && isFinite(percent) ? percent : VOLUME_PADRAO;
    return Math.min(1, Math.max(0, v / 100));
  }

  // Calls a host binding; a page without the host (or a rejected call) only logs.
  function chamarHost(acao, campos) {
    const falhou = (e) => {
      console.warn('voz: vozChamar ' + acao + ' falhou:', e);
      if (acao === 'estado') {
        voz.ocupado = false;  // no reply will come to clear it
        pollEmVoo = false;
        descartarResposta = false;
      }
    };
    try {
      const p = vozChamar(acao, campos);
      if (p && typeof p.catch === 'function') p.catch(falhou);
    } catch (e) {
      falhou(e);
    }
  }

  function contextoAudio() {
    if (!ctxAudio) ctxAudio = new AudioContext();
    if (ctxAudio.state === 'suspended') ctxAudio.resume().catch(() => {});
    return ctxAudio;
  }

  function analisador(stream) {
    const ctx = contextoAudio();
    const fonte = ctx.createMediaStreamSource(stream);
    const anal = ctx.createAnalyser();
    anal.fftSize = TAMANHO_ANALISADOR;
    fonte.connect(anal);
    return anal;
  }

  // Root mean square of the analyser's current time-domain frame.
  function nivel(anal) {
    if (!anal) return 0;
    const amostras = new Uint8Array(anal.fftSize);
    anal.getByteTimeDomainData(amostras);
    let soma = 0;
    for (const v of amostras) {
      const x = (v - 128) / 128;
      soma += x * x;
    }
    return Math.sqrt(soma / amostras.length);
  }

  function pararStream(stream) {
    if (stream) for (const t of stream.getTracks()) t.stop();
  }

  // ---- polling ----

  function vozTick() {
    if (!cfg().conta || voz.ocupado) return;
    voz.tick++;
    if (voz.sala === null && voz.tick % DIVISOR_POLL !== 0) return;
    voz.ocupado = true;
    pollEmVoo = true;
    chamarHost('estado', { desde: String(voz.desde) });
  }

  async function vozResposta(acao, resposta) {
    if (acao !== 'estado') return;
    pollEmVoo = false;
    if (descartarResposta) {
      descartarResposta = false;
      voz.ocupado = false;
      return;
    }
    try {
      await vozProcessar(resposta);
    } catch (e) {
      console.error('voz: resposta', e);
    } finally {
      voz.ocupado = false;
    }
  }

  async function vozProcessar(r) {
    if (!r || r.ok !== true) return;
    if (r.sala === null || voz.saiu || !cfg().conta) {
      if (voz.sala !== null) vozEncerrar();
      voz.sala = null;
      voz.membros = [];
      renderVoz();
      return;
    }
    // Strict comparison: an absent sala (undefined) is a room of its own.
    if (r.sala !== voz.sala) {
      vozEncerrar();
      const d = voz.deixada;
      voz.desde = d && d.sala === r.sala && d.eu === r.eu ? d.desde : 0;
      voz.sala = r.sala;
    }
    voz.eu = r.eu;
    const membros = Array.isArray(r.membros) ? r.membros.filter((m) => m) : [];
    voz.membros = membros;
    const geracao = geracaoSala;

    if (!voz.mic && !(await pegarMic())) {
      renderVoz();  // signals wait for the next poll, when the microphone may open
      return;
    }
    if (geracao !== geracaoSala) return;  // the room closed while the microphone opened

    // Members that said bye in this reply are not called back on its strength:
    // the member list here may predate their "sair", and an offer made now
    // would wait at the service until they come back, stale by then.
    const despediram = new Set();
    for (const s of Array.isArray(r.sinais) ? r.sinais : []) {
      if (s && typeof s.id === 'number' && s.id <= voz.desde) continue;  // handled before leaving
      if (s && s.tipo === 'bye') despediram.add(s.de);
      try {
        await tratarSinal(s);
      } catch (e) {
        console.error('voz: sinal', s, e);
      }
      if (s && typeof s.id === 'number' && s.id > voz.desde) voz.desde = s.id;
      if (geracao !== geracaoSala) return;
    }

    voz.membros = membros.map(presenca);
    desistirDosParados();
    const alvos = voz.membros.filter((m) => m.na_voz === true && m.id !== voz.eu);
    const ids = new Set(alvos.map((m) => m.id));
    for (const id of [...voz.peers.keys()]) if (!ids.has(id)) fecharPeer(id, false);

    for (const m of alvos) {
      if (voz.peers.has(m.id) || !(voz.eu < m.id) || despediram.has(m.id)) continue;
      const falha = voz.falhas.get(m.id);
      if (falha !== undefined && Date.now() - falha <= ESPERA_FALHA_MS) continue;
      try {
        await oferecer(m.id);
      } catch (e) {
        // Treated like a failed connection: retried after the back-off.
        console.error('voz: oferta para', m.id, e);
        voz.falhas.set(m.id, Date.now());
        fecharPeer(m.id, true);
      }
      if (geracao !== geracaoSala) return;
    }
    renderVoz();
  }

  // A member that has just sent an offer is in voice, even when the service
  // still lists it as out: after "VOLTAR PRA VOZ" a launcher calls at its
  // first poll, and the service counts it in only from its second. Dropping
  // the answered connection then would leave the caller waiting on a
  // connection that the other end has closed.
  function presenca(m) {
    const oferta = voz.ofertas.get(m.id);
    if (m.na_voz === true || oferta === undefined) {
      voz.ofertas.delete(m.id);
      return m;
    }
    if (Date.now() - oferta > VALIDADE_OFERTA_MS) {
      voz.ofertas.delete(m.id);
      return m;
    }
    return { ...m, na_voz: true };
  }

  // Gives up the connections that dropped and stayed down, or never came up,
  // like failed ones: the failure is recorded, so the caller calls again after
  // the back-off and the other end takes the new offer.
  function desistirDosParados() {
    const agora = Date.now();
    for (const peer of [...voz.peers.values()]) {
      const caiu = peer.estado === 'disconnected' && agora - peer.desdeEstado > ESPERA_DESCONECTADO_MS;
      const nuncaLigou = !peer.ligou && agora - peer.criado > ESPERA_LIGANDO_MS;
      if (caiu || nuncaLigou) {
        voz.falhas.set(peer.id, agora);
        fecharPeer(peer.id, true);
      }
    }
  }

  // ---- microphone and transmit gate ----

  async function pegarMic() {
    const base = { echoCancellation: true, noiseSuppression: true, autoGainControl: true };
    const id = cfg().vozMic;
    const geracao = geracaoSala;
    let stream = null;
    try {
      stream = await navigator.mediaDevices.getUserMedia({ audio: id ? { ...base, deviceId: { exact: id } } : base });
    } catch (e) {
      // The chosen microphone may have gone: the default one will do.
      try {
        stream = await navigator.mediaDevices.getUserMedia({ audio: base });
      } catch (e2) {
        stream = null;
      }
    }
    if (!stream) {
      voz.erroMic = true;
      return false;
    }
    if (geracao !== geracaoSala) {
      pararStream(stream);
      return false;
    }
    voz.erroMic = false;
    voz.mic = stream;
    // The sent tracks are disabled while the player is silent; the meter
    // listens to a copy that stays enabled.
    voz.micEscuta = stream.clone();
    voz.micAnal = analisador(voz.micEscuta);
    aplicarMic();
    return true;
  }

  function transmitindo() {
    if (!voz.mic || voz.mudo || voz.cortado) return false;
    return cfg().vozModo === 'aberta' ? voz.vad : voz.ptt;
  }

  function aplicarMic() {
    const ligado = transmitindo();
    if (voz.mic) for (const t of voz.mic.getAudioTracks()) t.enabled = ligado;
    if (ligado) {
      if (!voz.inicioFala) voz.inicioFala = Date.now();
    } else {
      voz.inicioFala = 0;
    }
    acordarMedidores();
  }

  // ---- peers ----

  function novoPeer(id) {
    const pc = new RTCPeerConnection({ iceServers: STUN });
    const audio = new Audio();
    audio.autoplay = true;
    audio.volume = volumeDe(cfg().vozVolume);
    const agora = Date.now();
    // criado, desdeEstado and ligou let a stuck connection be told from a slow
    // one; respondido marks an offer of ours that has taken its answer.
    const peer = {
      pc, id, audio, pend: [], anal: null, estado: 'new', criado: agora, desdeEstado: agora, ligou: false,
      respondido: false,
    };
    if (voz.mic) for (const t of voz.mic.getAudioTracks()) pc.addTrack(t, voz.mic);

    pc.ontrack = (ev) => {
      if (voz.peers.get(id) !== peer) return;
      const stream = (ev.streams && ev.streams[0]) || new MediaStream([ev.track]);
      audio.srcObject = stream;
      const tocando = audio.play();
      if (tocando && typeof tocando.catch === 'function') tocando.catch(() => {});
      try {
        peer.anal = analisador(stream);
      } catch (e) {
        console.warn('voz: analisador', e);
      }
      renderVoz();
    };
    pc.oniceconnectionstatechange = () => {
      if (voz.peers.get(id) !== peer) return;
      if (peer.estado !== pc.iceConnectionState) peer.desdeEstado = Date.now();
      peer.estado = pc.iceConnectionState;
      if (conectado(peer)) {
        peer.ligou = true;
        voz.falhas.delete(id);
      } else if (peer.estado === 'failed') {
        voz.falhas.set(id, Date.now());
        fecharPeer(id, true);
      }
      renderVoz();
    };
    voz.peers.set(id, peer);
    return peer;
  }

  // Candidates travel inside the descriptions, never on their own: a candidate
  // that reached the other side before its offer would be thrown away there.
  function juntarEnderecos(pc) {
    return new Promise((resolve) => {
      if (pc.iceGatheringState === 'complete') return resolve();
      let relogio = null;
      const fim = () => {
        clearTimeout(relogio);
        pc.removeEventListener('icegatheringstatechange', ver);
        resolve();
      };
      const ver = () => {
        if (pc.iceGatheringState === 'complete') fim();
      };
      relogio = setTimeout(fim, ESPERA_ENDERECOS_MS);
      pc.addEventListener('icegatheringstatechange', ver);
    });
  }

  async function oferecer(id) {
    const peer = novoPeer(id);
    const oferta = await peer.pc.createOffer();
    await peer.pc.setLocalDescription(oferta);
    await juntarEnderecos(peer.pc);
    if (voz.peers.get(id) !== peer) return;  // closed meanwhile: the description is stale
    chamarHost('sinal', { para: String(id), tipo: 'offer', dados: JSON.stringify(peer.pc.localDescription) });
  }

  async function adicionarPendentes(peer) {
    const pend = peer.pend;
    peer.pend = [];
    for (const c of pend) {
      try {
        await peer.pc.addIceCandidate(c);
      } catch (e) {
        // A refused candidate is no reason to drop the others.
      }
    }
  }

  async function tratarSinal(s) {
    const de = s.de;
    const dados = s.dados ? JSON.parse(s.dados) : null;
    switch (s.tipo) {
      case 'offer': {
        if (voz.peers.has(de)) fecharPeer(de, true);  // the sender restarted or retried
        voz.ofertas.set(de, Date.now());
        const peer = novoPeer(de);
        await peer.pc.setRemoteDescription(dados);
        await adicionarPendentes(peer);
        const resposta = await peer.pc.createAnswer();
        await peer.pc.setLocalDescription(resposta);
        await juntarEnderecos(peer.pc);
        if (voz.peers.get(de) !== peer) return;
        chamarHost('sinal', { para: String(de), tipo: 'answer', dados: JSON.stringify(peer.pc.localDescription) });
        break;
      }
      case 'answer': {
        const peer = voz.peers.get(de);
        if (!peer) return;
        if (peer.respondido) {
          // A second answer to one offer of ours: the member also took an
          // older offer of ours (one that waited at the service while it was
          // away) and answered both. It keeps only the connection of the
          // offer it took last, and answers carry nothing that says which
          // offer they answer, so ours may be tied to the one it has closed.
          // Call again from scratch; the next offer leaves no doubt.
          fecharPeer(de, true);
          return;
        }
        if (peer.pc.signalingState !== 'have-local-offer') return;
        peer.respondido = true;
        await peer.pc.setRemoteDescription(dados);
        await adicionarPendentes(peer);
        break;
      }
      case 'ice': {
        const peer = voz.peers.get(de);
        if (!peer) return;
        if (peer.pc.remoteDescription) {
          try {
            await peer.pc.addIceCandidate(dados);
          } catch (e) {
            // refused: ignored
          }
        } else {
          peer.pend.push(dados);
        }
        break;
      }
      case 'bye':
        fecharPeer(de, false);
        voz.ofertas.delete(de);
        break;
      default:
        break;
    }
  }

  function fecharPeer(id, manterFalha) {
    const peer = voz.peers.get(id);
    if (peer) {
      try {
        peer.pc.close();
      } catch (e) {
        // already closed
      }
      peer.audio.srcObject = null;
      voz.peers.delete(id);
    }
    if (!manterFalha) voz.falhas.delete(id);
  }

  function vozEncerrar() {
    if (voz.sala !== null) voz.deixada = { sala: voz.sala, eu: voz.eu, desde: voz.desde };
    for (const id of voz.peers.keys()) chamarHost('sinal', { para: String(id), tipo: 'bye', dados: '' });
    for (const id of [...voz.peers.keys()]) fecharPeer(id, true);
    pararStream(voz.mic);
    pararStream(voz.micEscuta);
    voz.mic = null;
    voz.micEscuta = null;
    voz.micAnal = null;
    voz.desde = 0;
    voz.falhas.clear();
    voz.ofertas.clear();
    geracaoSala++;
    aplicarMic();  // nothing is sent any more: the 60 s count stops too
  }

  // ---- host events and controls ----

  function pttTecla(desceu) {
    voz.ptt = !!desceu;
    if (!desceu && cfg().vozModo !== 'aberta') voz.cortado = false;  // releasing the key re-arms a cut mic
    aplicarMic();
    renderVoz();
  }

  function vozSemTecla() {
    if (pttIndisponivel) return;
    pttIndisponivel = true;
    renderVoz();
  }

  function vozBotaoMic() {
    if (voz.cortado) voz.cortado = false;
    else voz.mudo = !voz.mudo;
    aplicarMic();
    renderVoz();
  }

  // The account went (logged out, or its key refused): no room, no open
  // microphone. The next account starts in voice, not muted out of it.
  function vozContaSaiu() {
    if (pollEmVoo) descartarResposta = true;
    if (voz.sala !== null || voz.mic) vozEncerrar();
    voz.sala = null;
    voz.membros = [];
    voz.saiu = false;
    voz.cortado = false;
    voz.tick = 0;
    renderVoz();
  }

  function vozBotaoSair() {
    voz.saiu = !voz.saiu;
    if (voz.saiu) {
      vozEncerrar();
      voz.sala = null;
      // The service counts a launcher back in voice when it polls at the
      // in-room pace again; the next poll after leaving must come at the
      // slow pace, counted from now.
      voz.tick = 0;
      chamarHost('sair', {});
    } else {
      voz.tick = DIVISOR_POLL - 1;  // back: the very next tick asks for the room
    }
    renderVoz();
  }

  // ---- meter: open-mic detector, 60 s cut, speaking bars ----

  // The meter and the test bar tick only while there is something to
  // measure, so a page with no voice and no test open has no timer waking it.
  let medidorLigado = 0;
  let testeLigado = 0;

  function precisaMedidor() {
    return !!(voz.micAnal || voz.peers.size || voz.inicioFala);
  }

  function acordarMedidores() {
    if (!medidorLigado && precisaMedidor()) {
      medidorLigado = setInterval(() => {
        medir();
        // One tick after the last source went away has cleared the bars.
        if (!precisaMedidor()) {
          clearInterval(medidorLigado);
          medidorLigado = 0;
        }
      }, PERIODO_MEDIDOR_MS);
    }
    if (!testeLigado && vozTesteAnal) {
      testeLigado = setInterval(() => {
        pintarTeste();
        if (!vozTesteAnal) {
          clearInterval(testeLigado);
          testeLigado = 0;
        }
      }, PERIODO_TESTE_MS);
    }
  }

  function medir() {
    const agora = Date.now();
    if (voz.micAnal && cfg().vozModo === 'aberta') {
      if (nivel(voz.micAnal) > LIMIAR_VOZ) voz.ultimaVoz = agora;
      const ouvindo = agora - voz.ultimaVoz < SEGURA_VOZ_MS;
      if (ouvindo !== voz.vad) {
        voz.vad = ouvindo;
        aplicarMic();
      }
    }
    if (voz.inicioFala && agora - voz.inicioFala > LIMITE_FALA_MS) {
      voz.cortado = true;
      aplicarMic();
      renderVoz();
    }
    const lista = el('voz-lista');
    if (!lista) return;
    for (const linha of lista.querySelectorAll('[data-membro]')) {
      const id = Number(linha.dataset.membro);
      const fala =
        id === voz.eu
          ? transmitindo() && nivel(voz.micAnal) > LIMIAR_FALANDO
          : nivel(voz.peers.get(id) && voz.peers.get(id).anal) > LIMIAR_FALANDO;
      for (const barra of linha.querySelectorAll('.voz-barra')) {
        // Written only on a change: the meter runs all the time, and a
        // resting panel must not be restyled eight times a second.
        if (barra.classList.contains('falando') === fala) continue;
        barra.classList.toggle('falando', fala);
        barra.style.background = fala ? 'var(--verde)' : 'var(--roxo)';
      }
    }
  }

  // ---- panel ----

  function mostrar(e, sim, exibicao) {
    if (!e) return;
    e.hidden = !sim;
    e.style.display = '';
    if (!sim) e.style.display = 'none';
    else if (getComputedStyle(e).display === 'none') e.style.display = exibicao;
  }

  // The state of a member's connection, shown under its name; empty once
  // connected. A member in voice that has no connection yet is on its way
  // (its offer is coming, or ours goes out at the next poll): never shown as
  // if connected.
  function estadoMembro(m, peer) {
    if (m.id === voz.eu) return '';
    if (m.na_voz !== true) return 'sem launcher';
    if (!peer && voz.falhas.has(m.id)) return 'sem conexão';
    if (!conectado(peer)) return 'ligando...';
    return '';
  }

  function spriteDe(m, posicao) {
    const primeiro = String(m.nome == null ? '' : m.nome).trim().toLowerCase().split(/\s+/)[0];
    return SPRITES_POR_NOME.get(primeiro) || SPRITES[posicao % SPRITES.length];
  }

  // One member row: sprite, name and three speaking bars (the page's styles
  // for .membro, .nome and .barras lay them out). The name reads as one text,
  // "BIA · ligando...", but the state gets a line of its own, so that a long
  // name is cut and the state never is.
  function linhaMembro(m, posicao) {
    const linha = document.createElement('div');
    linha.className = 'membro';
    linha.dataset.membro = String(m.id);

    const sprite = document.createElement('div');
    sprite.className = 'spr ' + spriteDe(m, posicao);
    sprite.style.width = '36px';
    sprite.style.height = '36px';

    const nome = document.createElement('div');
    nome.className = 'nome';
    const proprio = document.createElement('span');
    proprio.className = 'nome-texto';
    proprio.textContent = String(m.nome == null ? '' : m.nome).toUpperCase() + (m.id === voz.eu ? ' (você)' : '');
    nome.appendChild(proprio);
    const estado = estadoMembro(m, voz.peers.get(m.id));
    if (estado) {
      const separador = document.createElement('span');
      separador.className = 'nome-sep';
      separador.textContent = ' · ';
      const linhaEstado = document.createElement('span');
      linhaEstado.className = 'nome-estado';
      linhaEstado.textContent = estado;
      nome.append(separador, linhaEstado);
    }
    const cor = m.id === voz.eu ? '--ouro' : m.na_voz === true ? '--texto' : '--apagado';
    nome.style.color = 'var(' + cor + ')';

    const barras = document.createElement('div');
    barras.className = 'barras';
    for (const altura of [18, 12, 16]) {
      const b = document.createElement('i');
      b.className = 'voz-barra';
      b.style.height = altura + 'px';
      b.style.background = 'var(--roxo)';
      barras.appendChild(b);
    }
    linha.append(sprite, nome, barras);
    return linha;
  }

  // The microphone button says what the microphone really does: after
  // leaving voice it is closed, and with none to open it can do nothing.
  function estadoBotaoMic(dentro) {
    if (voz.saiu) return ['MIC: DESLIGADO', '', true];
    if (dentro && voz.erroMic) return ['MIC: INDISPONÍVEL', '', true];
    if (voz.cortado) return ['MIC CORTADO · RELIGAR', 'var(--rosa)', false];
    if (voz.mudo) return ['MIC: DESLIGADO', 'var(--rosa)', false];
    return ['MIC: LIGADO', 'var(--azul)', false];
  }

  function renderVoz() {
    acordarMedidores();
    const status = el('voz-status');
    if (!status) return;
    const c = cfg();
    let conectados = 0;
    for (const p of voz.peers.values()) if (conectado(p)) conectados++;
    const redeFalhou = voz.falhas.size > 0 && conectados === 0;
    const dentro = naSala();

    let texto = '○ EM ESPERA';
    let cor = '--apagado';
    if (!c.conta) texto = '○ ENTRE NA CONTA';
    else if (voz.saiu) texto = '○ VOCÊ SAIU DA VOZ';
    else if (dentro && voz.erroMic) [texto, cor] = ['✖ SEM MICROFONE', '--rosa'];
    else if (dentro && redeFalhou) [texto, cor] = ['✖ VOZ INDISPONÍVEL NA SUA REDE', '--rosa'];
    else if (dentro) [texto, cor] = ['● CONECTADO', '--verde'];
    status.textContent = texto;
    status.style.color = 'var(' + cor + ')';

    const lista = el('voz-lista');
    mostrar(lista, dentro, 'grid');
    mostrar(el('voz-espera'), !dentro, 'flex');
    mostrar(el('voz-botoes'), !!c.conta && (dentro || voz.saiu), 'flex');
    if (dentro && lista) {
      lista.textContent = '';
      voz.membros.forEach((m, i) => {
        if (m) lista.appendChild(linhaMembro(m, i));
      });
    }

    const mic = el('voz-mic-btn');
    if (mic) {
      const [textoMic, corMic, desligado] = estadoBotaoMic(dentro);
      mic.textContent = textoMic;
      // A disabled button takes the page's disabled look, not a colour of its own.
      mic.style.color = desligado ? '' : corMic;
      mic.style.borderColor = desligado ? '' : corMic;
      mic.disabled = desligado;
    }
    const sair = el('voz-sair-btn');
    if (sair) sair.textContent = voz.saiu ? 'VOLTAR PRA VOZ' : 'SAIR DA VOZ';

    const dica = el('voz-dica');
    if (dica) {
      dica.textContent = '';
      dica.style.color = '';
      if (c.vozModo === 'aberta') {
        dica.textContent = 'Voz aberta: é só falar';
      } else if (pttIndisponivel) {
        dica.textContent = 'Apertar para falar não funciona nesta sessão: use a voz aberta';
        dica.style.color = 'var(--rosa)';
      } else {
        const tecla = document.createElement('span');
        tecla.style.color = 'var(--ouro)';
        tecla.textContent = c.vozTeclaNome || 'MOUSE 4';
        dica.append('Segure ', tecla, ' para falar');
      }
    }
  }

  // ---- settings box ----

  function mostrarTecla() {
    const b = el('voz-tecla-btn');
    if (b && teclaNova) b.textContent = teclaNova.nome + ' · TROCAR';
  }

  function estiloBotao(b, ouro) {
    if (!b) return;
    b.classList.toggle('ouro', ouro);
    b.setAttribute('aria-pressed', ouro ? 'true' : 'false');
  }

  function vozModoTela(modo) {
    const aberta = modo === 'aberta';
    estiloBotao(el('modo-ptt'), !aberta);
    estiloBotao(el('modo-aberta'), aberta);
    const campo = el('voz-modo');
    if (campo) campo.value = aberta ? 'aberta' : 'ptt';
  }

  async function vozAbrirConfig() {
    const c = cfg();
    const geracao = ++geracaoConfig;
    teclaNova = { codigo: c.vozTecla || 'MOUSE4', nome: c.vozTeclaNome || 'MOUSE 4' };
    mostrarTecla();
    const volume = el('voz-volume');
    if (volume) volume.value = String(typeof c.vozVolume === 'number' ? c.vozVolume : VOLUME_PADRAO);
    vozModoTela(c.vozModo || 'ptt');

    pararStream(vozTeste);
    vozTeste = null;
    vozTesteAnal = null;
    let teste = null;
    try {
      // Exactly the saved device, unprocessed: the test shows what it hears.
      teste = await navigator.mediaDevices.getUserMedia({ audio: c.vozMic ? { deviceId: { exact: c.vozMic } } : true });
    } catch (e) {
      teste = null;
    }
    if (geracao !== geracaoConfig) {
      pararStream(teste);  // the screen closed while the microphone opened
      return;
    }
    if (teste) {
      vozTeste = teste;
      try {
        vozTesteAnal = analisador(teste);
        acordarMedidores();
      } catch (e) {
        vozTesteAnal = null;
      }
    }

    let aparelhos = [];
    try {
      aparelhos = await navigator.mediaDevices.enumerateDevices();
    } catch (e) {
      aparelhos = [];
    }
    if (geracao !== geracaoConfig) return;
    const lista = el('voz-mic');
    if (!lista) return;
    lista.textContent = '';
    const opcao = (valor, rotulo) => {
      const o = document.createElement('option');
      o.value = valor;
      o.textContent = rotulo;
      lista.appendChild(o);
    };
    opcao('', 'Padrão do Windows');
    const mics = aparelhos.filter(
      (d) => d.kind === 'audioinput' && d.deviceId !== 'default' && d.deviceId !== 'communications'
    );
    mics.forEach((d, i) => opcao(d.deviceId, d.label || 'Microfone ' + (i + 1)));
    // A saved device that is gone leaves nothing selected, so saving stores the default.
    lista.value = c.vozMic || '';
  }

  function vozFecharConfig() {
    geracaoConfig++;
    pararStream(vozTeste);
    vozTeste = null;
    vozTesteAnal = null;
  }

  function vozTrocarTecla() {
    const b = el('voz-tecla-btn');
    if (b) b.textContent = 'APERTE A TECLA... (ESC CANCELA)';
    try {
      const p = capturarTecla();
      if (p && typeof p.catch === 'function') p.catch((e) => console.warn('voz: capturarTecla', e));
    } catch (e) {
      console.warn('voz: capturarTecla', e);
    }
  }

  function teclaCapturada(tecla) {
    if (tecla) teclaNova = tecla;
    mostrarTecla();
  }

  async function vozSalvar() {
    const c = cfg();
    const mic = (el('voz-mic') && el('voz-mic').value) || '';
    const modo = (el('voz-modo') && el('voz-modo').value) || 'ptt';
    const volume = Number(el('voz-volume') ? el('voz-volume').value : VOLUME_PADRAO);
    const tecla = teclaNova || { codigo: c.vozTecla || 'MOUSE4', nome: c.vozTeclaNome || 'MOUSE 4' };
    let erro = null;
    try {
      await salvarVoz(mic, modo, tecla.codigo, volume);
    } catch (e) {
      erro = e;
    }
    // A failed save still leaves the new values in effect in the host, so the
    // page follows them too; the caller then shows the error.
    const micMudou = mic !== (c.vozMic || '');
    c.vozMic = mic;
    c.vozModo = modo;
    c.vozTecla = tecla.codigo;
    c.vozTeclaNome = tecla.nome;
    c.vozVolume = volume;
    for (const p of voz.peers.values()) p.audio.volume = volumeDe(volume);
    if (micMudou && naSala()) {
      vozEncerrar();
      voz.sala = null;  // the next poll reconnects with the new microphone
    }
    voz.cortado = false;
    aplicarMic();
    renderVoz();
    if (erro !== null) throw erro;
  }

  function pintarTeste() {
    const barra = el('voz-teste');
    if (!barra || !vozTesteAnal || !barra.children.length) return;
    const acesos = Math.min(20, Math.round(nivel(vozTesteAnal) * GANHO_TESTE));
    Array.from(barra.children).forEach((seg, i) => {
      const n = i + 1;
      let cor = SEGMENTO_APAGADO;
      if (n <= acesos) cor = n <= 9 ? 'var(--verde)' : n <= 14 ? 'var(--ouro)' : 'var(--rosa)';
      seg.style.background = cor;
    });
  }

  acordarMedidores();
  renderVoz();

  // What the host, the inline script and the controls call.
  Object.assign(globalThis, {
    vozTick,
    vozResposta,
    pttTecla,
    teclaCapturada,
    vozSemTecla,
    vozContaSaiu,
    renderVoz,
    vozAbrirConfig,
    vozFecharConfig,
    vozSalvar,
    vozBotaoMic,
    vozBotaoSair,
    vozModoTela,
    vozTrocarTecla,
  });
  // A read-only window on the state, for tests and for looking at a live page.
  Object.defineProperty(globalThis, 'vozInterno', {
    value: Object.freeze({
      voz,
      nivel,
      medir,
      pintarTeste,
      get ctxAudio() { return ctxAudio; },
      get vozTeste() { return vozTeste; },
      get vozTesteAnal() { return vozTesteAnal; },
    }),
  });
})();
