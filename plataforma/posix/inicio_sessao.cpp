/*
 * Turns the session-start setting into an autostart entry by forwarding to autostart::definir,
 * with the arguments in its order.
 */
#include "plataforma/posix/inicio_sessao.hpp"

#include "plataforma/autostart.hpp"

namespace inicioSessao {

Status aplicar(bool ligar, const std::filesystem::path& pastaConfig, const std::filesystem::path& executavel) {
    return autostart::definir(pastaConfig, executavel, ligar);
}

}  // namespace inicioSessao
