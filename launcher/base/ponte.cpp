#include "base/ponte.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace ponte {

namespace {

// Page globals are taken once, at document creation, so a page that later
// replaces JSON, Promise or Map cannot bend the bridge.
const char* corpoPagina = R"JS(
  var stringify = JSON.stringify, Promessa = Promise, Mapa = Map, fatiar = Array.prototype.slice;
  // Ids carry a per-document prefix, so a settlement meant for a page that
  // has since been replaced can never settle a call of the new one.
  var documento = Math.random().toString(36).slice(2) + Date.now().toString(36);
  var proximo = 0, pendentes = new Mapa();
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
        enviarAoHost(stringify({ id: id, name: nome, args: args }));
      });
    };
  });
)JS";

// A call id as the page sent it: a text, or a whole number.
std::optional<std::string> idDaChamada(const json::Valor* v) {
    if (!v) return std::nullopt;
    if (v->ehTexto()) return v->texto();
    if (v->ehNumero() && std::isfinite(v->numero().valor) && v->numero().valor == std::floor(v->numero().valor))
        return std::to_string(static_cast<long long>(v->numero().valor));
    return std::nullopt;
}

}  // namespace

std::optional<Mensagem> lerMensagem(const std::string& texto) {
    auto v = json::analisar(texto);
    if (!v || !v->ehObjeto()) return std::nullopt;
    auto id = idDaChamada(v->membro("id"));
    const json::Valor* nome = v->membro("name");
    const json::Valor* args = v->membro("args");
    if (!id || !nome || !nome->ehTexto() || !args || !args->ehLista()) return std::nullopt;
    return Mensagem{std::move(*id), nome->texto(), args->lista()};
}

std::string scriptPagina(const std::vector<std::string>& nomes, const std::string& funcaoEnvio) {
    json::Lista lista(nomes.begin(), nomes.end());
    std::string s = "(function () {\n'use strict';\nvar nomes = " + json::escrever(json::Valor(lista)) + ";\n";
    s += "var enviarAoHost = " + funcaoEnvio + ";\n";
    s += corpoPagina;
    s += "})();\n";
    return s;
}

std::string scriptAcertar(const std::string& id, bool ok, const std::string& json) {
    return "window.__quorvintelAcertar && __quorvintelAcertar(" + json::escrever(id) + "," +
           (ok ? "true" : "false") + "," + json + ")";
}

std::string juntarScripts(const std::vector<std::string>& scripts) {
    if (scripts.size() == 1) return scripts.front();
    std::string s;
    for (const auto& um : scripts) {
        // The line break keeps a trailing line comment from swallowing the brace.
        s += "try {\n";
        s += um;
        s += "\n} catch (e) {}\n";
    }
    return s;
}

// Page calls waiting for the next dispatch pass.
struct Ponte::Fila {
    struct Chamada {
        std::string tipo;  // empty: never dropped
        std::string script;
    };
    std::mutex m;
    std::vector<Chamada> chamadas;
    bool agendada = false;

    // Everything queued so far, as one script; a progress event is dropped
    // when a later one of its kind waits in the same pass.
    std::string tirarScript() {
        std::vector<Chamada> lote;
        {
            std::lock_guard l(m);
            lote.swap(chamadas);
            agendada = false;
        }
        std::set<std::string> vistos;
        std::vector<std::string> scripts;
        for (auto it = lote.rbegin(); it != lote.rend(); ++it) {
            if (!it->tipo.empty() && !vistos.insert(it->tipo).second) continue;
            scripts.push_back(std::move(it->script));
        }
        std::reverse(scripts.begin(), scripts.end());
        return scripts.empty() ? std::string() : juntarScripts(scripts);
    }
};

Ponte::Ponte(HostWeb& host) : host_(host), fila_(std::make_shared<Fila>()) {
    host_.aoReceber([this](const std::string& m) { receber(m); });
}

Ponte::~Ponte() { host_.aoReceber({}); }

Status Ponte::registrarVinculo(const std::string& nome, Vinculo v) {
    if (vinculos_.count(nome)) return errNomeRepetido.comPrefixo(nome + ": ");
    vinculos_.emplace(nome, std::move(v));
    nomes_.push_back(nome);
    host_.scriptDeDocumento(scriptPagina(nomes_, host_.funcaoEnvioJS()));
    return {};
}

void Ponte::receber(const std::string& texto) {
    auto m = lerMensagem(texto);
    if (!m) return;  // an unreadable message: its promise never settles
    auto it = vinculos_.find(m->nome);
    Desfecho d = it == vinculos_.end() ? Desfecho{} : it->second(m->args);
    chamarPagina(scriptAcertar(m->id, d.ok, d.json));
}

void Ponte::chamarPagina(std::string script) { enfileirar({}, std::move(script)); }

void Ponte::chamarPaginaProgresso(std::string tipo, std::string script) {
    enfileirar(std::move(tipo), std::move(script));
}

void Ponte::enfileirar(std::string tipo, std::string script) {
    {
        std::lock_guard l(fila_->m);
        fila_->chamadas.push_back({std::move(tipo), std::move(script)});
        if (fila_->agendada) return;
        fila_->agendada = true;
    }
    // One pass per burst: whatever arrives before it runs joins it.
    host_.despachar([fila = fila_, &host = host_] {
        std::string s = fila->tirarScript();
        if (!s.empty()) host.avaliar(s);
    });
}

}  // namespace ponte
