// Screenshots of the main screen, the settings screen and a full notice
// board at the window's size, compared with the reference images kept beside
// this file (a small tolerance absorbs anti-aliasing). Each screenshot is
// also written to the build folder; ATUALIZAR_REFERENCIAS=1 replaces the
// references after a deliberate change of the look.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { abrirNavegador, abrirPagina, esperarInicio, iniciarServidor, relogioParado } from "./ambiente.mjs";
import { diferenca, lerPNG } from "./png.mjs";

const saida = process.env.CAPTURAS || "capturas";
const referencias = join(dirname(fileURLToPath(import.meta.url)), "referencias");
const TOLERANCIA = 0.005;

let servidor, navegador, p;
before(async () => {
  mkdirSync(saida, { recursive: true });
  servidor = await iniciarServidor();
  navegador = await abrirNavegador();
  p = await abrirPagina(navegador, servidor.endereco, { antes: relogioParado });
  await esperarInicio(p);
  await p.evaluate(() => document.fonts.ready);
});
after(async () => { await navegador?.fechar(); servidor?.parar(); });

async function comparar(nome) {
  const imagem = await p.screenshot({ animations: "disabled", caret: "hide" });
  writeFileSync(join(saida, nome + ".png"), imagem);
  const ref = join(referencias, nome + ".png");
  if (process.env.ATUALIZAR_REFERENCIAS === "1") writeFileSync(ref, imagem);
  const d = diferenca(lerPNG(imagem), lerPNG(readFileSync(ref)));
  assert.ok(d <= TOLERANCIA, `${nome}: ${(d * 100).toFixed(2)}% of the pixels differ (see ${join(saida, nome + ".png")})`);
}

test("main screen", async () => {
  await p.evaluate(() => {
    mostrarStatus({ ok: true, login: true, game: true, online: 128 });
    progressoPatch({ fase: "baixando", pct: 64, arquivo: "data/mapas.grf", atual: 3, total: 7, versao: "", erro: "" });
  });
  await comparar("principal");
});

test("full notice board", async () => {
  await p.evaluate(() => {
    const tags = ["EVENTO", "PATCH", "AVISO", "NOVO"];
    const avisos = Array.from({ length: 12 }, (_, i) => ({ id: i, tag: tags[i % 4], pessoal: i === 1,
      texto: "Aviso número " + i + " com um texto comprido o bastante para quebrar a linha no mural." }));
    mostrarAvisos({ conta: "joao", avisos, farm: [
      { id: 1, personagem: "Lyra", nivel: 87, ativo: true, modo: "caçando", relatorio: "", vivo: true, hp: 76, mp: 40 },
      { id: 2, personagem: "Borin", nivel: 52, ativo: false, modo: "", relatorio: "sem poções", vivo: false, hp: 0, mp: 0 },
    ] });
    progressoPatch({ fase: "pronto", pct: 100, arquivo: "", atual: 0, total: 0, versao: "2026.12.1", erro: "" });
  });
  await comparar("mural");
});

test("voice panel in a room, without a microphone", async () => {
  await p.evaluate(async () => {
    config.conta = "demo";
    const membros = [
      { id: 1, nome: "Arqueira", na_voz: true, eu: true },
      { id: 2, nome: "Paladino", na_voz: false, eu: false },
      { id: 3, nome: "Clerica Muito Comprida", na_voz: true, eu: false },
    ];
    await vozResposta("estado", { ok: true, sala: 7, eu: 1, membros, sinais: [] });
  });
  await comparar("voz");
  assert.equal(await p.textContent("#voz-status"), "✖ SEM MICROFONE");
  assert.equal(await p.textContent("#voz-mic-btn"), "MIC: INDISPONÍVEL");
});

test("settings screen", async () => {
  await p.click("button[aria-label='Configurações']");
  await p.evaluate(() => document.activeElement.blur());
  await comparar("configuracoes");
  assert.deepEqual(p.errosPagina, []);
});
