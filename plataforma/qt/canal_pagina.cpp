#include "plataforma/qt/canal_pagina.hpp"

#include "comum/json.hpp"

namespace qt {

namespace {

// Page globals are taken once, at document creation, so a page that later
// replaces JSON, Promise or Map cannot bend the bridge.
const char* corpoPonte = R"JS(
  var stringify = JSON.stringify, Promessa = Promise, Mapa = Map, fatiar = Array.prototype.slice;
  // Ids carry a per-document prefix, so a settlement meant for a page that
  // has since been replaced can never settle a call of the new one.
  var documento = Math.random().toString(36).slice(2) + Date.now().toString(36);
  var proximo = 0, pendentes = new Mapa(), fila = [], canal = null;
  function enviar(m) { if (canal) canal.receber(m); else fila.push(m); }
  function conectar() {
    if (!(window.qt && window.qt.webChannelTransport)) { setTimeout(conectar, 1); return; }
    new QWebChannel(window.qt.webChannelTransport, function (c) {
      canal = c.objects.quorvintel;
      var esperando = fila;
      fila = [];
      for (var i = 0; i < esperando.length; i++) canal.receber(esperando[i]);
    });
  }
  Object.defineProperty(window, '__quorvintelAcertar', { value: function (id, ok, valor) {
    var p = pendentes.get(String(id));
    if (!p) return;
    pendentes.delete(String(id));
    if (ok) p.resolve(valor); else p.reject(valor);
  }});
  nomes.forEach(function (nome) {
    window[nome] = function () {
      var args = fatiar.call(arguments);
      var id = documento + ':' + (++proximo);
      return new Promessa(function (resolve, reject) {
        pendentes.set(id, { resolve: resolve, reject: reject });
        enviar(stringify({ id: id, name: nome, args: args }));
      });
    };
  });
  conectar();
)JS";

}  // namespace

std::string scriptPonte(const std::vector<std::string>& nomes, const std::string& fonteCanal) {
    json::Lista lista(nomes.begin(), nomes.end());
    std::string s = "(function () {\n'use strict';\nvar nomes = " + json::escrever(json::Valor(lista)) + ";\n";
    s += fonteCanal;
    s += "\n";
    s += corpoPonte;
    s += "})();\n";
    return s;
}

std::string scriptAcertar(const std::string& id, bool ok, const std::string& json) {
    return std::string("window.") + funcaoAcertar + " && " + funcaoAcertar + "(" + json::escrever(id) + "," +
           (ok ? "true" : "false") + "," + json + ")";
}

std::string juntarScripts(const std::vector<std::string>& scripts) {
    std::string s;
    for (const auto& um : scripts) {
        // The line break keeps a trailing line comment from swallowing the brace.
        s += "try {\n";
        s += um;
        s += "\n} catch (e) {}\n";
    }
    return s;
}

}  // namespace qt
