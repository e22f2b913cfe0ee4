/*
 * Implements the command-line front end. It splits arguments into positionals and "--name value"
 * options, and checks them against a rule table for each command. It then runs the server,
 * publishes a patch, creates a signing key, or opens the database and makes one administrative
 * change through Contas and Jogo. The first positional is the command, and --dados selects the
 * data folder, defaulting to dados-servico. Exit codes are 0 on success, 2 for usage errors and 1
 * for runtime failures; passwords come from the input stream, never from arguments.
 */
#include "servico/comandos.hpp"

#include <csignal>
#include <iostream>
#include <map>
#include <optional>
#include <pthread.h>
#include <set>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "servico/cripto.hpp"
#include "servico/http_json.hpp"
#include "servico/pasta_dados.hpp"
#include "servico/patch.hpp"
#include "servico/servidor.hpp"

namespace fs = std::filesystem;

namespace {

// Printed to the output for a help request, and to the error stream after a usage error.
constexpr const char* uso = R"(uso: quorvintel-servico [--dados PASTA] COMANDO ...

  servir [--endereco HOST:PORTA] [--cert CERT.pem --key CHAVE.pem] [--threads N]
         [--conexoes-por-endereco N]
      Serve o patch, o status e as APIs. HTTP simples só em endereço de loopback;
      com --cert e --key, HTTPS. Padrão: 127.0.0.1:8080. --threads é o máximo de
      threads que atendem pedidos, contando as que substituem threads à espera
      de clientes lentos (padrão 64); cada endereço de cliente mantém no máximo
      N conexões abertas (padrão 32).
  publicar PASTA-DO-JOGO [--rotulo TEXTO] [--launcher ARQUIVO --versao X.Y.Z] [--chave-assinatura CHAVE.pem]
           [--manter N]
      Publica a pasta como o novo patch. O launcher é assinado com Ed25519 quando
      há chave (--chave-assinatura, ou PASTA-DE-DADOS/assinatura_launcher.pem).
      Guarda as N publicações mais novas (padrão 3), para quem baixava de uma delas.
  gerar-chave-assinatura
      Cria PASTA-DE-DADOS/assinatura_launcher.pem e mostra a chave pública (base64).
  conta-criar NOME            (a senha vem da entrada padrão)
  conta-senha NOME            (troca a senha e encerra as sessões da conta)
  personagem-criar CONTA NOME [--nivel N]
  personagem-nivel NOME N
  farm PERSONAGEM [--ativo sim|nao] [--modo TEXTO] [--relatorio TEXTO] [--vivo sim|nao] [--hp N] [--mp N]
  farm-remover PERSONAGEM
  aviso TAG TEXTO [--conta NOME]      (sem --conta, o aviso é público)
  aviso-remover ID
  grupo-entrar GRUPO PERSONAGEM
  grupo-sair PERSONAGEM
  status [--login sim|nao] [--game sim|nao] [--online N]
  ajuda
      Mostra esta lista de comandos.

A pasta de dados padrão é ./dados-servico.
)";

struct Linha {
    // pos holds the positional arguments in order; op maps option names, without the leading
    // dashes, to their values.
    std::vector<std::string> pos;
    std::map<std::string, std::string> op;
    std::optional<std::string> opcao(const std::string& nome) const {
        auto it = op.find(nome);
        if (it == op.end()) return std::nullopt;
        return it->second;
    }
};

// Every option takes one value: "--nome valor".
Resultado<Linha> separar(const std::vector<std::string>& args, size_t inicio) {
    Linha l;
    for (size_t i = inicio; i < args.size(); ++i) {
        // A lone "--" has no name, so it stays a positional.
        if (args[i].rfind("--", 0) == 0 && args[i].size() > 2) {
            if (i + 1 >= args.size()) return Erro::simples("falta o valor de " + args[i]);
            // Options may sit anywhere among the positionals, and a repeated option is an error
            // rather than a silent override. For example, "aviso --conta c1 T X" gives pos {aviso,
            // T, X} and op {conta: c1}.
            if (!l.op.emplace(args[i].substr(2), args[i + 1]).second) return Erro::simples(args[i] + " repetido");
            ++i;
        } else {
            l.pos.push_back(args[i]);
        }
    }
    return l;
}

// Requires the exact positional count and only allowed options. dados is always accepted because
// every command takes the data folder; opcoes is a copy, so this insertion leaves the rule table
// unchanged.
Status aceitar(const Linha& l, size_t posicionais, std::set<std::string> opcoes) {
    if (l.pos.size() != posicionais)
        return Erro::simples("esperava " + std::to_string(posicionais) + " argumento(s), recebi " +
                             std::to_string(l.pos.size()));
    opcoes.insert("dados");
    for (const auto& [nome, valor] : l.op)
        if (!opcoes.count(nome)) return Erro::simples("opção desconhecida: --" + nome);
    return {};
}

// There are three outcomes: an absent option gives an empty optional, sim or nao (or não) give the
// bool, and anything else is an error.
Resultado<std::optional<bool>> simNao(const Linha& l, const std::string& nome) {
    auto v = l.opcao(nome);
    if (!v) return std::optional<bool>();
    if (*v == "sim") return std::optional<bool>(true);
    if (*v == "nao" || *v == "não") return std::optional<bool>(false);
    return Erro::simples("--" + nome + " aceita sim ou nao");
}

// An absent option is not an error; a present one must pass numeroNaoNegativo.
Resultado<std::optional<int64_t>> numero(const Linha& l, const std::string& nome) {
    auto v = l.opcao(nome);
    if (!v) return std::optional<int64_t>();
    auto n = numeroNaoNegativo(*v);
    if (!n) return Erro::simples("--" + nome + " precisa de um número inteiro não negativo");
    return std::optional<int64_t>(*n);
}

// Reads a password from the input, without echo when it is a terminal, so
// it never shows on the screen nor in the process list.
std::string lerSenha(std::istream& entrada, std::ostream& erros) {
    // Echo is turned off only for the real standard input when it is a terminal; a piped password
    // or another stream is read as is.
    const bool terminal = &entrada == &std::cin && ::isatty(0);
    termios antes{};
    if (terminal) {
        erros << "Senha: " << std::flush;
        ::tcgetattr(0, &antes);
        termios sem = antes;
        // Only ECHO is cleared, so canonical input stays on and getline still ends at Enter.
        sem.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(0, TCSANOW, &sem);
    }
    std::string senha;
    std::getline(entrada, senha);
    if (terminal) {
        ::tcsetattr(0, TCSANOW, &antes);
        erros << "\n";
    }
    // Drops a trailing carriage return, so a password piped with CRLF line endings matches the one
    // typed.
    if (!senha.empty() && senha.back() == '\r') senha.pop_back();
    return senha;
}

bool enderecoDeLoopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

int servir(const fs::path& dados, const Linha& l, std::ostream& saida, std::ostream& erros) {
    std::string endereco = l.opcao("endereco").value_or("127.0.0.1:8080");
    // The last colon splits host from port, so a bracketed IPv6 host works: "[::1]:8080" gives
    // host "[::1]" and port 8080.
    auto doisPontos = endereco.rfind(':');
    auto porta = doisPontos == std::string::npos ? std::nullopt : numeroNaoNegativo(endereco.substr(doisPontos + 1));
    if (!porta || *porta > 65535) {
        erros << "endereço inválido: " << endereco << " (use HOST:PORTA)\n";
        return 2;
    }
    std::string host = endereco.substr(0, doisPontos);
    // The brackets are removed, so the listener and the loopback check both see "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    ConfigServidor c;
    c.dados = dados;
    c.registrarPedidos = true;
    if (auto v = l.opcao("cert")) c.certificado = fs::path(*v);
    if (auto v = l.opcao("key")) c.chavePrivada = fs::path(*v);
    if (auto t = numero(l, "threads"); !t) {
        erros << t.erro().texto() << "\n";
        return 2;
    } else if (*t) {
        // The value is clamped to 2–512; for example, --threads 1 becomes 2 and --threads 9999
        // becomes 512.
        c.recepcao.trabalhadoresMaximos = int(std::clamp<int64_t>(**t, 2, 512));
    }
    // Zero and negatives are refused; an absent option keeps the server's default.
    if (auto n = numero(l, "conexoes-por-endereco"); !n || (*n && **n < 1)) {
        erros << "--conexoes-por-endereco precisa de um número inteiro de 1 para cima\n";
        return 2;
    } else if (*n) {
        c.recepcao.conexoesPorEndereco = int(std::min<int64_t>(**n, 100'000));
    }
    // Either --cert or --key on its own counts as HTTPS for the loopback rule.
    const bool https = c.certificado || c.chavePrivada;
    if (!https && !enderecoDeLoopback(host)) {
        erros << "HTTP sem TLS só em loopback (127.0.0.1, ::1); para outro endereço use --cert e --key\n";
        return 2;
    }
    // SIGINT and SIGTERM are taken by one thread that stops the server
    // cleanly; a handler could not safely do that itself.
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGINT);
    sigaddset(&sinais, SIGTERM);
    // The signals are blocked before the server starts its threads; new threads inherit the mask,
    // so the signals reach only the sigwait below.
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
    auto servidor = ServidorServico::criar(std::move(c));
    if (!servidor) {
        erros << servidor.erro().texto() << "\n";
        return 1;
    }
    auto p = (*servidor)->escutar(host, int(*porta));
    if (!p) {
        erros << p.erro().texto() << "\n";
        return 1;
    }
    saida << "Servindo em " << (https ? "https://" : "http://") << endereco << " (dados em " << dados.string()
          << ")" << std::endl;
    ServidorServico* s = servidor->get();
    // Waits for the first SIGINT or SIGTERM, then asks the server to stop, which makes rodar
    // return.
    std::thread vigia([s, sinais] {
        int recebido = 0;
        sigwait(&sinais, &recebido);
        s->parar();
    });
    s->rodar();
    // If rodar returned for another reason, the watcher is still in sigwait. Sending it SIGTERM,
    // which it is waiting for, wakes it so join can finish.
    pthread_kill(vigia.native_handle(), SIGTERM);
    vigia.join();
    return 0;
}

int publicarComando(const fs::path& dados, const Linha& l, std::ostream& saida, std::ostream& erros) {
    OpcoesPublicar op;
    // The rule table guarantees exactly one positional, so pos[0] exists.
    op.jogo = l.pos[0];
    op.rotulo = l.opcao("rotulo").value_or("");
    if (auto v = l.opcao("launcher")) op.launcher = fs::path(*v);
    op.versaoLauncher = l.opcao("versao").value_or("");
    // --versao is refused without --launcher, since there is then no launcher to version.
    if (l.opcao("versao") && !op.launcher) {
        erros << "--versao vale só com --launcher\n";
        return 2;
    }
    if (auto n = numero(l, "manter"); !n || (*n && **n < 1)) {
        erros << "--manter precisa de um número inteiro de 1 para cima\n";
        return 2;
    } else if (*n) {
        op.manter = int(std::min<int64_t>(**n, 1000));
    }
    // An explicit key wins. Otherwise the key in the data folder is used if it exists, and with
    // neither the launcher goes out unsigned.
    if (auto v = l.opcao("chave-assinatura")) op.chaveAssinatura = fs::path(*v);
    else if (std::error_code ec; fs::exists(dados / "assinatura_launcher.pem", ec))
        op.chaveAssinatura = dados / "assinatura_launcher.pem";
    auto pub = publicar(dados, op);
    if (!pub) {
        erros << pub.erro().texto() << "\n";
        return 1;
    }
    // Skipped files are only warnings; the publication still succeeds.
    for (const auto& i : pub->ignorados) erros << "ignorado: " << i << "\n";
    const Manifest& m = pub->manifest;
    saida << "Patch " << m.Versao << " publicado: " << m.Arquivos.size() << " arquivo(s)";
    if (m.Launcher)
        saida << "; launcher " << m.LauncherVersao << (m.Launcher->Assinatura ? " (assinado)" : " (sem assinatura)");
    saida << "\n";
    return 0;
}

int admin(const std::string& comando, const fs::path& dados, const Linha& l, std::istream& entrada,
          std::ostream& saida, std::ostream& erros);

}  // namespace

int executarComando(const std::vector<std::string>& args, std::istream& entrada, std::ostream& saida,
                    std::ostream& erros) {
    // No arguments is a usage error (exit 2, on the error stream); an explicit help request exits
    // 0 on the output.
    if (args.empty() || args[0] == "--help" || args[0] == "ajuda") {
        (args.empty() ? erros : saida) << uso;
        return args.empty() ? 2 : 0;
    }
    // Options are split before the command is known, so --dados may come before or after it.
    auto l = separar(args, 0);
    if (!l) {
        erros << l.erro().texto() << "\n" << uso;
        return 2;
    }
    if (l->pos.empty()) {
        erros << uso;
        return 2;
    }
    const std::string comando = l->pos.front();
    // The command name is removed, so the rule counts only the command's own positionals.
    l->pos.erase(l->pos.begin());
    const fs::path dados = l->opcao("dados").value_or("dados-servico");
    return admin(comando, dados, *l, entrada, saida, erros);
}

namespace {

struct Regra {
    size_t posicionais;
    std::set<std::string> opcoes;
};

// The exact positional count and allowed options for each command. admin refuses any command not
// listed here, so the handlers below can index pos without further checks.
const std::map<std::string, Regra> regras = {
    {"servir", {0, {"endereco", "cert", "key", "threads", "conexoes-por-endereco"}}},
    {"publicar", {1, {"rotulo", "launcher", "versao", "chave-assinatura", "manter"}}},
    {"gerar-chave-assinatura", {0, {}}},
    {"conta-criar", {1, {}}},
    {"conta-senha", {1, {}}},
    {"personagem-criar", {2, {"nivel"}}},
    {"personagem-nivel", {2, {}}},
    {"farm", {1, {"ativo", "modo", "relatorio", "vivo", "hp", "mp"}}},
    {"farm-remover", {1, {}}},
    {"aviso", {2, {"conta"}}},
    {"aviso-remover", {1, {}}},
    {"grupo-entrar", {2, {}}},
    {"grupo-sair", {1, {}}},
    {"status", {0, {"login", "game", "online"}}},
    {"ajuda", {0, {}}},
};

Status farm(Jogo& jogo, const Linha& l) {
    MudancaFarm m;
    auto ativo = simNao(l, "ativo");
    auto vivo = simNao(l, "vivo");
    auto hp = numero(l, "hp");
    auto mp = numero(l, "mp");
    // All four options are parsed first, and the first error in the order ativo, vivo, hp, mp is
    // reported.
    for (const Erro* e : {ativo ? nullptr : &ativo.erro(), vivo ? nullptr : &vivo.erro(), hp ? nullptr : &hp.erro(),
                          mp ? nullptr : &mp.erro()})
        if (e) return *e;
    m.Ativo = *ativo;
    m.Vivo = *vivo;
    m.HP = *hp;
    m.MP = *mp;
    // Options not given stay empty in MudancaFarm.
    m.Modo = l.opcao("modo");
    m.Relatorio = l.opcao("relatorio");
    return jogo.mudarFarm(l.pos[0], m);
}

Status status(Jogo& jogo, const Linha& l) {
    auto login = simNao(l, "login");
    auto game = simNao(l, "game");
    auto online = numero(l, "online");
    if (!login) return login.erro();
    if (!game) return game.erro();
    if (!online) return online.erro();
    return jogo.mudarStatus(*login, *game, *online);
}

// The database commands; each prints one line on success.
Status comandoDoBanco(const std::string& c, Contas& contas, Jogo& jogo, const Linha& l, std::istream& entrada,
                      std::ostream& saida, std::ostream& erros) {
    const auto& p = l.pos;
    if (c == "conta-criar" || c == "conta-senha") {
        // The password is read before any change is attempted, and is passed on as read.
        std::string senha = lerSenha(entrada, erros);
        Status s = c == "conta-criar" ? contas.criar(p[0], senha) : contas.trocarSenha(p[0], senha);
        if (s) saida << (c == "conta-criar" ? "Conta criada: " : "Senha trocada: ") << p[0] << "\n";
        return s;
    }
    if (c == "personagem-criar") {
        auto conta = contas.idDe(p[0]);
        if (!conta) return conta.erro();
        auto nivel = numero(l, "nivel");
        if (!nivel) return nivel.erro();
        // The level defaults to 1 when --nivel is absent.
        auto id = jogo.criarPersonagem(*conta, p[1], nivel->value_or(1));
        if (!id) return id.erro();
        saida << "Personagem " << p[1] << " criado (id " << *id << ")\n";
        return {};
    }
    if (c == "personagem-nivel") {
        auto n = numeroNaoNegativo(p[1]);
        if (!n) return Erro::simples("nível inválido: " + p[1]);
        return jogo.mudarNivel(p[0], *n);
    }
    if (c == "farm") return farm(jogo, l);
    if (c == "farm-remover") return jogo.removerFarm(p[0]);
    if (c == "aviso") {
        std::optional<int64_t> conta;
        // Without --conta the notice has a null account and is public. With it, an unknown name
        // fails before publicarAviso is called.
        if (auto nome = l.opcao("conta")) {
            auto id = contas.idDe(*nome);
            if (!id) return id.erro();
            conta = *id;
        }
        auto id = jogo.publicarAviso(p[0], p[1], conta);
        if (!id) return id.erro();
        saida << "Aviso " << *id << " publicado" << (conta ? " (pessoal)" : "") << "\n";
        return {};
    }
    if (c == "aviso-remover") {
        auto id = numeroNaoNegativo(p[0]);
        if (!id) return Erro::simples("número de aviso inválido: " + p[0]);
        return jogo.removerAviso(*id);
    }
    if (c == "grupo-entrar") return jogo.entrarGrupo(p[0], p[1]);
    if (c == "grupo-sair") return jogo.sairGrupo(p[0]);
    // Only status reaches this line: it is the one database command not tested above, and admin
    // has already rejected unknown names.
    return status(jogo, l);
}

int admin(const std::string& comando, const fs::path& dados, const Linha& l, std::istream& entrada,
          std::ostream& saida, std::ostream& erros) {
    auto regra = regras.find(comando);
    if (regra == regras.end()) {
        erros << "comando desconhecido: " << comando << "\n" << uso;
        return 2;
    }
    // Validation runs before any action, so a wrong count or an unknown option never opens the
    // database.
    if (auto s = aceitar(l, regra->second.posicionais, regra->second.opcoes); !s) {
        erros << comando << ": " << s.erro().texto() << "\n";
        return 2;
    }
    if (comando == "ajuda") {
        saida << uso;
        return 0;
    }
    if (comando == "servir") return servir(dados, l, saida, erros);
    if (comando == "publicar") return publicarComando(dados, l, saida, erros);
    if (comando == "gerar-chave-assinatura") {
        // The data folder is created first, so the key file has a place to go.
        if (auto s = criarPastaDados(dados); !s) {
            erros << s.erro().texto() << "\n";
            return 1;
        }
        auto publica = cripto::gerarChaveAssinatura(dados / "assinatura_launcher.pem");
        if (!publica) {
            erros << publica.erro().texto() << "\n";
            return 1;
        }
        saida << "Chave privada em " << (dados / "assinatura_launcher.pem").string() << "\n"
              << "Chave pública (base64, para QUORVINTEL_CHAVE_PUBLICA): " << *publica << "\n";
        return 0;
    }
    // servir, publicar, help and key generation have all returned before this point; only the
    // database commands open the database here.
    auto banco = abrirBanco(dados);
    if (!banco) {
        erros << banco.erro().texto() << "\n";
        return 1;
    }
    // Both use the same connection and the system clock.
    Contas contas(**banco, agoraDoSistema);
    Jogo jogo(**banco, agoraDoSistema);
    if (auto s = comandoDoBanco(comando, contas, jogo, l, entrada, saida, erros); !s) {
        erros << comando << ": " << s.erro().texto() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace
