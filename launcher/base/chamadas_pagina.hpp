#pragma once
// Every script the host evaluates in the page, built in one place.
#include <string>

#include "comum/json.hpp"

namespace pagina {

inline std::string comArgumento(const char* funcao, const std::string& json) {
    return std::string(funcao) + "(" + json + ")";
}

template <class T> std::string progressoPatch(const T& p) { return comArgumento("progressoPatch", json::escrever(p)); }
template <class T> std::string mostrarStatus(const T& s) { return comArgumento("mostrarStatus", json::escrever(s)); }
template <class T> std::string resultadoLogin(const T& r) { return comArgumento("resultadoLogin", json::escrever(r)); }
template <class T> std::string mostrarAvisos(const T& r) { return comArgumento("mostrarAvisos", json::escrever(r)); }
template <class T> std::string teclaCapturada(const T& t) { return comArgumento("teclaCapturada", json::escrever(t)); }

inline std::string contaSaiu() { return "contaSaiu()"; }
inline std::string jogoFechou() { return "jogoFechou()"; }
inline std::string clicarJogar() { return "clicarJogar()"; }
inline std::string vozTick() { return "typeof vozTick === 'function' && vozTick()"; }
inline std::string pttTecla(bool desceu) { return desceu ? "pttTecla(true)" : "pttTecla(false)"; }
inline std::string teclaCancelada() { return "teclaCapturada(null)"; }

// The action goes in as a quoted string literal, the reply as a JSON object text.
inline std::string vozResposta(const std::string& acao, const std::string& respostaJson) {
    return "vozResposta(" + json::escrever(acao) + "," + respostaJson + ")";
}

}  // namespace pagina
