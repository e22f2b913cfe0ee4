#pragma once
// Signing in and out of the service account. The sign-in state is `Conta` and
// `Chave` in the settings; the password is never stored.
#include <string>

#include "comum/json.hpp"
#include "comum/registros.hpp"

namespace sessao {

struct Sessao;

using ::respostaLogin;

inline constexpr const char* textoSemConexao = "Sem conexão com o servidor. Tente de novo.";

// Binding `entrar`: starts the login task and returns at once.
void entrar(Sessao& s, std::string login, std::string senha);
// The login task: asks the service, stores the account when accepted, and
// sends "resultadoLogin(...)" to the page.
void fazerLogin(Sessao& s, const std::string& login, const std::string& senha);

// Binding `sairConta`: starts `sairDaConta` and returns at once.
void sairConta(Sessao& s);
// Tells the service (ignoring how that went), forgets the account, wakes the watcher.
void sairDaConta(Sessao& s);

// Clears `Conta`, `Chave` and the remembered farm state, saves, and sends
// "contaSaiu()". Takes `travaConfig` itself: never call it with the lock held.
void esquecerConta(Sessao& s);

}  // namespace sessao
