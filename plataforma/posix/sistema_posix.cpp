/*
 * Finds the per-user settings folder and the temporary folder from environment variables that hold
 * absolute paths, and the running program from /proc; switching start-with-session needs that
 * program path only when turning it on, so turning off still works with an empty one.
 */
#include "plataforma/posix/sistema_posix.hpp"

#include <cstdlib>
#include <system_error>

#include "plataforma/posix/inicio_sessao.hpp"

namespace {
// Unset, empty and relative values all become an empty path, so callers need only test empty().
std::filesystem::path caminhoAbsolutoDe(const char* variavel) {
    const char* v = std::getenv(variavel);
    if (!v || !*v) return {};
    std::filesystem::path p(v);
    // Relative values are invalid by the XDG rules and would depend on the
    // working folder.
    return p.is_absolute() ? p : std::filesystem::path{};
}
}  // namespace

std::filesystem::path SistemaPosix::pastaAplicacoes() {
    if (auto xdg = caminhoAbsolutoDe("XDG_CONFIG_HOME"); !xdg.empty()) return xdg;
    if (auto casa = caminhoAbsolutoDe("HOME"); !casa.empty()) return casa / ".config";
    return {};
}

std::filesystem::path SistemaPosix::pastaTemporaria() {
    if (auto tmp = caminhoAbsolutoDe("TMPDIR"); !tmp.empty()) return tmp;
    return "/tmp";
}

Resultado<std::filesystem::path> SistemaPosix::executavel() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return Erro::simples("/proc/self/exe: " + ec.message());
    return p;
}

Status SistemaPosix::iniciarComSessao(bool ligar) {
    auto exe = executavel();
    if (!exe && ligar) return exe.erro();
    return inicioSessao::aplicar(ligar, pastaAplicacoes(), exe ? *exe : std::filesystem::path{});
}
