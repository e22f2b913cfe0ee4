// How the page draws its texts (each letter and symbol by its own pixel font,
// at a size that font draws sharp, no ligatures) and how it moves (only when a
// sprite changes frame, never while hidden or when the system asks for reduced
// motion), in the page served by the real page server.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { CONFIG_PADRAO, abrirNavegador, abrirPagina, esperarInicio, iniciarServidor, relogioParado } from "./ambiente.mjs";

let servidor, navegador;
before(async () => { servidor = await iniciarServidor(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.fechar(); servidor?.parar(); });

// Each pixel font, the fonts allowed to draw its text, and the pixel size its
// grid is drawn on: only whole multiples of it put every pixel on a pixel.
const FONTES = {
  "Press Start 2P": { familias: ["Press Start 2P", "Quorvintel Simbolos Px"], grade: 8 },
  "VT323": { familias: ["VT323", "Quorvintel Simbolos Vt"], grade: 25 },
};

// Every element that shows text of its own, with its pixel font and size.
async function elementosComTexto(p) {
  return p.evaluate(() => {
    let n = 0;
    const lista = [];
    for (const e of document.querySelectorAll("[data-verificar]")) delete e.dataset.verificar;
    for (const e of document.querySelectorAll("body *")) {
      const proprio = [...e.childNodes].some((c) => c.nodeType === 3 && c.textContent.trim() !== "");
      if (!proprio || e.closest("script, style, [hidden]") || e.getClientRects().length === 0) continue;
      const s = getComputedStyle(e);
      if (s.display === "none" || s.visibility === "hidden") continue;
      e.dataset.verificar = String(++n);
      lista.push({ marca: String(n), texto: e.textContent.trim().slice(0, 40), familia: s.fontFamily,
                   tamanho: parseFloat(s.fontSize), ligaduras: s.fontVariantLigatures });
    }
    return lista;
  });
}

// The fonts the browser really used for an element's text, with glyph counts.
async function fontesUsadas(p, cdp, marca) {
  const { root } = await cdp.send("DOM.getDocument", { depth: 0 });
  const { nodeId } = await cdp.send("DOM.querySelector", { nodeId: root.nodeId, selector: `[data-verificar="${marca}"]` });
  return (await cdp.send("CSS.getPlatformFontsForNode", { nodeId })).fonts;
}

function fonteDe(familia) {
  for (const nome of Object.keys(FONTES)) if (familia.includes(`"${nome}"`) || familia.includes(nome)) return nome;
  return null;
}

// Puts the page in states that show most of its texts and symbols.
async function estadosComSimbolos(p) {
  await p.evaluate(() => {
    mostrarStatus({ ok: true, login: true, game: true, online: 128 });
    mostrarAvisos({ conta: "", avisos: [{ id: 1, tag: "AVISO", texto: "fim do evento oficial: ÇÃÁÀÉÊÍÓÕÚ çãáàéêíóõú" }],
                    farm: [] });
    progressoPatch({ fase: "pronto", pct: 100, versao: "1.0.3" });
  });
}

describe("letters", () => {
  test("every text on both screens is drawn by its own pixel font, at a size its grid draws sharp", async () => {
    const p = await abrirPagina(navegador, servidor.endereco);
    await esperarInicio(p);
    await estadosComSimbolos(p);
    await p.evaluate(() => document.fonts.ready);
    const cdp = await p.context().newCDPSession(p);
    await cdp.send("DOM.enable");
    await cdp.send("CSS.enable");
    const vistos = new Set();
    for (const tela of ["main", "config"]) {
      if (tela === "config") {
        await p.click("button[aria-label='Configurações']");
        await p.evaluate(() => { mensagemPasta(false); });
        await p.evaluate(() => document.fonts.ready);
      }
      for (const e of await elementosComTexto(p)) {
        const fonte = fonteDe(e.familia);
        if (e.familia.startsWith("sans-serif")) continue;  // the HP/MP captions use the system face
        assert.ok(fonte, `"${e.texto}" is in ${e.familia}, not a pixel font`);
        assert.equal(e.tamanho % FONTES[fonte].grade, 0, `"${e.texto}": ${e.tamanho}px ${fonte}`);
        assert.equal(e.ligaduras, "none", `"${e.texto}" allows ligatures`);
        const usadas = await fontesUsadas(p, cdp, e.marca);
        for (const f of usadas) {
          assert.ok(FONTES[fonte].familias.includes(f.familyName),
                    `"${e.texto}" (${fonte}) has ${f.glyphCount} glyph(s) from ${f.familyName}`);
          vistos.add(f.familyName);
        }
      }
    }
    // The symbol fonts were really needed: "○", "▶" and "✖" are on these screens.
    assert.ok(vistos.has("Quorvintel Simbolos Px") && vistos.has("Quorvintel Simbolos Vt"), [...vistos].join(", "));
  });

  test("no ligatures: each letter of \"fim oficial\" is a glyph of its own in both fonts", async () => {
    const p = await abrirPagina(navegador, servidor.endereco);
    await esperarInicio(p);
    await p.evaluate(() => {
      mostrarAvisos({ conta: "x", avisos: [{ id: 1, tag: "fim", texto: "fim oficial fl ff" }], farm: [] });
    });
    await p.evaluate(() => document.fonts.ready);
    const cdp = await p.context().newCDPSession(p);
    await cdp.send("DOM.enable");
    await cdp.send("CSS.enable");
    await p.evaluate(() => {
      document.querySelector("#mural-lista .texto").dataset.verificar = "vt";
      document.querySelector("#mural-lista .tag").dataset.verificar = "px";
    });
    const glifos = async (marca) => (await fontesUsadas(p, cdp, marca)).reduce((n, f) => n + f.glyphCount, 0);
    assert.equal(await glifos("vt"), "fim oficial fl ff".length);
    assert.equal(await glifos("px"), "fim".length);
  });
});

describe("the first bytes", () => {
  test("the page is dark before anything else is read", async () => {
    const texto = await (await fetch(servidor.endereco)).text();
    const inicio = texto.slice(0, 200);
    assert.match(inicio, /<meta name="color-scheme" content="dark">/);
    assert.match(inicio, /html, body \{ background: #0a0612; \}/);
  });
});

describe("motion", () => {
  // Which sheets show their second frame, and whether blinking glyphs are off.
  const quadros = (p) => p.evaluate(() => ({
    t: performance.now(),
    classes: [...document.documentElement.classList].filter((c) => c.startsWith("q2-") || c === "pisca-apagado").sort(),
  }));
  const FASES = { "q2-cavaleiro": 0, "q2-maga": -300, "q2-arqueira": -600, "q2-orc": -150, "q2-anao": -450, "q2-slime": 0 };
  function esperado(t) {
    const c = Object.entries(FASES).filter(([, f]) => ((((t - f) % 900) + 900) % 900) >= 450).map(([k]) => k);
    if (t % 1100 >= 550) c.push("pisca-apagado");
    return c.sort();
  }

  test("at rest nothing animates; frames change on the clock, out of step, two per cycle", async () => {
    const p = await abrirPagina(navegador, servidor.endereco, { antes: relogioParado });
    await esperarInicio(p);
    assert.deepEqual(await p.evaluate(() => document.getAnimations().map((a) => a.animationName)), [],
                     "no animation runs at every frame");
    // Count the root's class changes: one per frame change of a sheet or blink.
    await p.evaluate(() => {
      window.__mudancas = 0;
      new MutationObserver((m) => { window.__mudancas += m.length; })
        .observe(document.documentElement, { attributes: true, attributeFilter: ["class"] });
    });
    for (let i = 0; i < 60; i++) {
      await p.clock.runFor(37);
      const q = await quadros(p);
      // Exactly on a change the timer for it may not have run yet.
      const bate = [q.t, q.t - 1].some((t) => JSON.stringify(esperado(t)) === JSON.stringify(q.classes));
      assert.ok(bate, `at ${q.t} ms: ${q.classes} instead of ${esperado(q.t)}`);
    }
    const inicio = (await quadros(p)).t;
    await p.evaluate(() => { window.__mudancas = 0; });
    await p.clock.runFor(9900);
    const mudancas = await p.evaluate(() => window.__mudancas);
    // In 9.9 s: 6 sheets x 2 changes per 0.9 s (132), and 2 blink changes per 1.1 s (18).
    assert.ok(mudancas >= 148 && mudancas <= 152, `${mudancas} class changes from ${inicio} ms`);
  });

  test("a hidden page does not wake; shown again it is on the right frame", async () => {
    const p = await abrirPagina(navegador, servidor.endereco, { antes: relogioParado });
    await esperarInicio(p);
    await p.evaluate(() => {
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
      document.dispatchEvent(new Event("visibilitychange"));
      window.__mudancas = 0;
      new MutationObserver((m) => { window.__mudancas += m.length; })
        .observe(document.documentElement, { attributes: true, attributeFilter: ["class"] });
    });
    await p.clock.runFor(5000);
    assert.equal(await p.evaluate(() => window.__mudancas), 0);
    assert.equal(await p.evaluate(() => document.documentElement.classList.contains("parado")), true);
    await p.evaluate(() => {
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "visible" });
      document.dispatchEvent(new Event("visibilitychange"));
    });
    const q = await quadros(p);
    assert.deepEqual(q.classes, esperado(q.t));
    assert.equal(await p.evaluate(() => document.documentElement.classList.contains("parado")), false);
  });

  test("reduced motion holds every figure on its first frame and every blinking glyph lit", async () => {
    const p = await abrirPagina(navegador, servidor.endereco, {
      antes: async (pg) => { await relogioParado(pg); await pg.emulateMedia({ reducedMotion: "reduce" }); },
    });
    await esperarInicio(p);
    for (let i = 0; i < 20; i++) {
      await p.clock.runFor(113);
      assert.deepEqual((await quadros(p)).classes, []);
    }
    assert.equal(await p.evaluate(() => getComputedStyle(document.querySelector("#btn-jogar .pisca")).opacity), "1");
    await p.emulateMedia({ reducedMotion: "no-preference" });
    // The media query's change event comes with the browser's next rendering
    // step, in real time, not on the fake clock: wait for the page to take it.
    await p.waitForFunction(() => !document.documentElement.classList.contains("parado"));
    await p.clock.runFor(1000);
    const q = await quadros(p);
    assert.deepEqual(q.classes, esperado(q.t), "moving again once the preference goes");
  });
});

describe("footer and voice panel", () => {
  test("a long path is cut, the file count never is", async () => {
    const p = await abrirPagina(navegador, servidor.endereco);
    await esperarInicio(p);
    await p.evaluate(() => progressoPatch({ fase: "baixando", pct: 50, atual: 2, total: 2, versao: "", erro: "",
      arquivo: "data/mapas/uma/pasta/com/um/nome/comprido/demais/para/caber/aqui/inteiro.grf" }));
    const r = await p.evaluate(() => {
      const sub = document.getElementById("pronto-sub");
      const caixa = sub.getBoundingClientRect();
      const [caminho, contagem] = sub.children;
      const c = contagem.getBoundingClientRect();
      return { texto: sub.textContent, cortado: caminho.scrollWidth > caminho.clientWidth,
               contagemInteira: contagem.scrollWidth <= contagem.clientWidth + 1 && c.right <= caixa.right + 1,
               contagem: contagem.textContent };
    });
    assert.equal(r.texto, "data/mapas/uma/pasta/com/um/nome/comprido/demais/para/caber/aqui/inteiro.grf · 2 DE 2 ARQUIVOS");
    assert.equal(r.cortado, true);
    assert.equal(r.contagemInteira, true);
    assert.equal(r.contagem, " · 2 DE 2 ARQUIVOS");
  });

  test("a disabled microphone button looks disabled", async () => {
    const p = await abrirPagina(navegador, servidor.endereco, {
      respostas: { lerConfig: { valor: { ...CONFIG_PADRAO, conta: "maria" } } },
    });
    await esperarInicio(p);
    await p.evaluate(() => { vozBotaoSair(); });
    const estilo = await p.evaluate(() => {
      const b = document.getElementById("voz-mic-btn");
      const s = getComputedStyle(b);
      return { texto: b.textContent, desligado: b.disabled, cor: s.color, borda: s.borderTopColor };
    });
    const cores = await p.evaluate(() => {
      const s = getComputedStyle(document.documentElement);
      const rgb = (v) => { const e = document.createElement("i"); e.style.color = `var(${v})`; document.body.append(e);
                           const c = getComputedStyle(e).color; e.remove(); return c; };
      return { apagado: rgb("--apagado"), roxo: rgb("--roxo"), azul: rgb("--azul") };
    });
    assert.deepEqual(estilo, { texto: "MIC: DESLIGADO", desligado: true, cor: cores.apagado, borda: cores.roxo });
  });
});
