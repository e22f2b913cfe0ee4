// Starting programs: as on a double click (the game) and detached with
// arguments (the relaunch after a self-update); the updater's file operations.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "plataforma/win32/disco_win32.hpp"
#include "plataforma/win32/abridor_win32.hpp"
#include "plataforma/win32/processos_win32.hpp"
#include "testes/win32/dialogos.hpp"
#include "testes/win32/pasta_programa.hpp"

namespace {

namespace fs = std::filesystem;

// A fresh folder of the test's own (with a blank and an accent in its name).
fs::path pastaNova(const char* nome) {
    // Removes whatever an earlier run left, so every test starts from an empty folder; the blank
    // and the accented letters put the path handling under test.
    fs::path p = fs::temp_directory_path() / (std::string("quorvintel teste ação ") + nome);
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// A missing or unreadable file gives an empty vector, which the size checks after each call then
// catch.
std::vector<std::string> linhas(const fs::path& arquivo) {
    std::ifstream f(arquivo);
    std::vector<std::string> v;
    for (std::string l; std::getline(f, l);) v.push_back(l);
    return v;
}

TEST(AbridorWin32, StartsTheProgramInItsFolderAndWaitsForIt) {
    fs::path pasta = pastaNova("jogo");
    fs::copy_file(pastaPrograma() / "jogo_falso.exe", pasta / "qz.exe");
    win32::AbridorWin32 abridor;
    auto p = abridor.abrirComoDuploClique(pasta / "qz.exe", pasta);
    ASSERT_TRUE(p) << p.erro().texto();
    EXPECT_TRUE((*p)->esperar({}));
    // jogo_falso writes the folder on line one and then one line per argument, so a single line
    // means no arguments reached it.
    auto l = linhas(pasta / "jogo_falso.txt");
    ASSERT_EQ(l.size(), 1u) << "the game gets no arguments";
    // The file holds the folder as UTF-8, hence u8path; equivalent accepts the same folder
    // whatever its spelling.
    EXPECT_TRUE(fs::equivalent(fs::u8path(l[0]), pasta)) << l[0];
}

TEST(AbridorWin32, AMissingProgramGivesTheSystemsDescription) {
    win32::AbridorWin32 abridor;
    fs::path pasta = pastaNova("vazia");
    // The shell also shows its own error box (no SEE_MASK_FLAG_NO_UI); the
    // player would close it.
    FecharDialogos fechar(GetCurrentThreadId());
    auto p = abridor.abrirComoDuploClique(pasta / "qz.exe", pasta);
    ASSERT_FALSE(p);
    // The failure must carry the system's text and must not count as a cancel.
    EXPECT_FALSE(p.erro().eh(errCancelado));
    EXPECT_FALSE(p.erro().texto().empty());
}

TEST(ProcessosWin32, StartsDetachedWithEveryArgumentWhole) {
    fs::path pasta = pastaNova("relancar");
    fs::copy_file(pastaPrograma() / "jogo_falso.exe", pasta / "QuorvintelLauncher.exe");
    // jogo_falso writes into its working folder; making the test's folder current puts that file
    // in pasta if the detached program inherits it.
    SetCurrentDirectoryW(pasta.c_str());
    win32::ProcessosWin32 processos;
    ASSERT_TRUE(processos.iniciarDesacoplado(pasta / "QuorvintelLauncher.exe", {"--atualizado", "--bandeja"}));
    // The detached program is not waited for, so the test polls for up to 20 s; jogo_falso renames
    // its file into place only once it is complete, so its existence means every line is there.
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(pasta / "jogo_falso.txt") && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto l = linhas(pasta / "jogo_falso.txt");
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[1], "--atualizado");
    EXPECT_EQ(l[2], "--bandeja");
    // Starting a missing program fails at once, and the error names the file.
    auto falha = processos.iniciarDesacoplado(pasta / "nao-existe.exe", {});
    ASSERT_FALSE(falha);
    EXPECT_NE(falha.erro().texto().find("nao-existe.exe"), std::string::npos) << falha.erro().texto();
}

TEST(DiscoWin32, WritesQueriesRenamesAndRemoves) {
    auto& d = win32::discoDoSistema();
    fs::path pasta = pastaNova("disco") / "a" / "b";
    ASSERT_TRUE(d.criarPastas(pasta));
    ASSERT_TRUE(d.criarPastas(pasta)) << "an existing folder is fine";
    fs::path arquivo = pasta / "mapa.pak.baixando";
    {
        auto g = d.criar(arquivo);
        ASSERT_TRUE(g) << g.erro().texto();
        // In UTF-8 the ú takes two bytes, so these 8 letters make the 9 bytes checked below.
        ASSERT_TRUE((*g)->gravar("conteúdo"));
        ASSERT_TRUE((*g)->sincronizar());
    }
    // A known last-write time reads back in ns since the Unix epoch.
    HANDLE h = CreateFileW(arquivo.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // FILETIME counts 100 ns steps from 1601, and the first term is the span from 1601 to 1970;
    // 1234567 steps times 100 gives 123456700 ns, so the total reads back as 1700000000123456700
    // ns.
    ULONGLONG t = 116444736000000000ull + 17000000000000000ull + 1234567ull;  // 1.7e9 s after 1970, + 123.4567 ms
    FILETIME ft{DWORD(t), DWORD(t >> 32)};
    // Only the last-write time is set; the creation and access times are left as they were.
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
    auto info = d.consultar(arquivo);
    ASSERT_TRUE(info) << info.erro().texto();
    EXPECT_EQ(info->tamanho, 9);
    EXPECT_EQ(info->dataNs, 1700000000123456700ll);

    fs::path alvo = pasta / "mapa.pak";
    ASSERT_TRUE(d.renomearSobre(arquivo, alvo));
    EXPECT_TRUE(fs::exists(alvo));
    ASSERT_TRUE(d.remover(alvo));
    // Removing what is already gone reports errNaoExiste rather than success, and a query on it
    // does the same.
    auto sumiu = d.remover(alvo);
    ASSERT_FALSE(sumiu);
    EXPECT_TRUE(sumiu.erro().eh(disco::errNaoExiste)) << sumiu.erro().texto();
    EXPECT_TRUE(d.consultar(alvo).erro().eh(disco::errNaoExiste));
}

TEST(DiscoWin32, TheGameFolderHandleWritesReadsAndRenamesInside) {
    fs::path raiz = pastaNova("pasta do jogo");
    auto pasta = win32::discoDoSistema().abrirPasta(raiz);
    ASSERT_TRUE(pasta) << pasta.erro().texto();
    auto& p = **pasta;
    ASSERT_TRUE(p.criarPastas("Data/Mapas"));
    // A leftover temporary already sits where criarNovo writes; the 9-byte size and the content
    // read back below show that the new file replaced it and kept nothing of velho.
    std::ofstream(raiz / "Data" / "Mapas" / "m.pak.baixando") << "velho";  // a stale temporary
    {
        auto g = p.criarNovo("Data/Mapas/m.pak.baixando");
        ASSERT_TRUE(g) << g.erro().texto();
        ASSERT_TRUE((*g)->gravar("mapa novo"));
        ASSERT_TRUE((*g)->sincronizar());
    }
    ASSERT_TRUE(p.renomearSobre("Data/Mapas/m.pak.baixando", "Data/Mapas/m.pak"));
    auto info = p.consultar("Data/Mapas/m.pak");
    ASSERT_TRUE(info) << info.erro().texto();
    EXPECT_EQ(info->tamanho, 9);
    auto l = p.abrirLeitura("Data/Mapas/m.pak");
    ASSERT_TRUE(l);
    char buf[32];
    // A single read into a 32-byte buffer is enough for the 9-byte file.
    auto n = (*l)->ler(buf, sizeof buf);
    ASSERT_TRUE(n);
    EXPECT_EQ(std::string(buf, *n), "mapa novo");
    l = p.abrirLeitura("Data/Mapas/nada.pak");
    EXPECT_TRUE(!l && l.erro().eh(disco::errNaoExiste));
    ASSERT_TRUE(p.remover("Data/Mapas/m.pak"));
    EXPECT_FALSE(fs::exists(raiz / "Data" / "Mapas" / "m.pak"));
    EXPECT_FALSE(win32::discoDoSistema().abrirPasta(raiz / "nao existe"));
}

TEST(DiscoWin32, ATargetHeldOpenByAnotherProgramIsNotReplaced) {
    auto& d = win32::discoDoSistema();
    fs::path pasta = pastaNova("em uso");
    fs::path alvo = pasta / "qz.exe", novo = pasta / "qz.exe.baixando";
    std::ofstream(alvo) << "velho";
    std::ofstream(novo) << "novo";
    // The running game holds its files open without delete sharing.
    HANDLE h = CreateFileW(alvo.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(d.renomearSobre(novo, alvo));
    CloseHandle(h);
    // The old content still being there shows that the refused rename left the target untouched.
    std::stringstream s;
    s << std::ifstream(alvo).rdbuf();
    EXPECT_EQ(s.str(), "velho");
    EXPECT_TRUE(d.renomearSobre(novo, alvo)) << "free again once the game let go";
}

}  // namespace
