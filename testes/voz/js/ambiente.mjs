// A small stand-in for the page the voice script runs in: just enough DOM,
// media and WebRTC for the script's own logic, with every call recorded and
// time under the test's control.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const aqui = path.dirname(fileURLToPath(import.meta.url));
export const arquivoVoz = path.resolve(aqui, '../../../ui/voz.js');

class ListaClasses {
  constructor(el) { this.el = el; }
  get itens() { return this.el.className.split(/\s+/).filter(Boolean); }
  contains(c) { return this.itens.includes(c); }
  toggle(c, sim) {
    const set = new Set(this.itens);
    if (sim === undefined ? !set.has(c) : sim) set.add(c); else set.delete(c);
    this.el.className = [...set].join(' ');
  }
}

export class Elemento {
  constructor(doc, tag) {
    this.doc = doc;
    this.tagName = tag.toUpperCase();
    this.filhos = [];
    this.style = {};
    this.className = '';
    this.classList = new ListaClasses(this);
    this.dataset = {};
    this.atributos = {};
    this.hidden = false;
    this.disabled = false;
    this._texto = '';
    this._valor = '';
    this._id = '';
  }
  get id() { return this._id; }
  set id(v) { this._id = v; this.doc.ids.set(v, this); }
  get children() { return this.filhos.filter((f) => f instanceof Elemento); }
  get textContent() {
    return this._texto + this.filhos.map((f) => (typeof f === 'string' ? f : f.textContent)).join('');
  }
  set textContent(v) { this.filhos = []; this._texto = String(v); }
  append(...nos) { for (const n of nos) this.filhos.push(n); }
  appendChild(n) { this.filhos.push(n); return n; }
  setAttribute(k, v) { this.atributos[k] = String(v); }
  getAttribute(k) { return this.atributos[k] ?? null; }
  // A select keeps its value only when an option has it, as a browser does.
  get value() { return this._valor; }
  set value(v) {
    v = String(v);
    if (this.tagName === 'SELECT') {
      const existe = this.children.some((o) => o.value === v);
      this._valor = existe ? v : '';
      this.selectedIndex = existe ? this.children.findIndex((o) => o.value === v) : -1;
    } else {
      this._valor = v;
    }
  }
  descendentes() {
    const todos = [];
    for (const f of this.children) todos.push(f, ...f.descendentes());
    return todos;
  }
  querySelectorAll(sel) {
    if (sel.startsWith('.')) return this.descendentes().filter((e) => e.classList.contains(sel.slice(1)));
    const m = /^\[data-([a-z]+)\]$/.exec(sel);
    if (m) return this.descendentes().filter((e) => m[1] in e.dataset);
    throw new Error('seletor não suportado: ' + sel);
  }
}

class Documento {
  constructor() {
    this.ids = new Map();
    this.head = new Elemento(this, 'head');
    this.documentElement = new Elemento(this, 'html');
  }
  getElementById(id) { return this.ids.get(id) || null; }
  createElement(tag) { return new Elemento(this, tag); }
}

export class Trilha {
  constructor(rotulo) { this.rotulo = rotulo; this.enabled = true; this.parada = false; }
  stop() { this.parada = true; }
}

export class Fluxo {
  constructor(trilhas) { this.trilhas = trilhas; }
  getTracks() { return this.trilhas; }
  getAudioTracks() { return this.trilhas; }
  clone() { return new Fluxo(this.trilhas.map((t) => new Trilha(t.rotulo + '-copia'))); }
}

export function criarAmbiente({ markup = true } = {}) {
  const documento = new Documento();
  const registro = { chamadas: [], capturas: 0, salvos: [], pedidosMic: [], conexoes: [], logs: [],
    intervalos: new Map() };  // id -> { f, ms }: the timers the script keeps, run by the test itself
  let proximoIntervalo = 1;
  const relogio = { agora: 1_000_000 };
  // Level each analyser reports, by the stream it listens to.
  const niveis = new Map();

  const midia = {
    falhar: false,          // every getUserMedia fails
    falharExato: false,     // only requests for an exact device fail
    aparelhos: [],
    async getUserMedia(restricoes) {
      registro.pedidosMic.push(JSON.parse(JSON.stringify(restricoes)));
      const exato = restricoes.audio && restricoes.audio.deviceId;
      if (midia.falhar || (exato && midia.falharExato)) throw new Error('NotFoundError');
      return new Fluxo([new Trilha('mic' + registro.pedidosMic.length)]);
    },
    async enumerateDevices() { return midia.aparelhos; },
  };

  class RTCPeerConnection {
    constructor(opcoes) {
      this.opcoes = opcoes;
      this.trilhas = [];
      this.candidatos = [];
      this.fechada = false;
      this.localDescription = null;
      this.remoteDescription = null;
      this.signalingState = 'stable';
      this.iceGatheringState = 'complete';
      this.iceConnectionState = 'new';
      registro.conexoes.push(this);
    }
    addTrack(t) { this.trilhas.push(t); }
    async createOffer() { return { type: 'offer', sdp: 'oferta' }; }
    async createAnswer() { return { type: 'answer', sdp: 'resposta' }; }
    async setLocalDescription(d) {
      this.localDescription = d;
      if (d.type === 'offer') this.signalingState = 'have-local-offer';
      else this.signalingState = 'stable';
    }
    async setRemoteDescription(d) {
      if (!d || !d.type) throw new Error('descrição inválida');
      this.remoteDescription = d;
      this.signalingState = d.type === 'offer' ? 'have-remote-offer' : 'stable';
    }
    async addIceCandidate(c) { this.candidatos.push(c); }
    close() { this.fechada = true; }
    addEventListener() {}
    removeEventListener() {}
    // Test helper: the ICE state changes as the browser would report it.
    mudarEstado(estado) {
      this.iceConnectionState = estado;
      if (this.oniceconnectionstatechange) this.oniceconnectionstatechange();
    }
  }

  class AudioContext {
    constructor() { this.state = 'running'; }
    createMediaStreamSource(fluxo) { return { fluxo, connect(a) { a.fluxo = fluxo; } }; }
    createAnalyser() {
      return {
        fftSize: 2048,
        fluxo: null,
        getByteTimeDomainData(buf) {
          // A square wave whose RMS is the configured level.
          const n = niveis.get(this.fluxo) || 0;
          for (let i = 0; i < buf.length; i++) buf[i] = 128 + (i % 2 ? 1 : -1) * Math.round(n * 128);
        },
      };
    }
    async resume() {}
  }

  class Audio {
    constructor() { this.volume = 1; this.autoplay = false; this.srcObject = null; }
    play() { return Promise.resolve(); }
  }

  const contexto = {
    console: {
      log: (...a) => registro.logs.push(a),
      warn: (...a) => registro.logs.push(a),
      error: (...a) => registro.logs.push(a),
    },
    document: documento,
    navigator: { mediaDevices: midia },
    getComputedStyle: (e) => ({ display: e.style.display || (e.hidden ? 'none' : 'block') }),
    setInterval: (f, ms) => {
      registro.intervalos.set(proximoIntervalo, { f, ms });
      return proximoIntervalo++;
    },
    clearInterval: (id) => registro.intervalos.delete(id),
    setTimeout,
    clearTimeout,
    Date: { now: () => relogio.agora },
    RTCPeerConnection,
    AudioContext,
    Audio,
    MediaStream: Fluxo,
    Uint8Array,
    Math,
    JSON,
    Promise,
    Map,
    Set,
    Array,
    Number,
    String,
    Object,
    Error,
    isFinite,
    config: { conta: 'ana', vozModo: 'ptt', vozTecla: 'MOUSE4', vozTeclaNome: 'MOUSE 4', vozVolume: 80, vozMic: '' },
    // Copied into this realm, so the test can compare them with its own objects.
    vozChamar: async (acao, campos) => { registro.chamadas.push([acao, JSON.parse(JSON.stringify(campos))]); return null; },
    capturarTecla: async () => { registro.capturas++; return null; },
    salvarVoz: async (...args) => { registro.salvos.push(args); if (contexto.erroSalvar) throw contexto.erroSalvar; return null; },
  };
  contexto.globalThis = contexto;

  if (markup) {
    for (const id of ['voz-status', 'voz-espera', 'voz-lista', 'voz-botoes', 'voz-mic-btn', 'voz-sair-btn',
      'voz-dica', 'voz-tecla-btn', 'voz-volume', 'voz-modo', 'modo-ptt', 'modo-aberta']) {
      documento.createElement('div').id = id;
    }
    const sel = documento.createElement('select');
    sel.id = 'voz-mic';
    const teste = documento.createElement('div');
    teste.id = 'voz-teste';
    for (let i = 0; i < 20; i++) teste.appendChild(documento.createElement('i'));
    documento.getElementById('voz-lista').hidden = true;
  }

  vm.createContext(contexto);
  vm.runInContext(fs.readFileSync(arquivoVoz, 'utf8'), contexto, { filename: 'voz.js' });

  contexto.medir = () => contexto.vozInterno.medir();
  contexto.pintarTeste = () => contexto.vozInterno.pintarTeste();
  const pagina = {
    ctx: contexto,
    registro,
    relogio,
    midia,
    niveis,
    el: (id) => documento.getElementById(id),
    estado: () => contexto.vozInterno.voz,
    interno: contexto.vozInterno,
    // The reply to a poll, processed to the end.
    responder: (resposta) => contexto.vozResposta('estado', resposta),
    linhas: () => documento.getElementById('voz-lista').children,
    nomes: () => documento.getElementById('voz-lista').children.map((l) => l.children[1].textContent),
    sinaisEnviados: () => registro.chamadas.filter(([a]) => a === 'sinal').map(([, c]) => c),
    limparChamadas: () => { registro.chamadas.length = 0; },
  };
  return pagina;
}
