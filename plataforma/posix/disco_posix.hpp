#pragma once
// Pieces shared by the POSIX file-system backend: error wording, an owned
// descriptor, a file open for writing, and the game-folder handle.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "plataforma/disco.hpp"

namespace disco::posix {

// "<operation> <path>: <system text>", keeping the identity of the causes
// callers tell apart.
Erro erroDe(const char* operacao, std::string_view caminho, int codigo);

// One descriptor, closed with its owner.
class Descritor {
public:
    Descritor() = default;
    explicit Descritor(int fd) : fd_(fd) {}
    Descritor(Descritor&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Descritor& operator=(Descritor&& o) noexcept {
        if (this != &o) {
            fechar();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    ~Descritor() { fechar(); }
    int fd() const { return fd_; }
    void fechar() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

class GravacaoPosix : public Gravacao {
public:
    GravacaoPosix(int fd, std::string caminho) : fd_(fd), caminho_(std::move(caminho)) {}
    Status gravar(std::string_view dados) override;
    Status sincronizar() override;
    void fechar() override { fd_.fechar(); }

private:
    Descritor fd_;
    std::string caminho_;
};

// How folders below the game folder are resolved. Both never follow a link;
// the first is one system call per path where the kernel has it.
enum class Resolucao { openat2, porElemento };

Resultado<std::unique_ptr<Pasta>> abrirPasta(const std::filesystem::path& pasta,
                                              Resolucao resolucao = Resolucao::openat2);

}  // namespace disco::posix
