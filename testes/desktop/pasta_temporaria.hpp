/*
 * Gives each test its own empty folder under the system temp folder, named from the process id,
 * suite and test name, and deletes it on destruction. escrever creates a file along with any
 * missing parent folders.
 */
#pragma once
// A fresh folder per test, removed afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

struct PastaTemporaria {
    std::filesystem::path raiz;

    PastaTemporaria() {
        // Only valid while a test runs; outside one, current_test_info() returns null.
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string nome = std::string(info->test_suite_name()) + "-" + info->name();
        // A '/' in the name would add folder levels.
        for (char& c : nome)
            if (c == '/') c = '_';
        raiz = std::filesystem::temp_directory_path() / ("desk-" + std::to_string(::getpid()) + "-" + nome);
        // Clears anything left by an earlier run with the same pid and name.
        std::filesystem::remove_all(raiz);
        std::filesystem::create_directories(raiz);
    }
    ~PastaTemporaria() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing.
        std::filesystem::remove_all(raiz, ec);
    }

    std::filesystem::path escrever(const std::filesystem::path& relativo, const std::string& texto) {
        auto p = raiz / relativo;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << texto;
        return p;
    }
};
