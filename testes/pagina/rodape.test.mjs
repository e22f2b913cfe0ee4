// Start-up order, the footer selection, bar painting, the play flow with its
// timers and the status lamps, in the page served by the real page server.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import {
  CONFIG_PADRAO, abrirNavegador, abrirPagina, acertar, chamadas, corDe, esperarInicio, iniciarServidor, relogioParado,
} from "./ambiente.mjs";

let servidor, navegador;
before(async () => { servidor = await iniciarServidor(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.fechar(); servidor?.parar(); });

// Everything the footer shows, read in one go.
async function rodape(p) {
  return p.evaluate(() => {
    const b = document.getElementById("btn-jogar");
    const segs = [...document.getElementById("barra-main").children];
    const acesos = segs.filter((s) => s.style.background && s.style.background !== "rgb(42, 24, 64)");
    return {
      txt: document.getElementById("pronto-txt").textContent,
      cor: getComputedStyle(document.getElementById("pronto-txt")).color,
      sub: document.getElementById("pronto-sub").textContent,
      corSub: getComputedStyle(document.getElementById("pronto-sub")).color,
      acesos: acesos.length,
      corBarra: acesos.length ? getComputedStyle(acesos[0]).backgroundColor : null,
      apagados: segs.slice(acesos.length).every((s) => getComputedStyle(s).backgroundColor === "rgb(42, 24, 64)"),
      segmentos: segs.length,
      botao: b.textContent,
      desligado: b.disabled,
      pisca: b.querySelector(".pisca")?.textContent ?? null,
    };
  });
}

describe("start", () => {
  test("pedirStatus, lerConfig, then iniciarPatch(false) after lerConfig answers", async () => {
    const p = await abrirPagina(navegador, servidor.endereco, { respostas: { lerConfig: "pendente" } });
    await p.waitForFunction(() => window.__chamadas.some((c) => c.nome === "lerConfig"));
    const nomes = ["pedirStatus", "lerConfig", "iniciarPatch"];
    assert.deepEqual((await chamadas(p, ...nomes)).map((c) => c.nome), ["pedirStatus", "lerConfig"]);
    // Until lerConfig answers, the markup state stays.
    const antes = await rodape(p);
    assert.equal(antes.txt, "VERIFICANDO...");
    assert.equal(antes.cor, await corDe(p, "--apagado"));
    assert.equal(antes.botao, "AGUARDE…");
    assert.equal(antes.desligado, true);
    assert.equal(antes.segmentos, 24);
    assert.equal(antes.acesos, 0);
    assert.equal(await p.textContent("#versao"), "LAUNCHER");

    await acertar(p, "lerConfig", { valor: CONFIG_PADRAO });
    await esperarInicio(p);
    assert.deepEqual(await chamadas(p, ...nomes), [
      { nome: "pedirStatus", args: [] }, { nome: "lerConfig", args: [] }, { nome: "iniciarPatch", args: [false] },
    ]);
    assert.equal(await p.textContent("#versao"), "LAUNCHER v0.5.5");
    assert.equal((await rodape(p)).txt, "VERIFICANDO ARQUIVOS · 0%");
    assert.deepEqual(p.errosPagina, []);
  });

  test("a missing binding does not stop the start", async () => {
    const p = await abrirPagina(navegador, servidor.endereco,
                                { respostas: { pedirStatus: "ausente", iniciarPatch: "ausente" } });
    await p.waitForFunction(() => document.getElementById("versao").textContent === "LAUNCHER v0.5.5");
    assert.equal((await rodape(p)).txt, "VERIFICANDO ARQUIVOS · 0%");
  });

  test("the status poll repeats every 30 s", async () => {
    const p = await abrirPagina(navegador, servidor.endereco, { antes: relogioParado });
    await esperarInicio(p);
    assert.equal((await chamadas(p, "pedirStatus")).length, 1);
    await p.clock.runFor(29999);
    assert.equal((await chamadas(p, "pedirStatus")).length, 1);
    await p.clock.runFor(1);
    assert.equal((await chamadas(p, "pedirStatus")).length, 2);
    await p.clock.runFor(60000);
    assert.equal((await chamadas(p, "pedirStatus")).length, 4);
  });
});

describe("footer selection", () => {
  const base = { fase: "", pct: 0, arquivo: "", atual: 0, total: 0, versao: "", erro: "" };
  const casos = [
    { nome: "no game folder beats every phase", ok: false, p: { fase: "baixando", pct: 50, total: 3 },
      txt: "ESCOLHA A PASTA DO JOGO", cor: "--rosa", sub: "CLIQUE NA ENGRENAGEM", barra: "--rosa", acesos: 0,
      botao: "SEM JOGO", desligado: true },
    { nome: "sempasta", p: { fase: "sempasta" }, txt: "ESCOLHA A PASTA DO JOGO", cor: "--rosa",
      sub: "CLIQUE NA ENGRENAGEM", barra: "--rosa", acesos: 0, botao: "SEM JOGO", desligado: true },
    { nome: "verificando with total", p: { fase: "verificando", pct: 50, atual: 120, total: 240 },
      txt: "VERIFICANDO ARQUIVOS · 50%", cor: "--ouro", sub: "120 DE 240", barra: "--azul", acesos: 12,
      botao: "AGUARDE…", desligado: true },
    { nome: "verificando, total 0", p: { fase: "verificando", pct: 3, atual: 0, total: 0 },
      txt: "VERIFICANDO ARQUIVOS · 3%", cor: "--ouro", sub: "", barra: "--azul", acesos: 1,
      botao: "AGUARDE…", desligado: true },
    { nome: "verificando, no pct", p: { fase: "verificando", pct: undefined },
      txt: "VERIFICANDO ARQUIVOS · 0%", cor: "--ouro", sub: "", acesos: 0, botao: "AGUARDE…", desligado: true },
    { nome: "verificando 2% lights nothing", p: { fase: "verificando", pct: 2 },
      txt: "VERIFICANDO ARQUIVOS · 2%", cor: "--ouro", sub: "", acesos: 0, botao: "AGUARDE…", desligado: true },
    { nome: "baixando, several files", p: { fase: "baixando", pct: 64, arquivo: "data/mapa.grf", atual: 2, total: 5 },
      txt: "BAIXANDO PATCH · 64%", cor: "--ouro", sub: "data/mapa.grf · 2 DE 5 ARQUIVOS", barra: "--ouro",
      acesos: 15, botao: "AGUARDE…", desligado: true },
    { nome: "baixando, one file", p: { fase: "baixando", pct: 100, arquivo: "a.dll", atual: 1, total: 1 },
      txt: "BAIXANDO PATCH · 100%", cor: "--ouro", sub: "a.dll · 1 DE 1 ARQUIVO", barra: "--ouro", acesos: 24,
      botao: "AGUARDE…", desligado: true },
    { nome: "launcher", p: { fase: "launcher", versao: "0.6.0" }, txt: "ATUALIZANDO O LAUNCHER PARA v0.6.0",
      cor: "--ouro", sub: "ELE REABRE SOZINHO", barra: "--ouro", acesos: 24, botao: "AGUARDE…", desligado: true },
    { nome: "launcher beats a running game", jogo: true, p: { fase: "launcher", versao: "0.6.0" },
      txt: "ATUALIZANDO O LAUNCHER PARA v0.6.0", cor: "--ouro", acesos: 24, botao: "AGUARDE…", desligado: true },
    { nome: "verificando beats a running game", jogo: true, p: { fase: "verificando", pct: 10 },
      txt: "VERIFICANDO ARQUIVOS · 10%", cor: "--ouro", acesos: 2, botao: "AGUARDE…", desligado: true },
    { nome: "game running beats pronto", jogo: true, p: { fase: "pronto", versao: "7" }, txt: "JOGO ABERTO",
      cor: "--azul", sub: "BOM JOGO!", barra: "--azul", acesos: 24, botao: "▶ JOGAR", desligado: false },
    { nome: "game running beats semrede", jogo: true, p: { fase: "semrede" }, txt: "JOGO ABERTO", cor: "--azul",
      botao: "▶ JOGAR", desligado: false },
    { nome: "game running beats erro", jogo: true, p: { fase: "erro", erro: "x" }, txt: "JOGO ABERTO",
      cor: "--azul", botao: "▶ JOGAR", desligado: false },
    { nome: "semrede", p: { fase: "semrede" }, txt: "SEM CONEXÃO COM O PATCH", cor: "--ouro",
      sub: "DÁ PARA JOGAR SEM ATUALIZAR", barra: "--ouro", acesos: 24, botao: "▶ JOGAR", desligado: false },
    { nome: "erro", p: { fase: "erro", erro: "Não consegui gravar data/x.grf: disco cheio" },
      txt: "NÃO CONSEGUI GRAVAR DATA/X.GRF: DISCO CHEIO", cor: "--rosa", sub: "TENTE: ENGRENAGEM › REPARAR",
      barra: "--rosa", acesos: 24, botao: "▶ JOGAR", desligado: false },
    { nome: "pronto", p: { fase: "pronto", versao: "2026.12.1" }, txt: "JOGO ATUALIZADO", cor: "--verde",
      sub: "PATCH 2026.12.1", barra: "--verde", acesos: 24, botao: "▶ JOGAR", desligado: false },
    { nome: "pronto without version", p: { fase: "pronto" }, txt: "JOGO ATUALIZADO", cor: "--verde",
      sub: "PATCH ", acesos: 24, botao: "▶ JOGAR", desligado: false },
    { nome: "unknown phase", p: { fase: "qualquer" }, txt: "JOGO ATUALIZADO", cor: "--verde", acesos: 24,
      botao: "▶ JOGAR", desligado: false },
  ];

  let p;
  before(async () => {
    p = await abrirPagina(navegador, servidor.endereco);
    await esperarInicio(p);
  });

  for (const c of casos) {
    test(c.nome, async () => {
      await p.evaluate(([ok, jogo, ev]) => {
        config.ok = ok;
        jogoAberto = jogo;
        progressoPatch(ev);
      }, [c.ok ?? true, c.jogo ?? false, { ...base, ...c.p }]);
      const r = await rodape(p);
      assert.equal(r.txt, c.txt);
      assert.equal(r.cor, await corDe(p, c.cor));
      if (c.sub !== undefined) assert.equal(r.sub, c.sub);
      assert.equal(r.corSub, await corDe(p, "--apagado"));
      if (c.acesos !== undefined) assert.equal(r.acesos, c.acesos);
      if (c.barra && r.acesos) assert.equal(r.corBarra, await corDe(p, c.barra));
      assert.ok(r.apagados, "segments past the lit prefix are unlit");
      assert.equal(r.botao, c.botao);
      assert.equal(r.desligado, c.desligado);
      if (c.botao === "▶ JOGAR") assert.equal(r.pisca, "▶");
      if (c.botao === "AGUARDE…") assert.equal(r.pisca, "…");
    });
  }

  test("bar rounding", async () => {
    for (const [pct, n] of [[0, 0], [2, 0], [3, 1], [50, 12], [51, 12], [98, 24], [100, 24]]) {
      await p.evaluate((x) => progressoPatch({ fase: "verificando", pct: x, atual: 0, total: 0 }), pct);
      assert.equal((await rodape(p)).acesos, n, `${pct}%`);
    }
  });

  test("a long status text stays on one line with an ellipsis", async () => {
    await p.evaluate(() => { config.ok = true; jogoAberto = false; progressoPatch({ fase: "erro", erro: "x".repeat(300) }); });
    const m = await p.evaluate(() => {
      const t = document.getElementById("pronto-txt");
      const s = getComputedStyle(t);
      return { altura: t.getBoundingClientRect().height, cabe: t.scrollWidth > t.clientWidth,
               corte: s.textOverflow, quebra: s.whiteSpace };
    });
    assert.ok(m.altura < 20, "one line");
    assert.ok(m.cabe);
    assert.equal(m.corte, "ellipsis");
  });

  test("a batch of events paints the first at once and the newest when its task ends", async () => {
    await p.evaluate(() => progressoPatch({ fase: "pronto" }));
    const r = await p.evaluate(async () => {
      const t = document.getElementById("pronto-txt");
      progressoPatch({ fase: "verificando", pct: 10, atual: 1, total: 10 });
      const primeiro = t.textContent;
      progressoPatch({ fase: "verificando", pct: 20, atual: 2, total: 10 });
      progressoPatch({ fase: "baixando", pct: 30, arquivo: "a.grf", atual: 1, total: 3 });
      const durante = t.textContent;
      await Promise.resolve();
      return { primeiro, durante, depois: t.textContent };
    });
    assert.equal(r.primeiro, "VERIFICANDO ARQUIVOS · 10%");
    assert.equal(r.durante, "VERIFICANDO ARQUIVOS · 10%");
    assert.equal(r.depois, "BAIXANDO PATCH · 30%");
  });

  test("a flood of verificando events is announced once", async () => {
    await p.evaluate(() => progressoPatch({ fase: "pronto" }));
    const anuncios = await p.evaluate(async () => {
      const regiao = document.getElementById("pronto-anuncio");
      let mudancas = 0;
      const o = new MutationObserver((m) => { mudancas += m.length; });
      o.observe(regiao, { childList: true, characterData: true, subtree: true });
      for (let i = 0; i <= 5000; i++) progressoPatch({ fase: "verificando", pct: Math.floor(i / 50), atual: i, total: 5000 });
      await new Promise((r) => setTimeout(r, 0));
      o.disconnect();
      return { mudancas, texto: regiao.textContent, vivo: regiao.getAttribute("aria-live"), papel: regiao.getAttribute("role") };
    });
    assert.equal(anuncios.mudancas, 1);
    assert.equal(anuncios.texto, "VERIFICANDO ARQUIVOS");
    assert.equal(anuncios.vivo, "polite");
    assert.equal(anuncios.papel, "status");
    assert.equal((await rodape(p)).txt, "VERIFICANDO ARQUIVOS · 100%");
  });
});

describe("play", () => {
  const recusa = "Não achei system\\qz.exe na pasta do jogo. Confira em Configurações.";

  async function prontoParaJogar(respostas) {
    const p = await abrirPagina(navegador, servidor.endereco, { respostas, antes: relogioParado });
    await esperarInicio(p);
    await p.evaluate(() => progressoPatch({ fase: "pronto", versao: "9" }));
    return p;
  }

  test("success: ABRINDO... until the selection 1200 ms later shows JOGO ABERTO", async () => {
    const p = await prontoParaJogar({ jogar: "pendente" });
    await p.click("#btn-jogar");
    let r = await rodape(p);
    assert.equal(r.botao, "ABRINDO...");
    assert.equal(r.desligado, true);
    assert.equal((await chamadas(p, "jogar")).length, 1);
    await acertar(p, "jogar", { valor: "ok" });
    await p.clock.runFor(1199);
    r = await rodape(p);
    assert.equal(r.botao, "ABRINDO...");
    assert.equal(r.txt, "JOGO ATUALIZADO");
    await p.clock.runFor(1);
    r = await rodape(p);
    assert.equal(r.txt, "JOGO ABERTO");
    assert.equal(r.sub, "BOM JOGO!");
    assert.equal(r.botao, "▶ JOGAR");
    assert.equal(r.desligado, false);
    await p.evaluate(() => jogoFechou());
    assert.equal((await rodape(p)).txt, "JOGO ATUALIZADO");
  });

  test("a progress event ends ABRINDO... early", async () => {
    const p = await prontoParaJogar({ jogar: "pendente" });
    await p.click("#btn-jogar");
    await p.evaluate(() => progressoPatch({ fase: "pronto", versao: "9" }));
    assert.equal((await rodape(p)).botao, "▶ JOGAR");
  });

  test("refusal: 60 upper-case characters in pink for 6 s, button ready at once", async () => {
    const p = await prontoParaJogar({ jogar: "pendente" });
    await p.evaluate(() => progressoPatch({ fase: "baixando", pct: 40, arquivo: "x", atual: 1, total: 2 }));
    await p.evaluate(() => { clicarJogar(); });  // the tray's entry works on a disabled button too
    assert.equal((await chamadas(p, "jogar")).length, 1);
    await acertar(p, "jogar", { erro: recusa });
    await p.waitForFunction(() => !document.getElementById("btn-jogar").disabled, null, { timeout: 5000 });
    let r = await rodape(p);
    assert.equal(recusa.length, 67);
    assert.equal(r.txt, recusa.toUpperCase().slice(0, 60));
    assert.equal(r.cor, await corDe(p, "--rosa"));
    assert.equal(r.sub, "x · 1 DE 2 ARQUIVOS", "the right text stays");
    assert.equal(r.acesos, 10, "the bar stays");
    assert.equal(r.botao, "▶ JOGAR");
    await p.clock.runFor(5999);
    assert.equal((await rodape(p)).txt, recusa.toUpperCase().slice(0, 60));
    await p.clock.runFor(1);
    r = await rodape(p);
    assert.equal(r.txt, "BAIXANDO PATCH · 40%");
    assert.equal(r.desligado, true);
  });
});

describe("status lamps", () => {
  const casos = [
    { s: { ok: true, login: true, game: true, online: 128 }, luzes: ["--verde", "--verde", "--ouro"], on: "128 ON" },
    { s: { ok: true, login: false, game: true, online: 0 }, luzes: ["--rosa", "--verde", "--ouro"], on: "0 ON" },
    { s: { ok: true, login: true, game: false, online: 7 }, luzes: ["--verde", "--rosa", "--ouro"], on: "7 ON" },
    { s: { ok: false, login: true, game: true, online: 99 }, luzes: ["--roxo", "--roxo", "--roxo"], on: "SEM REDE" },
  ];
  test("lamps and count follow the status reply", async () => {
    const p = await abrirPagina(navegador, servidor.endereco);
    await esperarInicio(p);
    const inicio = await p.evaluate(() => ["luz-login", "luz-game", "luz-on"].map(
        (id) => getComputedStyle(document.getElementById(id)).backgroundColor));
    assert.deepEqual(inicio, Array(3).fill(await corDe(p, "--roxo")));
    assert.equal(await p.textContent("#txt-on"), "-- ON");
    for (const c of casos) {
      await p.evaluate((s) => mostrarStatus(s), c.s);
      const r = await p.evaluate(() => ["luz-login", "luz-game", "luz-on"].map(
          (id) => getComputedStyle(document.getElementById(id)).backgroundColor));
      const esperado = [];
      for (const v of c.luzes) esperado.push(await corDe(p, v));
      assert.deepEqual(r, esperado, JSON.stringify(c.s));
      assert.equal(await p.textContent("#txt-on"), c.on);
    }
  });
});
