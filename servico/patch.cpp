/*
 * Publishes game versions under `dados/patch` and serves files from them. `publicar` builds
 * `versoes/N/arquivos` from the game folder and an optional launcher, hard-linking files unchanged
 * since the publication `atual` points to, then writes `manifest.json`, repoints the `atual`
 * symlink and drops older publications. `AreaPatch` answers file requests. Without a 16-hex-digit
 * version it serves from `atual`. With one, it searches the publications newest first for one
 * whose manifest lists that path with that digest prefix. Each manifest's index is cached under
 * `trava_`, keyed by publication folder and checked against the manifest's modification time.
 */
#include "servico/patch.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <system_error>
#include <unordered_map>

#include "comum/arquivos.hpp"
#include "comum/caminho.hpp"
#include "servico/cripto.hpp"
#include "servico/pasta_dados.hpp"

namespace fs = std::filesystem;

namespace {

// The launcher is published under this top folder, so game files found under it are refused
// instead of being mixed with the launcher.
constexpr const char* pastaLauncher = "_launcher";

Erro erroFs(const std::string& o_que, const fs::path& p, const std::error_code& ec) {
    return Erro::simples(o_que + " " + p.string() + ": " + ec.message());
}

// A file name as the admin's terminal may show it: control bytes written as
// "\xNN" so a planted name cannot drive the terminal.
std::string nomeVisivel(std::string_view nome) {
    // Bytes below 0x20 and 0x7f are escaped, so 0x1b shows as "\x1b"; bytes from 0x80 up pass
    // through, which keeps UTF-8 names readable.
    static constexpr char hex[] = "0123456789abcdef";
    std::string r;
    for (unsigned char c : nome) {
        if (c >= 0x20 && c != 0x7f) {
            r += char(c);
            continue;
        }
        r += "\\x";
        r += hex[c >> 4];
        r += hex[c & 15];
    }
    return r;
}

bool versaoValida(std::string_view v) {
    // Only digits separated by single dots pass: "0.5.6" is accepted, while ".1", "1.", "1..2" and
    // "" are refused.
    if (v.empty() || v.front() == '.' || v.back() == '.') return false;
    bool pontoAntes = false;
    for (char c : v) {
        if (c == '.') {
            if (pontoAntes) return false;
            pontoAntes = true;
        } else if (c >= '0' && c <= '9') {
            pontoAntes = false;
        } else {
            return false;
        }
    }
    return true;
}

// The previous manifest, to carry its launcher over and to link unchanged files.
std::optional<Manifest> manifestAnterior(const fs::path& patch) {
    // A missing or unparsable manifest means no previous publication, so every file is copied
    // fresh.
    auto texto = arquivos::lerTudo(patch / "atual" / "manifest.json");
    if (!texto) return std::nullopt;
    Manifest m;
    if (!json::ler(*texto, m)) return std::nullopt;
    return m;
}

// Only folder names made wholly of digits count. With folders "7", "12" and "tmp" the next number
// is 13; an empty or unreadable folder gives 1.
int proximoNumero(const fs::path& versoes) {
    int maior = 0;
    std::error_code ec;
    for (fs::directory_iterator it(versoes, ec), fim; !ec && it != fim; it.increment(ec)) {
        const std::string nome = it->path().filename().string();
        int n = 0;
        auto [p, e] = std::from_chars(nome.data(), nome.data() + nome.size(), n);
        if (e == std::errc() && p == nome.data() + nome.size()) maior = std::max(maior, n);
    }
    return maior + 1;
}

bool mesmoConteudo(const fs::path& origem, const ArqManifest& anterior) {
    std::error_code ec;
    auto tamanho = fs::file_size(origem, ec);
    // The size is compared first, so a file whose size changed is never hashed.
    if (ec || int64_t(tamanho) != anterior.Tamanho) return false;
    auto digest = cripto::sha256Arquivo(origem);
    return digest && *digest == anterior.Sha256;
}

// Puts one file into the new publication: a hard link to the previous
// publication's copy when that copy is known to hold the same bytes, else a
// copy. The digest is taken from the published copy, so what is served is
// exactly what the manifest states even if the source changes meanwhile.
Resultado<ArqManifest> incluir(const fs::path& origem, const std::string& caminho, const fs::path& destinoRaiz,
                               const fs::path* anteriorRaiz, const ArqManifest* anterior) {
    const fs::path destino = destinoRaiz / fs::path(caminho);
    std::error_code ec;
    fs::create_directories(destino.parent_path(), ec);
    if (ec) return erroFs("não consegui criar", destino.parent_path(), ec);
    // Linking needs both a previous root and a previous entry, and a matching source; if the link
    // itself fails, the code falls through to a copy.
    if (anterior && anteriorRaiz && mesmoConteudo(origem, *anterior)) {
        fs::create_hard_link(*anteriorRaiz / fs::path(caminho), destino, ec);
        // The previous entry is reused as is; the linked file is not hashed again.
        if (!ec) return *anterior;
    }
    // Overwriting is allowed, so a file already at the destination is replaced by the copy.
    fs::copy_file(origem, destino, fs::copy_options::overwrite_existing, ec);
    if (ec) return erroFs("não consegui copiar", origem, ec);
    auto tamanho = fs::file_size(destino, ec);
    if (ec) return erroFs("não consegui ler", destino, ec);
    // The digest and size come from the destination copy, not from `origem`.
    auto digest = cripto::sha256Arquivo(destino);
    if (!digest) return digest.erro();
    return ArqManifest{caminho, int64_t(tamanho), *digest};
}

Resultado<std::vector<ArqManifest>> incluirJogo(const OpcoesPublicar& op, const fs::path& destinoRaiz,
                                                 const fs::path* anteriorRaiz, const std::optional<Manifest>& ant,
                                                 std::vector<std::string>& ignorados) {
    // Pointers into `ant->Arquivos`, valid while `ant` lives; each path maps to its entry in the
    // previous manifest.
    std::map<std::string, const ArqManifest*> anteriores;
    if (ant)
        for (const auto& a : ant->Arquivos) anteriores[a.Caminho] = &a;
    std::vector<std::string> caminhos;
    std::error_code ec;
    fs::recursive_directory_iterator it(op.jogo, ec), fim;
    if (ec) return erroFs("não consegui ler", op.jogo, ec);
    // An error from `increment` is checked at the top of the next pass, and it fails the whole
    // publication.
    for (; it != fim; it.increment(ec)) {
        if (ec) return erroFs("não consegui ler", op.jogo, ec);
        // `generic_string` gives "/" separators, the form the manifest paths and `caminhoPlano`
        // use.
        const std::string rel = fs::relative(it->path(), op.jogo, ec).generic_string();
        // A symlink is listed as ignored and never published, whatever it points to.
        if (it->is_symlink(ec)) {
            ignorados.push_back(nomeVisivel(rel) + ": é um link simbólico");
            // When a link points to a folder, its contents are not entered.
            if (it->is_directory(ec)) it.disable_recursion_pending();
        } else if (it->is_regular_file(ec)) {
            // Only names every launcher accepts are published; anything else
            // would leave players "pronto" with the file missing.
            if (auto motivo = motivoRecusa(rel)) ignorados.push_back(nomeVisivel(rel) + ": " + *motivo);
            else if (json::utf8Valido(rel) != rel) ignorados.push_back(json::utf8Valido(rel) + ": nome fora de UTF-8");
            else if (rel.rfind(std::string(pastaLauncher) + "/", 0) == 0) ignorados.push_back(rel + ": pasta reservada");
            else caminhos.push_back(rel);
        } else if (!it->is_directory(ec)) {
            // Anything that is neither a regular file nor a folder is listed as ignored, with its
            // reason.
            ignorados.push_back(nomeVisivel(rel) + ": não é um arquivo comum");
        }
    }
    // Sorted, so the manifest lists files in the same order for the same tree.
    std::sort(caminhos.begin(), caminhos.end());
    std::vector<ArqManifest> lista;
    for (const auto& c : caminhos) {
        auto a = anteriores.find(c);
        // The previous entry is found by exact path; a renamed file is therefore copied, not
        // linked.
        auto item = incluir(op.jogo / fs::path(c), c, destinoRaiz, anteriorRaiz,
                            a == anteriores.end() ? nullptr : a->second);
        if (!item) return item.erro();
        lista.push_back(std::move(*item));
    }
    return lista;
}

Resultado<std::optional<ArqLauncher>> incluirLauncher(const OpcoesPublicar& op, const fs::path& destinoRaiz,
                                                       const fs::path* anteriorRaiz,
                                                       const std::optional<Manifest>& ant) {
    // With no new launcher, the previous one is carried over from the previous publication
    // together with its signature.
    if (!op.launcher) {
        // No previous launcher, or no previous publication to take it from, means the new manifest
        // has none.
        if (!ant || !ant->Launcher || !anteriorRaiz) return std::optional<ArqLauncher>();
        const ArqLauncher& velho = *ant->Launcher;
        ArqManifest base{velho.Caminho, velho.Tamanho, velho.Sha256};
        auto item = incluir(*anteriorRaiz / fs::path(velho.Caminho), velho.Caminho, destinoRaiz, anteriorRaiz, &base);
        if (!item) return item.erro();
        return std::optional<ArqLauncher>(ArqLauncher{item->Caminho, item->Tamanho, item->Sha256, velho.Assinatura});
    }
    // For version "0.5.6" and a file named "launcher.exe" the path is
    // "_launcher/0.5.6/launcher.exe".
    const std::string caminho =
        std::string(pastaLauncher) + "/" + op.versaoLauncher + "/" + op.launcher->filename().string();
    // The file name may contain bytes that `caminhoPlano` refuses, such as control bytes or a
    // backslash.
    if (!caminhoPlano(caminho)) return Erro::simples("nome de arquivo do launcher inválido: " + caminho);
    // A new launcher is always copied, never linked.
    auto item = incluir(*op.launcher, caminho, destinoRaiz, nullptr, nullptr);
    if (!item) return item.erro();
    ArqLauncher l{item->Caminho, item->Tamanho, item->Sha256, std::nullopt};
    if (op.chaveAssinatura) {
        // The signature is taken over the published copy, the same bytes the digest describes.
        auto assinatura = cripto::assinarArquivo(*op.chaveAssinatura, destinoRaiz / fs::path(caminho));
        if (!assinatura) return assinatura.erro();
        l.Assinatura = *assinatura;
    }
    return std::optional<ArqLauncher>(l);
}

// Points "atual" at the new publication in one rename and drops all but the
// newest `manter` publications.
Status trocarAtual(const fs::path& patch, int numero, int manter) {
    std::error_code ec;
    const fs::path novo = patch / "atual.novo";
    // A leftover `atual.novo` from an interrupted run is removed first, so the symlink can be
    // created.
    fs::remove(novo, ec);
    // The link target is relative, "versoes/N", and resolves from inside `patch`.
    fs::create_directory_symlink(fs::path("versoes") / std::to_string(numero), novo, ec);
    if (ec) return erroFs("não consegui criar", novo, ec);
    if (auto s = arquivos::renomearSobre(novo, patch / "atual"); !s) return s;
    std::vector<std::pair<int, fs::path>> publicacoes;
    for (fs::directory_iterator it(patch / "versoes", ec), fim; !ec && it != fim; it.increment(ec)) {
        const std::string nome = it->path().filename().string();
        int n = 0;
        auto [p, e] = std::from_chars(nome.data(), nome.data() + nome.size(), n);
        // Names that are not numbers get -1, so they sort last and fall among the removed ones.
        publicacoes.emplace_back(e == std::errc() && p == nome.data() + nome.size() ? n : -1, it->path());
    }
    std::sort(publicacoes.begin(), publicacoes.end(), std::greater<>());
    // At least one publication is kept even when `manter` is 0 or less. With `manter` 3 and
    // publications 5, 4, 3, 2 and one non-numeric folder, only 2 and the non-numeric folder are
    // removed.
    for (size_t i = size_t(std::max(1, manter)); i < publicacoes.size(); ++i) {
        std::error_code ignorado;
        fs::remove_all(publicacoes[i].second, ignorado);
    }
    return {};
}

}  // namespace

bool caminhoPlano(std::string_view caminho) {
    // A path passes only when each "/"-separated segment is non-empty, is neither "." nor "..",
    // and has no control byte, 0x7f or backslash. "/a", "a/" and "a//b" fail on an empty segment.
    if (caminho.empty()) return false;
    size_t inicio = 0;
    while (true) {
        size_t fim = caminho.find('/', inicio);
        // At the last segment `fim` is npos, and `substr` with npos takes the rest of the string.
        std::string_view seg = caminho.substr(inicio, fim == std::string_view::npos ? fim : fim - inicio);
        if (seg.empty() || seg == "." || seg == "..") return false;
        for (unsigned char c : seg)
            if (c < 0x20 || c == 0x7f || c == '\\') return false;
        if (fim == std::string_view::npos) return true;
        inicio = fim + 1;
    }
}

Resultado<Publicacao> publicar(const fs::path& dados, const OpcoesPublicar& op) {
    std::error_code ec;
    // Every input is checked before anything is created on disk.
    if (!fs::is_directory(op.jogo, ec)) return Erro::simples("a pasta do jogo não existe: " + op.jogo.string());
    if (!fs::is_regular_file(op.jogo / "system" / "qz.exe", ec))
        return Erro::simples("a pasta do jogo não tem o cliente system/qz.exe: " + op.jogo.string());
    if (op.launcher) {
        if (!fs::is_regular_file(*op.launcher, ec)) return Erro::simples("launcher não encontrado: " + op.launcher->string());
        if (!versaoValida(op.versaoLauncher))
            return Erro::simples("a versão do launcher precisa ser números separados por pontos, como 0.5.6");
    }
    const fs::path patch = dados / "patch";
    // The data folder is created first, with mode 0700 when it is new, before `patch` is made
    // inside it.
    if (auto s = criarPastaDados(dados); !s) return s.erro();
    fs::create_directories(patch / "versoes", ec);
    if (ec) return erroFs("não consegui criar", patch / "versoes", ec);

    const auto anterior = manifestAnterior(patch);
    // `canonical` resolves `atual` to its `versoes/N` folder; before the first publication it
    // fails, and every file is then copied fresh.
    const fs::path anteriorRaiz = fs::canonical(patch / "atual", ec) / "arquivos";
    const fs::path* pAnterior = ec ? nullptr : &anteriorRaiz;
    const int numero = proximoNumero(patch / "versoes");
    const fs::path pasta = patch / "versoes" / std::to_string(numero);
    // Clears anything already at the new number's path, so the build starts from an empty folder.
    fs::remove_all(pasta, ec);

    Publicacao pub;
    // A failed publication leaves no half-built folder behind.
    auto desistir = [&](const Erro& e) -> Resultado<Publicacao> {
        std::error_code ignorado;
        fs::remove_all(pasta, ignorado);
        return e;
    };
    // Ignored files are collected in `pub.ignorados` for the caller to report; they do not fail
    // the publication.
    auto arquivos = incluirJogo(op, pasta / "arquivos", pAnterior, anterior, pub.ignorados);
    if (!arquivos) return desistir(arquivos.erro());
    auto launcher = incluirLauncher(op, pasta / "arquivos", pAnterior, anterior);
    if (!launcher) return desistir(launcher.erro());

    Manifest& m = pub.manifest;
    // Without a label, the publication number serves as the version.
    m.Versao = op.rotulo.empty() ? std::to_string(numero) : op.rotulo;
    m.Launcher = *launcher;
    // A carried-over launcher keeps the version the previous manifest gave it.
    if (op.launcher) m.LauncherVersao = op.versaoLauncher;
    else if (anterior && m.Launcher) m.LauncherVersao = anterior->LauncherVersao;
    m.Arquivos = std::move(*arquivos);
    const std::string texto = json::escrever(m);
    // The size is checked on the serialized JSON; over the limit, the whole build is removed and
    // `atual` is not touched.
    if (int64_t(texto.size()) > op.limiteManifest)
        return desistir(Erro::simples("o manifest teria " + std::to_string(texto.size()) +
                                      " bytes, acima do limite de " + std::to_string(op.limiteManifest) +
                                      " bytes que o launcher lê; nada foi publicado"));
    // The manifest is written only after every file is in place, and `atual` switches only after
    // that.
    if (auto s = arquivos::gravarSincronizado(pasta / "manifest.json", texto); !s) return desistir(s.erro());
    if (auto s = trocarAtual(patch, numero, op.manter); !s) return desistir(s.erro());
    return pub;
}

// Which digest each path of one publication has, by its first 16 digits.
struct AreaPatch::Indice {
    // The manifest's modification time when it was read; a different time means the manifest was
    // rewritten.
    fs::file_time_type gravado;
    // Each path maps to the first 16 digits of its SHA-256, in lowercase.
    std::unordered_map<std::string, std::string> digestos;
};

// Every file this area serves lies under `dados/patch`.
AreaPatch::AreaPatch(fs::path dados) : patch_(std::move(dados) / "patch") {}
AreaPatch::~AreaPatch() = default;

Resultado<fs::path> AreaPatch::manifest() const {
    std::error_code ec;
    // `canonical` resolves `atual` to the current `versoes/N`; with no publication yet, or no
    // manifest there, the call fails.
    fs::path p = fs::canonical(patch_ / "atual", ec) / "manifest.json";
    if (ec || !fs::is_regular_file(p, ec)) return Erro::simples("nenhum patch publicado");
    return p;
}

namespace {

bool versaoDeArquivo(std::string_view v) {
    // Exactly 16 hex digits in either case; anything else, the empty string included, is not a
    // file version.
    return v.size() == 16 && std::all_of(v.begin(), v.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::string minusculas(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// `caminho` under `raiz`, once every link on the way is resolved, and a regular file.
Resultado<fs::path> dentroDe(const fs::path& raizBruta, std::string_view caminho) {
    // Every failure gives the same not-found error, so a caller cannot tell a missing file from a
    // refused one.
    const Erro naoEncontrado = Erro::simples("arquivo não encontrado");
    std::error_code ec;
    const fs::path raiz = fs::canonical(raizBruta, ec);
    if (ec) return naoEncontrado;
    const fs::path alvo = fs::canonical(raiz / fs::path(std::string(caminho)), ec);
    if (ec) return naoEncontrado;
    // Component by component, the resolved root must be a prefix of the resolved target. For
    // example, a link under `versoes/3/arquivos` that resolves to "/etc/x" differs at the first
    // component and is refused.
    auto [r, a] = std::mismatch(raiz.begin(), raiz.end(), alvo.begin(), alvo.end());
    // Folders are refused too; only a regular file is served.
    if (r != raiz.end() || !fs::is_regular_file(alvo, ec)) return naoEncontrado;
    return alvo;
}

}  // namespace

// A publication's index is read from its manifest once and kept while the
// manifest stays the same file; a manifest being written is not indexed.
std::shared_ptr<const AreaPatch::Indice> AreaPatch::indice(const fs::path& publicacao) const {
    std::error_code ec;
    const fs::path arquivoManifest = publicacao / "manifest.json";
    // Without a readable manifest time, the publication gets no index and the caller skips it.
    const auto gravado = fs::last_write_time(arquivoManifest, ec);
    if (ec) return nullptr;
    {
        std::lock_guard g(trava_);
        auto it = indices_.find(publicacao);
        // A cached index is reused only while the manifest's time matches.
        if (it != indices_.end() && it->second->gravado == gravado) return it->second;
    }
    // The manifest is read and parsed outside the lock; two callers may both build an index, and
    // the one stored last stays.
    auto texto = arquivos::lerTudo(arquivoManifest);
    Manifest m;
    if (!texto || !json::ler(*texto, m)) return nullptr;
    auto novo = std::make_shared<Indice>();
    novo->gravado = gravado;
    // `emplace` keeps the first entry when a path repeats; a digest shorter than 16 characters is
    // taken whole.
    for (const auto& a : m.Arquivos) novo->digestos.emplace(a.Caminho, minusculas(a.Sha256.substr(0, 16)));
    // The launcher is indexed too, so it can be fetched by version like any other file.
    if (m.Launcher) novo->digestos.emplace(m.Launcher->Caminho, minusculas(m.Launcher->Sha256.substr(0, 16)));
    std::lock_guard g(trava_);
    // Publications dropped from disk are dropped from memory too.
    for (auto it = indices_.begin(); it != indices_.end();)
        it = fs::exists(it->first, ec) ? std::next(it) : indices_.erase(it);
    indices_[publicacao] = novo;
    return novo;
}

Resultado<fs::path> AreaPatch::arquivo(std::string_view caminho, std::string_view versao) const {
    const Erro naoEncontrado = Erro::simples("arquivo não encontrado");
    // The path rule is checked before any disk access.
    if (!caminhoPlano(caminho)) return naoEncontrado;
    // A version that is not 16 hex digits, empty included, is served from the current publication.
    if (!versaoDeArquivo(versao)) return dentroDe(patch_ / "atual" / "arquivos", caminho);
    const std::string procurado = minusculas(versao);
    std::vector<std::pair<int, fs::path>> publicacoes;
    std::error_code ec;
    for (fs::directory_iterator it(patch_ / "versoes", ec), fim; !ec && it != fim; it.increment(ec)) {
        const std::string nome = it->path().filename().string();
        int n = 0;
        auto [p, e] = std::from_chars(nome.data(), nome.data() + nome.size(), n);
        // Only folders whose whole name is a number are searched.
        if (e == std::errc() && p == nome.data() + nome.size()) publicacoes.emplace_back(n, it->path());
    }
    // Newest first, so the most recent publication holding those bytes answers.
    std::sort(publicacoes.begin(), publicacoes.end(), std::greater<>());
    const std::string chave(caminho);
    for (const auto& [n, pasta] : publicacoes) {
        auto i = indice(pasta);
        // A publication whose manifest cannot be read or parsed is skipped.
        if (!i) continue;
        auto d = i->digestos.find(chave);
        // Both sides are lowercase, so a version "ABCDEF0123456789" matches a stored
        // "abcdef0123456789".
        if (d == i->digestos.end() || d->second != procurado) continue;
        // Dropped by a publication meanwhile: an older one may hold the same bytes.
        if (auto r = dentroDe(pasta / "arquivos", caminho)) return r;
    }
    // No publication lists the path with that digest, or none still holds the file on disk.
    return naoEncontrado;
}
