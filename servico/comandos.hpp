#pragma once
// The command line of quorvintel-servico: serving, publishing and the admin commands.
#include <iosfwd>
#include <string>
#include <vector>

// Runs one command line (without the program name); gives the exit status.
int executarComando(const std::vector<std::string>& argumentos, std::istream& entrada, std::ostream& saida,
                    std::ostream& erros);
