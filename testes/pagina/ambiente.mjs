// Shared set-up of the page tests: the real page server (through the
// servir_pagina helper), Debian's Chromium driven by playwright-core, and a
// stub of the fourteen host bindings that records every call.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

export const CONFIG_PADRAO = {
  avisos: true, conta: "", esconder: false, iniciar: false, ok: true, pasta: "/jogos/Ostravel",
  versao: "0.5.5", vozMic: "", vozModo: "ptt", vozTecla: "MOUSE4", vozTeclaNome: "MOUSE 4", vozVolume: 80,
};

// Starts the page server; gives its address and a function that stops it.
export async function iniciarServidor() {
  const programa = process.env.SERVIR_PAGINA;
  if (!programa) throw new Error("SERVIR_PAGINA is not set (run the page tests through ctest)");
  const filho = spawn(programa, [], { stdio: ["pipe", "pipe", "inherit"] });
  const linhas = createInterface({ input: filho.stdout });
  const endereco = await new Promise((resolve, reject) => {
    linhas.once("line", resolve);
    filho.once("exit", (c) => reject(new Error("page server ended with " + c)));
  });
  return { endereco, parar: () => filho.stdin.end() };
}

// A fresh headless Chromium: playwright gives it a new, temporary profile
// folder, and every page gets a context of its own (its own fake clock).
export async function abrirNavegador() {
  const navegador = await chromium.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
  return {
    novaPagina: async () => (await navegador.newContext({ viewport: { width: 1000, height: 640 } })).newPage(),
    fechar: () => navegador.close(),
  };
}

// Runs in the page before its own scripts: the bindings as the host gives
// them. Each call is recorded; its promise settles after the call returns,
// with the answer set in `__respostas` ({valor} or {erro}), or stays pending
// ("pendente") until a test settles it through `__pendentes`.
function ponteFalsa(respostas) {
  const nomes = ["arrastar", "minimizar", "fechar", "lerConfig", "salvarConfig", "entrar", "vozChamar",
                 "capturarTecla", "salvarVoz", "sairConta", "procurarPasta", "pedirStatus", "jogar", "iniciarPatch"];
  window.__chamadas = [];
  window.__respostas = respostas;
  window.__pendentes = {};
  window.__erros = [];
  window.addEventListener("error", (e) => window.__erros.push(String(e.message)));
  for (const nome of nomes) {
    if (respostas[nome] === "ausente") continue;  // a host without this binding
    window[nome] = (...args) => {
      window.__chamadas.push({ nome, args: JSON.parse(JSON.stringify(args)) });
      const r = window.__respostas[nome] ?? { valor: null };
      if (r === "pendente") {
        return new Promise((res, rej) => (window.__pendentes[nome] ||= []).push({ res, rej }));
      }
      // Microtasks, not timers: tests may install a fake clock.
      return Promise.resolve().then(() => {
        if ("erro" in r) throw r.erro;
        return r.valor;
      });
    };
  }
}

// Opens the served page with the stubbed bindings. `respostas` overrides the
// default answers; `antes(pagina)` runs before navigation (fake clock, extra
// init scripts); `comoTexto` loads the page as a document given as text, as
// the launcher's fall-back does, so "/voz.js" cannot load.
export async function abrirPagina(navegador, endereco, { respostas = {}, antes, comoTexto = false } = {}) {
  const pagina = await navegador.novaPagina();
  const errosPagina = [];
  pagina.on("pageerror", (e) => errosPagina.push(String(e)));
  const todas = {
    lerConfig: { valor: CONFIG_PADRAO },
    jogar: { valor: "ok" },
    salvarConfig: { valor: true },
    procurarPasta: { valor: { ok: false, pasta: "" } },
    ...respostas,
  };
  await pagina.addInitScript(ponteFalsa, todas);
  if (antes) await antes(pagina);
  if (comoTexto) {
    // The assembled text at an address with nothing else behind it.
    const html = await (await fetch(endereco)).text();
    const origem = "http://pagina.invalid/";
    await pagina.route(origem + "**", (rota) =>
      rota.request().url() === origem ? rota.fulfill({ contentType: "text/html", body: html }) : rota.abort());
    await pagina.goto(origem);
  } else {
    await pagina.goto(endereco);
  }
  pagina.errosPagina = errosPagina;
  return pagina;
}

// Binding calls so far, optionally only those of the given names.
export async function chamadas(pagina, ...nomes) {
  const todas = await pagina.evaluate(() => window.__chamadas);
  return nomes.length ? todas.filter((c) => nomes.includes(c.nome)) : todas;
}

// Settles the oldest pending call of a binding.
export async function acertar(pagina, nome, { valor = null, erro } = {}) {
  await pagina.evaluate(([n, v, e]) => {
    const p = window.__pendentes[n].shift();
    if (e !== undefined) p.rej(e); else p.res(v);
  }, [nome, valor, erro]);
}

// The computed colour of a palette variable, as the page resolves it.
export async function corDe(pagina, variavel) {
  return pagina.evaluate((v) => {
    const s = document.createElement("span");
    s.style.color = v.startsWith("--") ? `var(${v})` : v;
    document.body.appendChild(s);
    const c = getComputedStyle(s).color;
    s.remove();
    return c;
  }, variavel);
}

// Waits for the page's start (lerConfig answered, first patch requested).
export async function esperarInicio(pagina) {
  await pagina.waitForFunction(() => window.__chamadas.some((c) => c.nome === "iniciarPatch"));
}

// A fake clock that moves only when a test runs it (set up before navigation).
export const INICIO_RELOGIO = new Date(2026, 11, 15, 9, 5, 7).getTime();
export async function relogioParado(pagina) {
  await pagina.clock.install({ time: INICIO_RELOGIO });
  await pagina.clock.pauseAt(INICIO_RELOGIO + 1000);
}
