// Keyboard reach and focus ring, window drag from the headers, no context
// menu, no text selection outside the fields.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { abrirNavegador, abrirPagina, chamadas, corDe, esperarInicio, iniciarServidor } from "./ambiente.mjs";

let servidor, navegador;
before(async () => { servidor = await iniciarServidor(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.fechar(); servidor?.parar(); });

async function abrir() {
  const p = await abrirPagina(navegador, servidor.endereco);
  await esperarInicio(p);
  await p.evaluate(() => progressoPatch({ fase: "pronto", versao: "1" }));
  return p;
}

// Tabs through the page and gives, for each stop, its name and focus ring.
async function percorrer(p, paradas) {
  const vistos = [];
  for (let i = 0; i < paradas; i++) {
    await p.keyboard.press("Tab");
    vistos.push(await p.evaluate(() => {
      const a = document.activeElement;
      const s = getComputedStyle(a);
      return { nome: a.id || a.getAttribute("aria-label") || a.textContent.trim(),
               tela: a.closest(".tela")?.id, contorno: s.outlineStyle + " " + s.outlineWidth,
               corContorno: s.outlineColor, borda: s.borderTopColor, tag: a.tagName };
    }));
  }
  return vistos;
}

test("main screen: every control reachable, gold focus ring, settings screen out of reach", async () => {
  const p = await abrir();
  const vistos = await percorrer(p, 5);
  assert.deepEqual(vistos.map((v) => v.nome).slice(0, 4),
                   ["Minimizar para a bandeja", "Fechar", "Configurações", "btn-jogar"]);
  const ouro = await corDe(p, "--ouro");
  for (const v of vistos.slice(0, 4)) {
    assert.equal(v.contorno, "solid 3px", v.nome);
    assert.equal(v.corContorno, ouro, v.nome);
  }
  assert.ok(vistos.every((v) => v.tela !== "tela-config"));
});

test("keyboard opens settings, logs in, saves and plays", async () => {
  const p = await abrir();
  await p.focus("button[aria-label='Configurações']");
  await p.keyboard.press("Enter");
  assert.equal(await p.evaluate(() => el("tela-main").hidden), true);
  const vistos = await percorrer(p, 16);
  assert.ok(vistos.every((v) => v.tela === "tela-config" || v.tela === undefined), "main screen out of reach");
  const nomes = vistos.map((v) => v.nome);
  for (const n of ["Fechar configurações", "campo-login", "campo-senha", "btn-entrar", "voz-mic", "modo-ptt",
                   "modo-aberta", "voz-tecla-btn", "voz-volume", "campo-pasta", "PROCURAR",
                   "VERIFICAR E REPARAR ARQUIVOS", "op-esconder", "op-iniciar", "op-avisos", "CANCELAR"]) {
    assert.ok(nomes.includes(n), n + " is reachable");
  }
  const campo = vistos.find((v) => v.nome === "campo-login");
  assert.equal(campo.borda, await corDe(p, "--azul"), "a focused field shows a blue border");

  await p.focus("#campo-login");
  await p.keyboard.type("ana");
  await p.keyboard.press("Tab");
  await p.keyboard.type("pw");
  await p.keyboard.press("Enter");
  assert.deepEqual((await chamadas(p, "entrar")).map((c) => c.args), [["ana", "pw"]]);

  await p.focus("#op-esconder");
  await p.keyboard.press("Space");
  assert.equal(await p.isChecked("#op-esconder"), true);
  await p.focus("text=SALVAR");
  await p.keyboard.press("Enter");
  await p.waitForFunction(() => !el("tela-main").hidden);
  assert.deepEqual((await chamadas(p, "salvarConfig"))[0].args, ["/jogos/Ostravel", true, true, false]);

  await p.evaluate(() => progressoPatch({ fase: "pronto", versao: "1" }));
  await p.focus("#btn-jogar");
  await p.keyboard.press("Space");
  assert.equal((await chamadas(p, "jogar")).length, 1);
});

test("the headers drag the window, except on their buttons and for other buttons", async () => {
  const p = await abrir();
  const arrastos = async () => (await chamadas(p, "arrastar")).length;
  await p.mouse.move(400, 20);
  await p.mouse.down();
  await p.mouse.up();
  assert.equal(await arrastos(), 1);
  await p.mouse.down({ button: "right" });
  await p.mouse.up({ button: "right" });
  await p.mouse.down({ button: "middle" });
  await p.mouse.up({ button: "middle" });
  assert.equal(await arrastos(), 1);
  await p.click("button[aria-label='Minimizar para a bandeja']");
  await p.click("button[aria-label='Fechar']");
  assert.equal(await arrastos(), 1);
  assert.deepEqual((await chamadas(p, "minimizar", "fechar")).map((c) => c.nome), ["minimizar", "fechar"]);

  await p.click("button[aria-label='Configurações']");
  await p.mouse.move(500, 20);
  await p.mouse.down();
  await p.mouse.up();
  assert.equal(await arrastos(), 2, "the settings header drags too");
  await p.click("button[aria-label='Fechar configurações']");
  assert.equal(await arrastos(), 2);
});

test("no context menu anywhere; text selectable only in fields", async () => {
  const p = await abrir();
  const cancelados = await p.evaluate(() => ["mural-lista", "btn-jogar", "campo-login", "versao"].map((id) => {
    const e = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    el(id).dispatchEvent(e);
    return e.defaultPrevented;
  }));
  assert.deepEqual(cancelados, [true, true, true, true]);
  const selecao = await p.evaluate(() => ["mural-lista", "pronto-txt", "campo-login", "campo-pasta"].map(
      (id) => getComputedStyle(el(id)).userSelect));
  assert.deepEqual(selecao, ["none", "none", "text", "text"]);
});

test("accessible names and image roles", async () => {
  const p = await abrir();
  const r = await p.evaluate(() => ({
    barra: [el("barra-main").getAttribute("role"), el("barra-main").getAttribute("aria-label")],
    teste: [el("voz-teste").getAttribute("role"), el("voz-teste").getAttribute("aria-label")],
    minimizar: document.querySelector("[title='Esconder ao lado do relógio']").getAttribute("aria-label"),
    scan: [...document.querySelectorAll(".scan")].map((s) => s.getAttribute("aria-hidden")),
    sprites: [...document.querySelectorAll(".spr")].every((s) => s.getAttribute("role") === "img" && s.getAttribute("aria-label")),
    lang: document.documentElement.lang,
    titulo: document.title,
  }));
  assert.deepEqual(r, {
    barra: ["img", "Situação do jogo"], teste: ["img", "Teste do microfone"], minimizar: "Minimizar para a bandeja",
    scan: ["true", "true"], sprites: true, lang: "pt-BR", titulo: "Quorvintel",
  });
});
