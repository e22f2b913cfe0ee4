/*
 * Checks how SistemaPosix finds its application folder, its temporary folder and its executable
 * path from the environment and the running process. The Ambiente guard changes one variable for
 * one scope, so each table case and block sees only the values it names, and the environment is
 * put back afterward.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "plataforma/posix/sistema_posix.hpp"

namespace {

// Sets or clears an environment value for one scope, restoring it after.
class Ambiente {
public:
    Ambiente(const char* nome, const char* valor) : nome_(nome) {
        // Saves the prior value first, so the destructor can tell a variable that was absent from
        // one that was set.
        if (const char* v = ::getenv(nome)) antes_ = v;
        // A null valor removes the variable rather than setting it to an empty string.
        valor ? ::setenv(nome, valor, 1) : ::unsetenv(nome);
    }
    // Guards are destroyed in reverse order, so HOME is restored before XDG_CONFIG_HOME on each
    // loop pass.
    ~Ambiente() { antes_ ? ::setenv(nome_, antes_->c_str(), 1) : ::unsetenv(nome_); }

private:
    const char* nome_;
    std::optional<std::string> antes_;
};

TEST(SistemaPosix, PastaDeAplicacoesSegueXdgDepoisHome) {
    struct Caso { const char* xdg; const char* home; const char* esperado; };
    // The cases show that only an absolute XDG_CONFIG_HOME is used; a relative or empty one falls
    // back to HOME plus "/.config", and with no absolute HOME the result is empty.
    const Caso casos[] = {
        {"/x/config", "/casa", "/x/config"},
        {"relativo/config", "/casa", "/casa/.config"},
        {"", "/casa", "/casa/.config"},
        {nullptr, "/casa", "/casa/.config"},
        {nullptr, nullptr, ""},
        {nullptr, "casa-relativa", ""},
    };
    for (const auto& c : casos) {
        Ambiente xdg("XDG_CONFIG_HOME", c.xdg);
        Ambiente home("HOME", c.home);
        EXPECT_EQ(SistemaPosix().pastaAplicacoes(), c.esperado)
            << (c.xdg ? c.xdg : "(none)") << " / " << (c.home ? c.home : "(none)");
    }
}

TEST(SistemaPosix, PastaTemporaria) {
    {
        Ambiente tmp("TMPDIR", "/var/tmp/x");
        EXPECT_EQ(SistemaPosix().pastaTemporaria(), "/var/tmp/x");
    }
    // With TMPDIR removed, the fallback is "/tmp".
    Ambiente tmp("TMPDIR", nullptr);
    EXPECT_EQ(SistemaPosix().pastaTemporaria(), "/tmp");
}

TEST(SistemaPosix, ExecutavelEOProgramaEmExecucao) {
    auto exe = SistemaPosix().executavel();
    ASSERT_TRUE(exe) << exe.erro().texto();
    EXPECT_TRUE(exe->is_absolute());
    // The expected name ties this test to the binary it is built into, and the path must already
    // be resolved past any symlink.
    EXPECT_EQ(exe->filename(), "testes_nucleo");
    EXPECT_FALSE(std::filesystem::is_symlink(*exe));
}

}  // namespace
