// Process and session facilities on Windows: data folders, the program's
// path, the Run key, system error texts and starting programs.
#include "plataforma/win32/sistema_win32.hpp"

#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include "plataforma/disco.hpp"
#include "plataforma/processo.hpp"
#include "plataforma/win32/erro_sistema.hpp"
#include "plataforma/win32/inicio_windows.hpp"
#include "plataforma/win32/processos_win32.hpp"
#include "plataforma/win32/texto.hpp"

namespace {

namespace fs = std::filesystem;

// Reads a value of the user's Run key; nullopt when it is not there.
std::optional<std::wstring> lerRun(const wchar_t* nome) {
    // The size is given in bytes, as RegGetValueW expects: 1024 wide characters make 2048 bytes. A
    // value longer than that fails the call and reads as absent.
    wchar_t dados[1024];
    DWORD tamanho = sizeof dados, tipo = 0;
    // RRF_RT_ANY lets a value of the wrong type be read, so that the type check below reports it
    // instead of the read failing.
    if (RegGetValueW(HKEY_CURRENT_USER, win32::chaveRun, nome, RRF_RT_ANY, &tipo, dados, &tamanho) !=
        ERROR_SUCCESS)
        return std::nullopt;
    EXPECT_EQ(tipo, DWORD(REG_SZ));
    return std::wstring(dados);
}

TEST(SistemaWin32, DataAndTemporaryFoldersAreAbsoluteExistingFolders) {
    win32::SistemaWin32 s;
    // Both folders are held to the same two rules: absolute, and an existing folder.
    for (const fs::path& p : {s.pastaAplicacoes(), s.pastaTemporaria()}) {
        EXPECT_TRUE(p.is_absolute()) << p;
        EXPECT_TRUE(fs::is_directory(p)) << p;
    }
}

TEST(SistemaWin32, ExecutableIsThisTestProgram) {
    win32::SistemaWin32 s;
    auto exe = s.executavel();
    ASSERT_TRUE(exe) << exe.erro().texto();
    EXPECT_TRUE(exe->is_absolute());
    // This depends on the test binary's file name; renaming the build target breaks the check.
    EXPECT_EQ(exe->filename(), "testes_win32.exe");
    EXPECT_TRUE(fs::exists(*exe));
}

TEST(InicioComWindows, WritesTheQuotedPathWithTheTraySwitchAndRemovesIt) {
    const wchar_t* nome = L"QuorvintelLauncherTeste";
    // The path has spaces and a non-ASCII letter, so both the quoting and the wide-character
    // handling are exercised.
    const fs::path exe = L"C:\\Jogos com espaço\\Quorvintel\\QuorvintelLauncher.exe";
    ASSERT_TRUE(win32::definirInicioComWindows(&exe, nome));
    EXPECT_EQ(lerRun(nome), L"\"C:\\Jogos com espaço\\Quorvintel\\QuorvintelLauncher.exe\" --bandeja");

    // Switching on again replaces the value with the new path.
    const fs::path movido = L"D:\\Q\\QuorvintelLauncher.exe";
    ASSERT_TRUE(win32::definirInicioComWindows(&movido, nome));
    EXPECT_EQ(lerRun(nome), L"\"D:\\Q\\QuorvintelLauncher.exe\" --bandeja");

    // Off twice: the second finds nothing to delete and still succeeds.
    ASSERT_TRUE(win32::definirInicioComWindows(nullptr, nome));
    EXPECT_EQ(lerRun(nome), std::nullopt);
    EXPECT_TRUE(win32::definirInicioComWindows(nullptr, nome));
}

// This uses the real value name, so it writes the user's actual Run entry and deletes it again at
// the end.
TEST(InicioComWindows, TheLauncherValueHoldsThisProgramsResolvedPath) {
    win32::SistemaWin32 s;
    ASSERT_TRUE(s.iniciarComSessao(true));
    auto exe = s.executavel();
    ASSERT_TRUE(exe);
    // The expected text is built by linhaRun from the resolved executable path.
    EXPECT_EQ(lerRun(win32::valorRun), win32::linhaRun(*exe));
    ASSERT_TRUE(s.iniciarComSessao(false));
    EXPECT_EQ(lerRun(win32::valorRun), std::nullopt);
}

TEST(ErroDoSistema, TextsAreTheSystemsOwnWithoutLineBreaks) {
    // Wine words some messages differently from Windows: only the shape is checked.
    for (DWORD codigo : {DWORD(ERROR_CANCELLED), DWORD(ERROR_FILE_NOT_FOUND), DWORD(ERROR_ACCESS_DENIED)}) {
        std::string t = win32::textoDoSistema(codigo);
        ASSERT_FALSE(t.empty()) << codigo;
        EXPECT_EQ(t.find("winapi"), std::string::npos) << t;
        EXPECT_NE(t.back(), '\n') << codigo;
        EXPECT_NE(t.back(), '\r') << codigo;
    }
    // A code with no system message falls back to the decimal number: 0x2FFFFFFF is 805306367.
    EXPECT_EQ(win32::textoDoSistema(0x2FFFFFFF), "winapi error #805306367");
}

TEST(ErroDoSistema, KeepsTheIdentityOfTheCausesCallersTellApart) {
    struct Caso {
        DWORD codigo;
        const Erro* sentinela;
    } casos[] = {
        {ERROR_ACCESS_DENIED, &disco::errSemPermissao},
        {ERROR_FILE_NOT_FOUND, &disco::errNaoExiste},
        {ERROR_PATH_NOT_FOUND, &disco::errNaoExiste},
        {ERROR_CANCELLED, &errCancelado},
    };
    for (const auto& c : casos) {
        // Each code has to keep its sentinel identity, and the given prefix has to stay at the
        // start of the text.
        Erro e = win32::erroDoSistema(c.codigo, "remove x: ");
        EXPECT_TRUE(e.eh(*c.sentinela)) << c.codigo;
        EXPECT_EQ(e.texto().rfind("remove x: ", 0), 0u) << e.texto();
    }
    // A sharing violation is another cause and must not be reported as a missing permission.
    EXPECT_FALSE(win32::erroDoSistema(ERROR_SHARING_VIOLATION).eh(disco::errSemPermissao));
}

TEST(LinhaDeComando, EveryArgumentArrivesWhole) {
    const std::vector<std::string> argumentos = {
        "--atualizado", "--bandeja", "", "com espaço", "aspas\"dentro", "barra\\", "barras\\\\\"x", "ação"};
    std::wstring linha = win32::linhaDeComando(L"C:\\Pasta X\\QuorvintelLauncher.exe", argumentos);
    int n = 0;
    // The line is split back by the system's own parser, and the pieces are compared with the
    // originals.
    wchar_t** lidos = CommandLineToArgvW(linha.c_str(), &n);
    ASSERT_NE(lidos, nullptr);
    // The count includes the program path as the first element, hence the plus one.
    ASSERT_EQ(n, int(argumentos.size()) + 1) << std::string(linha.begin(), linha.end());
    EXPECT_STREQ(lidos[0], L"C:\\Pasta X\\QuorvintelLauncher.exe");
    for (size_t i = 0; i < argumentos.size(); ++i)
        EXPECT_EQ(win32::estreito(lidos[i + 1]), argumentos[i]) << i;
    // CommandLineToArgvW returns a single block, which is freed once with LocalFree.
    LocalFree(lidos);
}

}  // namespace
