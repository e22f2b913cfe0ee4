/*
 * Builds page JavaScript that evaluates to a send function; messages queue until the web channel
 * connects to the quorvintel object, then go out in order, and later ones go straight through.
 */
#include "plataforma/qt/canal_pagina.hpp"

namespace qt {

namespace {

// Retries every millisecond until window.qt.webChannelTransport exists.
const char* corpoEnvio = R"JS(
  var fila = [], canal = null;
  function conectar() {
    if (!(window.qt && window.qt.webChannelTransport)) { setTimeout(conectar, 1); return; }
    new QWebChannel(window.qt.webChannelTransport, function (c) {
      canal = c.objects.quorvintel;
      var esperando = fila;
      fila = [];
      for (var i = 0; i < esperando.length; i++) canal.receber(esperando[i]);
    });
  }
  conectar();
  return function (m) { if (canal) canal.receber(m); else fila.push(m); };
)JS";

}  // namespace

std::string funcaoEnvio(const std::string& fonteCanal) {
    return "(function () {\n" + fonteCanal + "\n" + corpoEnvio + "})()";
}

}  // namespace qt
