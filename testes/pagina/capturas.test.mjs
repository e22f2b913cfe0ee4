// Screenshots of the two screens and of a full notice board at the window's
// size, written to the build folder for a person to look at.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { abrirNavegador, abrirPagina, esperarInicio, iniciarServidor } from "./ambiente.mjs";

const pasta = process.env.CAPTURAS || "capturas";
let servidor, navegador;
before(async () => {
  mkdirSync(pasta, { recursive: true });
  servidor = await iniciarServidor();
  navegador = await abrirNavegador();
});
after(async () => { await navegador?.fechar(); servidor?.parar(); });

test("main screen, settings screen and a full board", async () => {
  const p = await abrirPagina(navegador, servidor.endereco);
  await esperarInicio(p);
  await p.evaluate(() => document.fonts.ready);
  await p.evaluate(() => {
    mostrarStatus({ ok: true, login: true, game: true, online: 128 });
    progressoPatch({ fase: "baixando", pct: 64, arquivo: "data/mapas.grf", atual: 3, total: 7, versao: "", erro: "" });
  });
  await p.screenshot({ path: join(pasta, "principal.png"), animations: "disabled" });

  await p.evaluate(() => {
    const avisos = [];
    for (let i = 0; i < 12; i++) avisos.push({ id: i, tag: ["EVENTO", "PATCH", "AVISO", "NOVO"][i % 4], texto: "Aviso número " + i + " com um texto comprido o bastante para quebrar a linha no mural.", pessoal: i === 5 });
    mostrarAvisos({ conta: "joao", avisos, farm: [
      { id: 1, personagem: "Lyra", nivel: 87, ativo: true, modo: "caçando", relatorio: "", vivo: true, hp: 76, mp: 40 },
      { id: 2, personagem: "Borin", nivel: 52, ativo: false, modo: "", relatorio: "sem poções", vivo: false, hp: 0, mp: 0 },
    ] });
    progressoPatch({ fase: "pronto", pct: 100, arquivo: "", atual: 0, total: 0, versao: "2026.12.1", erro: "" });
  });
  await p.screenshot({ path: join(pasta, "mural.png"), animations: "disabled" });

  await p.click("button[aria-label='Configurações']");
  await p.screenshot({ path: join(pasta, "configuracoes.png"), animations: "disabled" });
  assert.deepEqual(p.errosPagina, []);
});
