// The notice board: rebuilt from nothing at each reply, every text inserted
// as plain text, farm rows with clamped HP/MP bars.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { abrirNavegador, abrirPagina, corDe, esperarInicio, iniciarServidor, relogioParado } from "./ambiente.mjs";

let servidor, navegador, p;
before(async () => {
  servidor = await iniciarServidor();
  navegador = await abrirNavegador();
  p = await abrirPagina(navegador, servidor.endereco, { antes: relogioParado });
  await esperarInicio(p);
});
after(async () => { await navegador?.fechar(); servidor?.parar(); });

async function itens() {
  return p.evaluate(() => [...document.querySelectorAll("#mural-lista > li")].map((li) => {
    const tag = li.children[0];
    const texto = li.children[1];
    const barras = [...li.querySelectorAll(".barra")].map((b) => ({
      legenda: b.querySelector(".legenda").textContent,
      largura: b.querySelector(".enchimento").getBoundingClientRect().width / b.getBoundingClientRect().width,
    }));
    return { tag: tag.textContent, cor: getComputedStyle(tag).color,
             texto: texto.firstChild ? texto.firstChild.textContent : "", barras };
  }));
}

const DICA = "Entre com a sua conta na engrenagem para ver o seu farm aqui e receber aviso quando ele parar.";

test("markup start: welcome and MURAL items", async () => {
  const r = await itens();
  assert.deepEqual(r.map((i) => i.tag), ["BEM-VINDO", "MURAL"]);
  assert.equal(r[0].cor, await corDe(p, "--ouro"));
  assert.match(r[0].texto, /\.farm/);
  assert.equal(r[1].texto, "Buscando os avisos do servidor...");
  assert.equal(r[1].cor, await corDe(p, "--apagado"));
});

test("logged out: notices in order, then DICA; tags coloured from the table", async () => {
  await p.evaluate(() => mostrarAvisos({ ok: true, conta: "", farm: null, avisos: [
    { id: 1, tag: "EVENTO", texto: "e", pessoal: false }, { id: 2, tag: "PATCH", texto: "p", pessoal: false },
    { id: 3, tag: "AVISO", texto: "a", pessoal: false }, { id: 4, tag: "BEM-VINDO", texto: "b", pessoal: false },
    { id: 5, tag: "FARM", texto: "f", pessoal: false }, { id: 6, tag: "OUTRA", texto: "o", pessoal: false },
    { id: 7, tag: "AVISO", texto: "só seu", pessoal: true },
  ] }));
  const r = await itens();
  assert.deepEqual(r.map((i) => [i.tag, i.texto]), [
    ["EVENTO", "e"], ["PATCH", "p"], ["AVISO", "a"], ["BEM-VINDO", "b"], ["FARM", "f"], ["OUTRA", "o"],
    ["PRA VOCÊ", "só seu"], ["DICA", DICA],
  ]);
  const cores = ["--ouro", "--azul", "--rosa", "--ouro", "--verde", "--lilas", "--verde", "--lilas"];
  for (let i = 0; i < cores.length; i++) assert.equal(r[i].cor, await corDe(p, cores[i]), r[i].tag);
  assert.equal(await p.textContent("#mural-hora"), "ATUALIZADO ÀS 09:05:08");
});

test("logged out with nothing: only DICA, never the empty-board line", async () => {
  await p.evaluate(() => mostrarAvisos({ conta: null, avisos: null, farm: null }));
  assert.deepEqual((await itens()).map((i) => i.tag), ["DICA"]);
});

test("logged in with nothing: only the empty-board line", async () => {
  await p.evaluate(() => mostrarAvisos({ conta: "joao", avisos: [], farm: [] }));
  const r = await itens();
  assert.deepEqual(r.map((i) => [i.tag, i.texto]), [["MURAL", "Nenhum aviso agora. Bom jogo!"]]);
  assert.equal(r[0].cor, await corDe(p, "--apagado"));
});

test("farm rows: text, colour and clamped HP/MP bars", async () => {
  await p.evaluate(() => mostrarAvisos({ conta: "joao", avisos: [{ id: 9, tag: "EVENTO", texto: "depois", pessoal: false }], farm: [
    { id: 1, personagem: "Lyra", nivel: 87, ativo: true, modo: "caçando", relatorio: "x", vivo: true, hp: 130, mp: 50 },
    { id: 2, personagem: "Borin", nivel: 52, ativo: false, modo: "y", relatorio: "sem poções", vivo: true, hp: -5, mp: 0 },
    { id: 3, personagem: "Zed", nivel: 1, ativo: true, modo: "", relatorio: "", vivo: false, hp: 10, mp: 10 },
    { id: 4, personagem: "Ana", nivel: 2, ativo: false, modo: "", relatorio: "", vivo: false, hp: 0, mp: 0 },
  ] }));
  const r = await itens();
  assert.deepEqual(r.map((i) => [i.tag, i.texto]), [
    ["FARM", "Lyra (nv 87) · farmando · caçando"], ["FARM", "Borin (nv 52) · parado · sem poções"],
    ["FARM", "Zed (nv 1) · farmando"], ["FARM", "Ana (nv 2) · parado"], ["EVENTO", "depois"],
  ]);
  assert.equal(r[0].cor, await corDe(p, "--verde"));
  assert.equal(r[1].cor, await corDe(p, "--apagado"));
  assert.deepEqual(r[0].barras.map((b) => b.legenda), ["HP 130%", "MP 50%"]);
  assert.ok(Math.abs(r[0].barras[0].largura - 1) < 0.02, "HP 130 fills the bar");
  assert.ok(Math.abs(r[0].barras[1].largura - 0.5) < 0.02, "MP 50 fills half");
  assert.deepEqual(r[1].barras.map((b) => b.legenda), ["HP -5%", "MP 0%"]);
  assert.equal(r[1].barras[0].largura, 0, "HP -5 leaves the bar empty");
  assert.deepEqual(r[2].barras, [], "no bars when not alive");
});

test("markup in a notice, a tag and a name is shown literally", async () => {
  const hostil = '<img src=x onerror="window.__xss=1"><b>oi</b></li><script>window.__xss=2</script>';
  await p.evaluate((h) => mostrarAvisos({ conta: "joao", farm: [
    { id: 1, personagem: h, nivel: "<i>9</i>", ativo: true, modo: h, relatorio: "", vivo: true, hp: "<b>1</b>", mp: 2 },
  ], avisos: [{ id: 1, tag: h, texto: h, pessoal: false }] }), hostil);
  const r = await itens();
  assert.equal(r.length, 2);
  assert.equal(r[1].tag, hostil);
  assert.equal(r[1].texto, hostil);
  assert.equal(r[0].texto, `${hostil} (nv <i>9</i>) · farmando · ${hostil}`);
  assert.equal(r[0].barras[0].legenda, "HP <b>1</b>%");
  const estrutura = await p.evaluate(() => ({
    imgs: document.querySelectorAll("#mural-lista img, #mural-lista b, #mural-lista script, #mural-lista i:not(.x)").length,
    xss: window.__xss,
  }));
  assert.deepEqual(estrutura, { imgs: 0, xss: undefined });
});

test("a long board scrolls inside itself; the frame does not move", async () => {
  const antes = await p.evaluate(() => ["btn-jogar", "mural-lista"].map((id) => document.getElementById(id).getBoundingClientRect().toJSON()));
  await p.evaluate(() => mostrarAvisos({ conta: "joao", farm: [], avisos: Array.from({ length: 60 }, (_, i) => ({ id: i, tag: "AVISO", texto: "aviso " + i, pessoal: false })) }));
  const depois = await p.evaluate(() => ["btn-jogar", "mural-lista"].map((id) => document.getElementById(id).getBoundingClientRect().toJSON()));
  assert.deepEqual(depois, antes);
  const rolagem = await p.evaluate(() => {
    const l = document.getElementById("mural-lista");
    return { rola: l.scrollHeight > l.clientHeight, corpo: document.scrollingElement.scrollHeight };
  });
  assert.ok(rolagem.rola);
  assert.equal(rolagem.corpo, 640);
});
