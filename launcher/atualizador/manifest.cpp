#include "atualizador/manifest.hpp"

namespace {

bool ficaComoEsta(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-': case '_': case '.': case '~':
        case '$': case '&': case '+': case ':': case '=': case '@':
            return true;
        default:
            return false;
    }
}

void escaparSegmento(std::string& saida, std::string_view segmento) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (unsigned char c : segmento) {
        if (ficaComoEsta(c)) {
            saida += char(c);
        } else {
            saida += '%';
            saida += hex[c >> 4];
            saida += hex[c & 0xF];
        }
    }
}

}  // namespace

Status pedir(const ClientePatch& cliente, const std::string& endereco, CorpoPatch& corpo) {
    std::optional<Erro> falha;
    http::Pedido p;
    p.endereco = endereco;
    p.limite = cliente.limite;
    p.tamanhoBuffer = corpo.tamanhoBuffer;
    p.aoIniciar = [&](long status) {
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
    if (falha) return *falha;
    if (!r) return r.erro();
    if (r->status != 200) return Erro::simples("servidor respondeu " + std::to_string(r->status));
    return {};
}

Resultado<manifest> baixarManifest(const ClientePatch& cliente) {
    std::string texto;
    bool cheio = false;
    CorpoPatch corpo;
    corpo.receber = [&](std::string_view pedaco) -> Status {
        size_t cabe = size_t(limiteManifest) - texto.size();
        texto.append(pedaco.substr(0, cabe));
        if (pedaco.size() > cabe) {
            // Bytes past the limit are never read: the document ends here.
            cheio = true;
            return Erro::simples("limite do manifest");
        }
        return {};
    };
    std::string endereco = cliente.base + "/patch/manifest.json?t=" + std::to_string(cliente.segundosUnix());
    if (auto st = pedir(cliente, endereco, corpo); !st && !cheio) return st.erro();
    manifest m;
    if (auto st = json::lerPrimeiro(texto, m); !st) return st.erro();
    return m;
}

std::string urlArquivo(const std::string& base, const std::string& caminho, int64_t, const std::string& sha256) {
    std::string url = base + "/patch/arquivos/";
    size_t inicio = 0;
    for (;;) {
        size_t barra = caminho.find('/', inicio);
        escaparSegmento(url, std::string_view(caminho).substr(inicio, barra - inicio));
        if (barra == std::string::npos) break;
        url += '/';
        inicio = barra + 1;
    }
    url += "?v=";
    url += sha256.substr(0, 16);
    return url;
}
