/*
 * Sends patch requests over the client's transport and builds the addresses they use. pedir
 * connects a CorpoPatch to the request's start and data callbacks and keeps the first body error.
 * baixarManifest calls pedir with a size-capped reader and then decodes the text. urlArquivo only
 * formats a path.
 */
#include "atualizador/manifest.hpp"

#include "comum/formulario.hpp"
#include "comum/leitura_limitada.hpp"

Status pedir(const ClientePatch& cliente, const std::string& endereco, CorpoPatch& corpo) {
    std::optional<Erro> falha;
    http::Pedido p;
    p.endereco = endereco;
    p.limite = cliente.limite;
    p.limiteSemDados = cliente.limiteSemDados;
    p.tamanhoBuffer = corpo.tamanhoBuffer;
    p.aoIniciar = [&](long status) {
        // Any status other than 200 is refused here, before abrir or receber can run.
        if (status != 200) return false;
        if (corpo.abrir) {
            if (auto st = corpo.abrir(); !st) falha = st.erro();
        }
        return !falha;
    };
    p.aoReceber = [&](std::string_view pedaco) {
        if (auto st = corpo.receber(pedaco); !st) falha = st.erro();
        return !falha;
    };
    if (!cliente.transporte) return Erro::simples("o cliente do patch não tem transporte HTTP");
    auto r = cliente.transporte->enviar(p);
    // An error raised by abrir or receber wins over whatever the transport then reports for the
    // stopped request.
    if (falha) return *falha;
    if (!r) return r.erro();
    if (r->status != 200) return Erro::simples("servidor respondeu " + std::to_string(r->status));
    return {};
}

Resultado<manifest> baixarManifest(const ClientePatch& cliente) {
    // Bytes past the limit are never read: the document ends there.
    http::LeituraLimitada leitura{size_t(limiteManifest)};
    CorpoPatch corpo;
    corpo.receber = [&](std::string_view pedaco) -> Status {
        if (!leitura.receber(pedaco)) return Erro::simples("limite do manifest");
        return {};
    };
    // The t= query carries the current Unix seconds, so each fetch uses a different address.
    std::string endereco = cliente.base + "/patch/manifest.json?t=" + std::to_string(cliente.segundosUnix());
    // When the cap is reached the request fails, but the text kept up to the cap is still decoded
    // instead of being returned as an error.
    if (auto st = pedir(cliente, endereco, corpo); !st && !leitura.cortado()) return st.erro();
    manifest m;
    if (auto st = json::lerPrimeiro(leitura.texto(), m); !st) return st.erro();
    return m;
}

std::string urlArquivo(const std::string& base, const std::string& caminho, int64_t, const std::string& sha256) {
    std::string url = base + "/patch/arquivos/";
    size_t inicio = 0;
    for (;;) {
        size_t barra = caminho.find('/', inicio);
        // Each segment is escaped on its own so the slashes between segments stay literal. On the
        // last segment barra is npos, and substr clamps the huge length to the rest of the string.
        escaparSegmento(url, std::string_view(caminho).substr(inicio, barra - inicio));
        if (barra == std::string::npos) break;
        url += '/';
        inicio = barra + 1;
    }
    url += "?v=";
    url += sha256.substr(0, 16);
    return url;
}
