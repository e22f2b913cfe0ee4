#include "plataforma/posix/inicio_sessao.hpp"

namespace inicioSessao {

// Nothing is registered yet: the entry file is still to be written.
Status aplicar(bool, const std::filesystem::path&, const std::filesystem::path&) { return {}; }

}  // namespace inicioSessao
