/*
 * Works out how far one HTTP/1.1 request extends in a buffer without parsing it fully. enquadrar
 * finds the blank line after the headers, lerCabecalhos pulls out the body framing, and the body
 * is measured either by Content-Length or by walking the chunks in pedacos. The result is completo
 * with the end offset, incompleto while more bytes are needed, invalido for malformed or ambiguous
 * framing, or ultimo when a header or body limit is passed. While the request is incomplete, the
 * result also gives the position of its Expect: 100-continue line.
 */
#include "servico/enquadramento.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

using Estado = Quadro::Estado;

bool iguaisSemCaixa(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view aparar(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::optional<size_t> decimal(std::string_view s) {
    // At most 18 digits keeps the value below 10^18, so it fits in size_t with no overflow check.
    if (s.empty() || s.size() > 18) return std::nullopt;
    size_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + size_t(c - '0');
    }
    return n;
}

std::optional<size_t> hexadecimal(std::string_view s) {
    if (auto p = s.find(';'); p != std::string_view::npos) s = s.substr(0, p);  // chunk extensions
    s = aparar(s);
    // At most 15 hex digits keeps the value below 2^60.
    if (s.empty() || s.size() > 15) return std::nullopt;
    size_t n = 0;
    for (char c : s) {
        int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                            : -1;
        if (d < 0) return std::nullopt;
        n = n * 16 + size_t(d);
    }
    return n;
}

// What the headers say about the body.
struct Corpo {
    bool invalido = false;
    bool emPedacos = false;
    std::optional<size_t> tamanho;
    bool expect100 = false;
    size_t expectInicio = 0, expectTamanho = 0;
};

Corpo lerCabecalhos(std::string_view cabecalhos) {
    Corpo c;
    size_t inicio = cabecalhos.find('\n');  // skips the request line
    while (inicio != std::string_view::npos && inicio + 1 < cabecalhos.size()) {
        const size_t linhaInicio = inicio + 1;
        size_t fim = cabecalhos.find('\n', linhaInicio);
        std::string_view linha = cabecalhos.substr(linhaInicio, fim == std::string_view::npos ? fim : fim - linhaInicio);
        inicio = fim;
        auto doisPontos = linha.find(':');
        // Lines without a colon are skipped.
        if (doisPontos == std::string_view::npos) continue;
        std::string_view nome = linha.substr(0, doisPontos), valor = aparar(linha.substr(doisPontos + 1));
        if (iguaisSemCaixa(nome, "Content-Length")) {
            auto n = decimal(valor);
            // Two different lengths would let a proxy and this service
            // disagree on where the next request starts.
            if (!n || (c.tamanho && *c.tamanho != *n)) c.invalido = true;
            else c.tamanho = n;
        } else if (iguaisSemCaixa(nome, "Transfer-Encoding")) {
            // Any other coding, including a list such as "gzip, chunked", makes the request
            // invalid.
            if (iguaisSemCaixa(valor, "chunked")) c.emPedacos = true;
            else c.invalido = true;
        } else if (iguaisSemCaixa(nome, "Expect") && iguaisSemCaixa(valor, "100-continue")) {
            c.expect100 = true;
            c.expectInicio = linhaInicio;
            // The length runs through the line's newline: "Expect: 100-continue\r\n" gives 22.
            c.expectTamanho = (fim == std::string_view::npos ? cabecalhos.size() : fim + 1) - linhaInicio;
        }
    }
    // A chunked request that also has a Content-Length is refused, because the two framings could
    // disagree.
    if (c.emPedacos && c.tamanho) c.invalido = true;
    return c;
}

// The end of a chunked body starting at `pos`, or why there is none yet.
Quadro pedacos(std::string_view dados, size_t pos, const LimitesPedido& limites) {
    size_t corpo = 0;
    while (true) {
        size_t fimLinha = dados.find("\r\n", pos);
        if (fimLinha == std::string_view::npos)
            return {dados.size() - pos > 64 ? Estado::invalido : Estado::incompleto, 0, 0, 0};
        auto n = hexadecimal(dados.substr(pos, fimLinha - pos));
        if (!n) return {Estado::invalido, 0, 0, 0};
        pos = fimLinha + 2;
        if (*n == 0) break;
        corpo += *n;
        // The running total is checked before waiting for the chunk's data, so an oversized body
        // is turned away early.
        if (corpo > limites.corpo) return {Estado::ultimo, 0, 0, 0};
        if (dados.size() < pos + *n + 2) return {};
        // Chunk data must be followed by exactly CRLF.
        if (dados.substr(pos + *n, 2) != "\r\n") return {Estado::invalido, 0, 0, 0};
        pos += *n + 2;
    }
    // Trailer lines, then the empty line.
    while (true) {
        size_t fimLinha = dados.find("\r\n", pos);
        if (fimLinha == std::string_view::npos)
            return {dados.size() - pos > limites.cabecalho ? Estado::ultimo : Estado::incompleto, 0, 0, 0};
        if (fimLinha == pos) return {Estado::completo, pos + 2, 0, 0};
        pos = fimLinha + 2;
    }
}

}  // namespace

Quadro enquadrar(std::string_view dados, const LimitesPedido& limites) {
    const size_t fimCabecalho = dados.find("\r\n\r\n");
    if (fimCabecalho == std::string_view::npos)
        return {dados.size() > limites.cabecalho ? Estado::ultimo : Estado::incompleto, 0, 0, 0};
    const size_t inicioCorpo = fimCabecalho + 4;
    // The headers plus the blank line must fit the limit, even when all of them have already
    // arrived.
    if (inicioCorpo > limites.cabecalho) return {Estado::ultimo, 0, 0, 0};
    // Cutting at fimCabecalho + 2 keeps the last header's CRLF, so that line's length includes its
    // newline.
    const Corpo c = lerCabecalhos(dados.substr(0, fimCabecalho + 2));
    if (c.invalido) return {Estado::invalido, 0, 0, 0};
    Quadro q;
    if (c.emPedacos) {
        q = pedacos(dados, inicioCorpo, limites);
    } else {
        // With neither framing, the request has no body.
        const size_t corpo = c.tamanho.value_or(0);
        if (corpo > limites.corpo) return {Estado::ultimo, 0, 0, 0};
        if (dados.size() >= inicioCorpo + corpo) q = {Estado::completo, inicioCorpo + corpo, 0, 0};
    }
    // The Expect position is reported only while the body is still awaited.
    if (q.estado == Estado::incompleto && c.expect100) {
        q.expectInicio = c.expectInicio;
        q.expectTamanho = c.expectTamanho;
    }
    return q;
}
