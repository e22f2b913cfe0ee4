/*
 * Compares dotted versions, checks a downloaded launcher's Ed25519 signature, and swaps the
 * running program for a newer one. The swap probes that the program's folder is writable,
 * downloads to "<exe>.novo", verifies it, marks it executable, moves the current file to
 * "<exe>.velho", moves the new one into place, starts it detached and ends the UI loop. Each
 * failure after the download removes ".novo", and a failed final rename puts the old program back.
 * limparLauncherVelho deletes the ".velho" a swap leaves behind.
 */
#include "atualizador/autoatualizar.hpp"

#include <charconv>
#include <limits>
#include <memory>
#include <vector>

#include "atualizador/baixar.hpp"
#include "comum/arquivos.hpp"
#include "comum/base64.hpp"
#include "plataforma/cripto.hpp"
#include "plataforma/textos.hpp"

using namespace std::chrono_literals;

namespace {

// Splits on every dot and keeps empty parts: "1..2" gives {"1","","2"} and "" gives {""}. On the
// last part, find returns npos, and npos - inicio takes the rest of the string.
std::vector<std::string> partes(const std::string& v) {
    std::vector<std::string> r;
    size_t inicio = 0;
    for (;;) {
        size_t ponto = v.find('.', inicio);
        r.push_back(v.substr(inicio, ponto - inicio));
        if (ponto == std::string::npos) return r;
        inicio = ponto + 1;
    }
}

// An optional sign and digits; anything else is 0. Too large saturates.
int64_t numeroDaParte(const std::string& p) {
    size_t i = (!p.empty() && (p[0] == '+' || p[0] == '-')) ? 1 : 0;
    // The sign is skipped for the digit check, so "", "-" and "1a" all give 0.
    if (i == p.size() || p.find_first_not_of("0123456789", i) != std::string::npos) return 0;
    bool negativo = p[0] == '-';
    int64_t n = 0;
    auto [fim, ec] = std::from_chars(p.data() + i, p.data() + p.size(), n);
    (void)fim;
    // The magnitude is parsed without its sign, so "-9223372036854775808" overflows here and still
    // saturates to exactly the int64 minimum.
    if (ec == std::errc::result_out_of_range)
        return negativo ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return negativo ? -n : n;
}

std::filesystem::path comSufixo(std::filesystem::path p, const char* sufixo) {
    p += sufixo;
    return p;
}

}  // namespace

bool versaoMaior(const std::string& a, const std::string& b) {
    auto pa = partes(a), pb = partes(b);
    // Walks as many parts as the longer version has, a missing part counting as 0: "1.2" against
    // "1.2.0" is equal and gives false, while "1.10" against "1.9" compares 10 > 9 and gives true.
    for (size_t i = 0; i < pa.size() || i < pb.size(); ++i) {
        int64_t x = i < pa.size() ? numeroDaParte(pa[i]) : 0;
        int64_t y = i < pb.size() ? numeroDaParte(pb[i]) : 0;
        if (x != y) return x > y;
    }
    return false;
}

Status verificarAssinatura(const std::string& chaveBase64, const std::string& assinaturaBase64,
                           const std::filesystem::path& arquivo) {
    // Cheap checks come before the file is read whole: a non-empty signature, a key that decodes
    // to 32 bytes and a signature that decodes to 64, the Ed25519 sizes.
    if (assinaturaBase64.empty()) return Erro::simples("o launcher novo não veio assinado");
    auto chave = base64::decodificar(chaveBase64);
    if (!chave || chave->size() != 32) return Erro::simples("a chave pública deste launcher é inválida");
    auto assinatura = base64::decodificar(assinaturaBase64);
    if (!assinatura || assinatura->size() != 64) return Erro::simples("a assinatura do launcher novo é inválida");
    auto dados = arquivos::lerTudo(arquivo);
    if (!dados) return dados.erro();
    if (!cripto::verificarEd25519(*chave, *assinatura, *dados))
        return Erro::simples("a assinatura do launcher novo não confere");
    return {};
}

namespace {

// A program installed where the player cannot write (by the system's
// package manager) cannot replace itself: found out before anything is
// downloaded, with the file system's permission error.
Status podeGravarAoLado(disco::Disco& d, const std::filesystem::path& novo) {
    // Creates, closes and removes "<novo>.baixando", the same temporary name the download will
    // use; a failed removal is ignored.
    const auto teste = temporarioDe(novo);
    auto g = d.criar(teste);
    if (!g) return g.erro();
    (*g)->fechar();
    (void)d.remover(teste);
    return {};
}

}  // namespace

std::string textoFalhaLauncher(const Erro& erro, const std::string& versao) {
    std::string_view semEscrita = textosSistema().launcherSemEscrita;
    // Only the no-permission sentinel gets the system's advice, even after it was wrapped with
    // comPrefixo, and only when that advice is non-empty. Its first "{versao}" is replaced, 8
    // being that placeholder's length.
    if (!erro.eh(disco::errSemPermissao) || semEscrita.empty())
        return "Não consegui atualizar o launcher: " + erro.texto();
    std::string texto(semEscrita);
    if (auto pos = texto.find("{versao}"); pos != std::string::npos) texto.replace(pos, 8, versao);
    return texto;
}

Status atualizarLauncher(Atualizador& a, const arqLauncher& entrada) {
    auto exe = a.sistema.executavel();
    if (!exe) return exe.erro();
    auto novo = comSufixo(*exe, ".novo"), velho = comSufixo(*exe, ".velho");
    if (auto st = podeGravarAoLado(a.disco, novo); !st) return st;

    std::string url = urlArquivo(a.cliente.base, entrada.Caminho, entrada.Tamanho, entrada.Sha256);
    if (auto st = baixarArquivo(a.cliente, a.disco, url, novo, entrada.Tamanho, entrada.Sha256, {});
        !st)
        return st;
    // Downloaded code never runs unchecked: beyond size and digest, a build
    // with a public key also wants the publisher's signature.
    if (!a.chavePublica.empty()) {
        // A missing signature becomes empty text, which verificarAssinatura refuses.
        if (auto st = verificarAssinatura(a.chavePublica, entrada.Assinatura.value_or(""), novo); !st) {
            (void)a.disco.remover(novo);
            return st;
        }
    }
    if (auto st = a.disco.permitirExecucao(novo); !st) {
        (void)a.disco.remover(novo);
        return st;
    }

    (void)a.disco.remover(velho);
    // If the running program cannot be moved aside, nothing has changed yet except ".novo", which
    // is dropped.
    if (auto st = a.disco.renomearSobre(*exe, velho); !st) {
        (void)a.disco.remover(novo);
        return st;
    }
    if (auto st = a.disco.renomearSobre(novo, *exe); !st) {
        (void)a.disco.renomearSobre(velho, *exe);
        return st;
    }

    std::vector<std::string> argumentos{"--atualizado"};
    if (a.estado.janelaEscondida.load()) argumentos.push_back("--bandeja");
    if (auto st = a.processos.iniciarDesacoplado(*exe, argumentos); !st) return st;

    HostWeb& host = a.ponte.host();
    // The end of the UI loop is dispatched to the host instead of being called from this task.
    host.despachar([&host] { host.terminar(); });
    return {};
}

void limparLauncherVelho(Sistema& sistema, disco::Disco& d, Relogio& relogio, std::stop_token parar) {
    auto exe = sistema.executavel();
    if (!exe) return;
    auto velho = comSufixo(*exe, ".velho");
    // Up to 10 removals with a 1 s sleep between them and none after the last. An absent file
    // counts as done, and a false from dormir ends the tries early.
    for (int tentativa = 1; tentativa <= 10; ++tentativa) {
        auto st = d.remover(velho);
        if (st || st.erro().eh(disco::errNaoExiste)) return;
        if (tentativa < 10 && !relogio.dormir(1s, parar)) return;
    }
}
