// Load of the page under a flood of patch progress events: N calls of
// progressoPatch with phase "verificando" (a large client verified by its
// metadata), sent the way the desktop host sends queued page calls (joined
// into one script per batch), timed until the footer shows the last event on
// a painted frame. The baseline is the same flood into a function that does
// nothing. Run after a build:
//   SERVIR_PAGINA=build/servir_pagina node bench/pagina_progresso.mjs [N...]
import { abrirNavegador, abrirPagina, esperarInicio, iniciarServidor } from "../testes/pagina/ambiente.mjs";

const tamanhos = process.argv.slice(2).map(Number).filter((n) => n > 0);
if (!tamanhos.length) tamanhos.push(20000, 100000);
const LOTE = 2000;  // calls joined into one evaluation

function scripts(n, funcao) {
  const lotes = [];
  for (let i = 0; i < n; i += LOTE) {
    const partes = [];
    for (let k = i; k < Math.min(n, i + LOTE); k++) {
      const ev = { fase: "verificando", pct: Math.floor((k + 1) * 100 / n), arquivo: "", atual: k + 1, total: n,
                   versao: "", erro: "" };
      partes.push(`try {\n${funcao}(${JSON.stringify(ev)})\n} catch (e) {}\n`);
    }
    lotes.push(partes.join(""));
  }
  return lotes;
}

async function medir(p, n, funcao, esperado) {
  const lotes = scripts(n, funcao);
  const inicio = performance.now();
  for (const s of lotes) await p.evaluate(s);
  await p.evaluate((t) => new Promise((fim) => {
    const olhar = () => (t === null || document.getElementById("pronto-txt").textContent === t
        ? requestAnimationFrame(() => fim()) : setTimeout(olhar, 1));
    olhar();
  }), esperado);
  return performance.now() - inicio;
}

const servidor = await iniciarServidor();
const navegador = await abrirNavegador();
try {
  for (const n of tamanhos) {
    const p = await abrirPagina(navegador, servidor.endereco);
    await esperarInicio(p);
    await p.evaluate(() => { window.nada = () => {}; });
    const base = await medir(p, n, "nada", null);
    const ms = await medir(p, n, "progressoPatch", "VERIFICANDO ARQUIVOS · 100%");
    const sub = await p.textContent("#pronto-sub");
    console.log(`${n} events: ${ms.toFixed(0)} ms until shown (${(ms * 1000 / n).toFixed(1)} µs each; ` +
                `baseline no-op ${base.toFixed(0)} ms); footer right text "${sub}"`);
    await p.close();
  }
} finally {
  await navegador.fechar();
  servidor.parar();
}
