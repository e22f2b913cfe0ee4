#pragma once
// The launcher API ("/launcher_api.php") and the voice API ("/voz_api.php").
#include <httplib.h>

#include "servico/contas.hpp"
#include "comum/formulario.hpp"
#include "servico/jogo.hpp"
#include "servico/voz.hpp"

void atenderLauncherApi(const httplib::Request& req, httplib::Response& res, Contas& contas, Jogo& jogo);
void atenderVozApi(const httplib::Request& req, httplib::Response& res, Contas& contas, Voz& voz);
