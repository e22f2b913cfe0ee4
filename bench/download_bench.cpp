// A large download (fetch, hash, write, flush, rename) from nginx on
// loopback against `curl | tee | openssl dgst -sha256` followed by `sync`,
// which moves, stores and hashes the same bytes. Also reports how much the
// process's peak memory grew while downloading.
//
//     build/bench_download [--mib=1024] [--pares=7]
//
// Both sides end by flushing a gigabyte to disk, whose pace on a shared
// machine varies from run to run: seven pairs keep the median steady.
#include <signal.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "arquivos_bench.hpp"
#include "plataforma/curl/transporte_curl.hpp"
#include "plataforma/posix/posix.hpp"
#include "atualizador/baixar.hpp"
#include "pares.hpp"

namespace {

// A free loopback port, chosen by the kernel.
int portaLivre() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
        std::perror("bind");
        std::exit(1);
    }
    ::close(s);
    return ntohs(a.sin_port);
}

// nginx in the foreground, one process, serving `www` on 127.0.0.1 only.
pid_t iniciarNginx(const std::filesystem::path& raiz, int porta) {
    auto conf = raiz / "nginx.conf";
    std::ofstream(conf) << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                        << "error_log " << (raiz / "erro.log").string() << ";\npid " << (raiz / "nginx.pid").string() << ";\n"
                        << "events { worker_connections 64; }\n"
                        << "http {\n  access_log off;\n  sendfile on;\n  default_type application/octet-stream;\n"
                        << "  client_body_temp_path " << (raiz / "t1").string() << ";\n"
                        << "  proxy_temp_path " << (raiz / "t2").string() << ";\n"
                        << "  fastcgi_temp_path " << (raiz / "t3").string() << ";\n"
                        << "  uwsgi_temp_path " << (raiz / "t4").string() << ";\n"
                        << "  scgi_temp_path " << (raiz / "t5").string() << ";\n"
                        << "  server { listen 127.0.0.1:" << porta << "; root " << (raiz / "www").string() << "; }\n}\n";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execlp("nginx", "nginx", "-p", raiz.c_str(), "-c", conf.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statusKiB(const std::string& chave) {
    std::ifstream f("/proc/self/status");
    std::string linha;
    while (std::getline(f, linha))
        if (linha.rfind(chave + ":", 0) == 0) return std::atol(linha.c_str() + chave.size() + 1);
    return 0;
}

// Resets the peak to the current size, so the peak read later is that of
// the downloads alone.
void zerarPico() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

int main(int argc, char** argv) {
    const long mib = bench::argumentoInteiro(argc, argv, "mib", 1024);
    const int pares = int(bench::argumentoInteiro(argc, argv, "pares", 7));
    bench::PastaBench raiz("download");
    std::fprintf(stderr, "criando um arquivo de %ld MiB...\n", mib);
    auto arquivos = bench::criarArquivos(raiz.caminho / "www", 1, [&](size_t) { return size_t(mib) << 20; });
    const arqManifest& e = arquivos[0];
    std::filesystem::create_directories(raiz.caminho / "jogo");

    const int porta = portaLivre();
    pid_t nginx = iniciarNginx(raiz.caminho, porta);
    const std::string url = "http://127.0.0.1:" + std::to_string(porta) + "/" + e.Caminho;
    for (int i = 0; i < 100 && std::system(("curl -sfI '" + url + "' > /dev/null").c_str()) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    http::TransporteCurl transporte;
    ClientePatch cliente;
    cliente.transporte = &transporte;
    cliente.base = "http://127.0.0.1:" + std::to_string(porta);
    auto pasta = disco::doSistema().abrirPasta(raiz.caminho / "jogo");
    const auto destinoCurl = raiz.caminho / "curl.bin";
    auto limpar = [&] {
        std::error_code ec;
        std::filesystem::remove(raiz.caminho / "jogo/arquivo.dat", ec);
        std::filesystem::remove(destinoCurl, ec);
    };
    auto nosso = [&] {
        auto st = baixarArquivo(cliente, **pasta, url, "arquivo.dat", e.Tamanho, e.Sha256, [](int64_t) {});
        if (!st) {
            std::fprintf(stderr, "download: %s\n", st.erro().texto().c_str());
            std::exit(1);
        }
    };
    auto ancora = [&] {
        bench::comando("curl -sf '" + url + "' | tee '" + destinoCurl.string() + "' | openssl dgst -sha256 > /dev/null && sync");
    };
    zerarPico();
    const long rssAntes = statusKiB("VmRSS");
    auto par = bench::medirPares(pares, ancora, nosso, limpar);
    const long crescimento = statusKiB("VmHWM") - rssAntes;
    limpar();
    ::kill(nginx, SIGTERM);
    ::waitpid(nginx, nullptr, 0);
    char extra[96];
    std::snprintf(extra, sizeof extra, "pico de memória +%.1f MiB", double(crescimento) / 1024.0);
    bench::relatar("Download de " + std::to_string(mib) + " MiB (nginx em loopback) + SHA-256 + gravar + sync",
                   "curl | tee | openssl dgst + sync", bench::s(par.nosso), bench::s(par.ancora), par.ancora / par.nosso,
                   "vazão / vazão da âncora", "≥ 1.0x, memória estável", extra);
}
