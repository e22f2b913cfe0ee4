// The settings screen: opening and closing, account box, folder browser,
// saving, repair, and the calls into the voice script only where defined.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import {
  CONFIG_PADRAO, abrirNavegador, abrirPagina, acertar, chamadas, corDe, esperarInicio, iniciarServidor,
} from "./ambiente.mjs";

let servidor, navegador;
before(async () => { servidor = await iniciarServidor(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.fechar(); servidor?.parar(); });

// The page as this build serves it: the client path in this system's words.
const MSG_ACHEI = "✔ Achei o system/qz.exe nesta pasta.";
const MSG_NAO_ACHEI = "✖ Não achei system/qz.exe nesta pasta.";

async function abrir(opcoes = {}) {
  const p = await abrirPagina(navegador, servidor.endereco, opcoes);
  await esperarInicio(p);
  return p;
}
const telas = (p) => p.evaluate(() => [el("tela-main").hidden, el("tela-config").hidden]);
const texto = (p, sel) => p.textContent(sel);
const corTexto = (p, sel) => p.$eval(sel, (e) => getComputedStyle(e).color);

describe("opening and closing", () => {
  test("the gear fills every field from the settings copy", async () => {
    const config = { ...CONFIG_PADRAO, pasta: "/jogos/O", esconder: true, avisos: false, iniciar: true, ok: false };
    const p = await abrir({ respostas: { lerConfig: { valor: config } } });
    assert.deepEqual(await telas(p), [false, true]);
    await p.click("button[aria-label='Configurações']");
    assert.deepEqual(await telas(p), [true, false]);
    assert.equal(await p.inputValue("#campo-pasta"), "/jogos/O");
    assert.deepEqual(await p.evaluate(() => ["op-esconder", "op-avisos", "op-iniciar"].map((id) => el(id).checked)),
                     [true, false, true]);
    assert.equal(await texto(p, "#pasta-msg"), MSG_NAO_ACHEI);
    assert.equal(await corTexto(p, "#pasta-msg"), await corDe(p, "--rosa"));
    assert.equal(await p.isVisible("#conta-fora"), true);
    assert.equal(await p.isVisible("#conta-dentro"), false);

    // Closing saves nothing; the next opening refills from the copy.
    await p.fill("#campo-pasta", "/outra");
    await p.check("#op-avisos");
    await p.click("text=CANCELAR");
    assert.deepEqual(await telas(p), [false, true]);
    assert.equal((await chamadas(p, "salvarConfig")).length, 0);
    await p.click("button[aria-label='Configurações']");
    assert.equal(await p.inputValue("#campo-pasta"), "/jogos/O");
    assert.equal(await p.isChecked("#op-avisos"), false);
    await p.click("button[aria-label='Fechar configurações']");
    assert.deepEqual(await telas(p), [false, true]);
  });

  test("typing in the folder field clears the folder message", async () => {
    const p = await abrir();
    await p.click("button[aria-label='Configurações']");
    assert.equal(await texto(p, "#pasta-msg"), MSG_ACHEI);
    assert.equal(await corTexto(p, "#pasta-msg"), await corDe(p, "--verde"));
    await p.type("#campo-pasta", "x");
    assert.equal(await texto(p, "#pasta-msg"), "");
  });

  test("PROCURAR passes the field and shows the answer", async () => {
    const p = await abrir({ respostas: { procurarPasta: "pendente" } });
    await p.click("button[aria-label='Configurações']");
    await p.fill("#campo-pasta", "/atual");
    await p.click("text=PROCURAR");
    assert.deepEqual((await chamadas(p, "procurarPasta")).map((c) => c.args), [["/atual"]]);
    await acertar(p, "procurarPasta", { valor: { ok: true, pasta: "/escolhida" } });
    await p.waitForFunction(() => el("campo-pasta").value === "/escolhida");
    assert.equal(await texto(p, "#pasta-msg"), MSG_ACHEI);
  });
});

describe("saving and repair", () => {
  test("saved with the game: closes, refreshes the copy, verifies again", async () => {
    const p = await abrir();
    await p.evaluate(() => progressoPatch({ fase: "pronto", versao: "1" }));
    await p.click("button[aria-label='Configurações']");
    await p.fill("#campo-pasta", "/nova");
    await p.check("#op-esconder");
    await p.check("#op-iniciar");
    await p.uncheck("#op-avisos");
    await p.evaluate(() => { window.__respostas.lerConfig = { valor: { ...config, pasta: "/nova", versao: "0.5.5" } }; });
    await p.click("text=SALVAR");
    await p.waitForFunction(() => !el("tela-main").hidden);
    const c = await chamadas(p, "salvarConfig", "lerConfig", "iniciarPatch");
    assert.deepEqual(c.slice(2), [
      { nome: "salvarConfig", args: ["/nova", true, false, true] },
      { nome: "lerConfig", args: [] },
      { nome: "iniciarPatch", args: [false] },
    ]);
    assert.equal(await texto(p, "#pronto-txt"), "VERIFICANDO ARQUIVOS · 0%");
    assert.equal(await p.evaluate(() => config.pasta), "/nova");
  });

  test("saved without the game: stays open with the not-found message", async () => {
    const p = await abrir({ respostas: { salvarConfig: { valor: false } } });
    await p.evaluate(() => progressoPatch({ fase: "pronto", versao: "1" }));
    await p.click("button[aria-label='Configurações']");
    await p.click("text=SALVAR");
    await p.waitForFunction(() => window.__chamadas.filter((c) => c.nome === "lerConfig").length === 2);
    await p.waitForFunction((m) => el("pasta-msg").textContent === m, MSG_NAO_ACHEI);
    assert.deepEqual(await telas(p), [true, false]);
    assert.equal((await chamadas(p, "iniciarPatch")).length, 1);
    assert.equal(await texto(p, "#pronto-txt"), "JOGO ATUALIZADO", "the footer waits for the next event");
  });

  test("save refused: the message in pink, nothing else happens", async () => {
    const erro = "Salvei, mas não consegui mexer no início automático: acesso negado";
    const p = await abrir({ respostas: { salvarConfig: { erro } } });
    await p.click("button[aria-label='Configurações']");
    await p.click("text=SALVAR");
    await p.waitForFunction((m) => el("pasta-msg").textContent === m, erro);
    assert.equal(await corTexto(p, "#pasta-msg"), await corDe(p, "--rosa"));
    assert.deepEqual(await telas(p), [true, false]);
    assert.equal((await chamadas(p, "lerConfig")).length, 1);
  });

  test("repair closes the screen and checks every file", async () => {
    const p = await abrir();
    await p.evaluate(() => progressoPatch({ fase: "erro", erro: "x" }));
    await p.click("button[aria-label='Configurações']");
    await p.click("text=VERIFICAR E REPARAR ARQUIVOS");
    assert.deepEqual(await telas(p), [false, true]);
    assert.deepEqual((await chamadas(p, "iniciarPatch")).map((c) => c.args), [[false], [true]]);
    assert.equal(await texto(p, "#pronto-txt"), "VERIFICANDO ARQUIVOS · 0%");
  });
});

describe("account", () => {
  test("login: trimmed name, password as typed, one login in flight", async () => {
    const p = await abrir();
    await p.click("button[aria-label='Configurações']");
    await p.fill("#campo-login", "   ");
    await p.fill("#campo-senha", "x");
    await p.click("#btn-entrar");
    assert.equal(await texto(p, "#conta-msg"), "Digite login e senha.");
    assert.equal(await corTexto(p, "#conta-msg"), await corDe(p, "--rosa"));
    assert.equal((await chamadas(p, "entrar")).length, 0);

    await p.fill("#campo-login", "  joao ");
    await p.fill("#campo-senha", " s3nha ");
    await p.press("#campo-senha", "Enter");
    assert.deepEqual((await chamadas(p, "entrar")).map((c) => c.args), [["joao", " s3nha "]]);
    assert.equal(await texto(p, "#btn-entrar"), "...");
    assert.equal(await p.isDisabled("#btn-entrar"), true);

    await p.evaluate(() => resultadoLogin({ ok: false, msg: "Login ou senha errados." }));
    assert.equal(await texto(p, "#conta-msg"), "Login ou senha errados.");
    assert.equal(await texto(p, "#btn-entrar"), "ENTRAR");
    assert.equal(await p.isDisabled("#btn-entrar"), false);
    assert.equal(await p.inputValue("#campo-senha"), "");
    assert.equal(await p.inputValue("#campo-login"), "  joao ");

    await p.evaluate(() => resultadoLogin({ ok: true, conta: "joao" }));
    assert.equal(await p.isVisible("#conta-fora"), false);
    assert.equal(await p.isVisible("#conta-dentro"), true);
    assert.equal(await texto(p, "#conta-nome"), "JOAO");
    assert.equal(await p.evaluate(() => config.conta), "joao");
  });

  test("logout waits for the host, then shows the message", async () => {
    const p = await abrir({ respostas: { lerConfig: { valor: { ...CONFIG_PADRAO, conta: "maria" } } } });
    await p.click("button[aria-label='Configurações']");
    assert.equal(await texto(p, "#conta-nome"), "MARIA");
    await p.click("#conta-dentro >> text=SAIR");
    assert.equal((await chamadas(p, "sairConta")).length, 1);
    assert.equal(await p.isVisible("#conta-dentro"), true);
    await p.evaluate(() => contaSaiu());
    assert.equal(await p.isVisible("#conta-fora"), true);
    assert.equal(await texto(p, "#conta-msg"), "Você saiu da conta.");
    assert.equal(await corTexto(p, "#conta-msg"), await corDe(p, "--apagado"));
    assert.equal(await p.evaluate(() => config.conta), "");
  });
});

describe("without and with the voice script", () => {
  // Stand-ins for the four functions, recorded in the order called.
  function vozFalsa() {
    window.__voz = [];
    window.renderVoz = () => window.__voz.push("renderVoz");
    window.vozAbrirConfig = () => window.__voz.push("vozAbrirConfig");
    window.vozFecharConfig = () => window.__voz.push("vozFecharConfig");
    window.vozSalvar = () => new Promise((res) => { window.__voz.push("vozSalvar"); window.__fimVozSalvar = res; });
  }

  test("the fall-back page works without the voice script", async () => {
    const p = await abrir({ comoTexto: true });
    assert.equal(await p.evaluate(() => typeof renderVoz), "undefined");
    await p.click("#voz-mic-btn", { force: true }).catch(() => {});
    await p.click("button[aria-label='Configurações']");
    await p.click("#modo-aberta");
    await p.click("#voz-tecla-btn");
    assert.equal(await texto(p, "#voz-tecla-btn"), "MOUSE 4 · TROCAR");
    await p.click("text=SALVAR");
    await p.waitForFunction(() => !el("tela-main").hidden);
    assert.equal(await texto(p, "#voz-status"), "○ EM ESPERA");
    assert.deepEqual(await chamadas(p, "capturarTecla", "salvarVoz"), []);
    assert.deepEqual(p.errosPagina, []);
  });

  test("each voice function is called where the flows say, vozSalvar awaited", async () => {
    const p = await abrir({ comoTexto: true, antes: (pg) => pg.addInitScript(vozFalsa) });
    assert.deepEqual(await p.evaluate(() => window.__voz), ["renderVoz"]);
    await p.click("button[aria-label='Configurações']");
    assert.deepEqual(await p.evaluate(() => window.__voz), ["renderVoz", "renderVoz", "vozAbrirConfig"]);
    await p.click("text=SALVAR");
    await p.waitForFunction(() => window.__voz.includes("vozSalvar"));
    assert.equal((await chamadas(p, "lerConfig")).length, 1, "lerConfig waits for vozSalvar");
    await p.evaluate(() => window.__fimVozSalvar());
    await p.waitForFunction(() => !el("tela-main").hidden);
    assert.equal((await chamadas(p, "lerConfig")).length, 2);
    assert.deepEqual(await p.evaluate(() => window.__voz.slice(3)), ["vozSalvar", "vozFecharConfig"]);
    await p.evaluate(() => contaSaiu());
    assert.equal(await p.evaluate(() => window.__voz.at(-1)), "renderVoz");
  });
});
