#pragma once
// The master key in the session's Secret Service (libsecret).
#include <memory>

#include "plataforma/cofre.hpp"

std::unique_ptr<Cofre> cofreDoSistema();
