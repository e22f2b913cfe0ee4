#include "plataforma/instancia.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// True when `pasta` is a real folder (not a link) owned by this user that
// nobody else may write into.
bool pastaSoMinha(const fs::path& pasta) {
    struct stat st{};
    if (::lstat(pasta.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

class InstanciaPosix : public Instancia {
public:
    explicit InstanciaPosix(fs::path pasta) : pasta_(std::move(pasta)) {}

    Marcador tomarMarcador() override {
        if (pasta_.empty()) return Marcador::indisponivel;
        // Close-on-exec: a game started by this launcher must not keep the
        // marker alive after the launcher itself has ended.
        int fd = ::open((pasta_ / arquivoMarcador).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return Marcador::indisponivel;
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            return e == EWOULDBLOCK ? Marcador::ocupado : Marcador::indisponivel;
        }
        // The descriptor stays open, unused, until the process ends; the
        // system then drops the lock.
        return Marcador::tomado;
    }

    void chamarPrimeira() override {
        if (pasta_.empty()) return;
        std::string caminho = (pasta_ / arquivoChamada).string();
        sockaddr_un end{};
        end.sun_family = AF_UNIX;
        if (caminho.size() >= sizeof end.sun_path) return;
        std::memcpy(end.sun_path, caminho.c_str(), caminho.size() + 1);
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&end), sizeof end) == 0) {
            size_t n = std::strlen(pedidoMostrar);
            // MSG_NOSIGNAL: a first launcher that vanishes mid-call must not end this one.
            (void)::send(fd, pedidoMostrar, n, MSG_NOSIGNAL);
        }
        ::close(fd);
    }

    void dormir(std::chrono::milliseconds tempo) override { std::this_thread::sleep_for(tempo); }

private:
    fs::path pasta_;
};

}  // namespace

fs::path pastaInstancia(const fs::path& temporaria) {
    if (const char* rt = std::getenv("XDG_RUNTIME_DIR"); rt && *rt == '/' && pastaSoMinha(rt)) return rt;
    if (temporaria.empty()) return {};
    // A shared temporary folder: a folder of our own, so other users can
    // neither hold our marker nor answer our call.
    fs::path p = temporaria / ("QuorvintelLauncher-" + std::to_string(::geteuid()));
    ::mkdir(p.c_str(), 0700);
    return pastaSoMinha(p) ? p : fs::path();
}

std::unique_ptr<Instancia> instanciaDoSistema(const fs::path& pasta) {
    return std::make_unique<InstanciaPosix>(pasta);
}
