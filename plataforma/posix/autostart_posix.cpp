#include "plataforma/autostart.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "comum/arquivos.hpp"

namespace fs = std::filesystem;

namespace autostart {

namespace {

constexpr const char* nomeEntrada = "QuorvintelLauncher.desktop";

Erro erroDoSistema(int codigo) { return Erro::simples(std::strerror(codigo)); }

}  // namespace

std::string linhaExec(const fs::path& executavel) {
    // Two layers: inside the quoted argument, " ` $ and \ take a backslash and
    // % doubles (it would start a field code); then the whole value follows
    // the file's string escapes, so backslashes double again and line breaks
    // become \n, \r and \t.
    std::string arg;
    for (char c : executavel.string()) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') arg += '\\';
        if (c == '%') arg += '%';
        arg += c;
    }
    std::string valor = "\"" + arg + "\" --bandeja";
    std::string saida;
    for (char c : valor) {
        switch (c) {
            case '\\': saida += "\\\\"; break;
            case '\n': saida += "\\n"; break;
            case '\r': saida += "\\r"; break;
            case '\t': saida += "\\t"; break;
            default: saida += c;
        }
    }
    return saida;
}

Status definir(const fs::path& pastaConfig, const Resultado<fs::path>& executavel, bool ligar) {
    if (pastaConfig.empty()) return Erro::simples(std::strerror(ENOENT));
    fs::path pasta = pastaConfig / "autostart";
    fs::path entrada = pasta / nomeEntrada;
    if (!ligar) {
        if (::unlink(entrada.c_str()) != 0 && errno != ENOENT) return erroDoSistema(errno);
        return {};
    }
    if (!executavel) return executavel.erro();
    std::error_code ec;
    fs::create_directories(pasta, ec);
    if (ec) return Erro::simples(ec.message());
    std::string texto =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Quorvintel\n"
        "Exec=" + linhaExec(*executavel) + "\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    // Other programs read the entry: it stays readable by all.
    return arquivos::gravarAtomico(entrada, texto, {.modo = 0644});
}

}  // namespace autostart
