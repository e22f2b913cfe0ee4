#include "plataforma/autostart.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fs = std::filesystem;

namespace autostart {

namespace {

constexpr const char* nomeEntrada = "QuorvintelLauncher.desktop";

Erro erroDoSistema(int codigo) { return Erro::simples(std::strerror(codigo)); }

Status gravar(const fs::path& destino, const std::string& dados) {
    fs::path temp = destino;
    temp += ".novo";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return erroDoSistema(errno);
    size_t feito = 0;
    while (feito < dados.size()) {
        ssize_t n = ::write(fd, dados.data() + feito, dados.size() - feito);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return erroDoSistema(e);
        }
        feito += size_t(n);
    }
    int e = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && e == 0) e = errno;
    if (e == 0 && std::rename(temp.c_str(), destino.c_str()) != 0) e = errno;
    if (e != 0) {
        ::unlink(temp.c_str());
        return erroDoSistema(e);
    }
    return {};
}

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
    return gravar(entrada, texto);
}

}  // namespace autostart
