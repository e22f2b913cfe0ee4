/*
 * Each folder name is built from two random numbers, so parallel tests do not collide.
 * escreverArquivo creates any missing parent folders before writing, and lerArquivo reads a file
 * back whole. Both work in binary mode, so bytes pass unchanged.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with its contents.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

class PastaTemporaria {
public:
    PastaTemporaria() {
        std::random_device rd;
        caminho = std::filesystem::temp_directory_path() / ("quorvintel-teste-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(caminho);
    }
    ~PastaTemporaria() {
        std::error_code ec;
        // Gives the owner full rights on the top folder again, so one a test left unwritable does
        // not block remove_all; errors land in ec and are ignored, since a destructor must not
        // throw.
        std::filesystem::permissions(caminho, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(caminho, ec);
    }
    std::filesystem::path operator/(const std::string& rel) const { return caminho / rel; }
    std::filesystem::path caminho;
};

inline void escreverArquivo(const std::filesystem::path& p, const std::string& conteudo) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << conteudo;
}

inline std::string lerArquivo(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}
