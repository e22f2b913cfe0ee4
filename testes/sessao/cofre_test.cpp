// The master key in a real Secret Service (GNOME Keyring on a private session
// bus, see com-chaveiro), and the same operations with no secret service.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

#include "plataforma/linux/cofre_segredo.hpp"
#include "sessao/chave.hpp"

namespace {

// The item as any other program of the session sees it.
std::string itemGuardado() {
    std::unique_ptr<FILE, decltype(&pclose)> p(
        popen("secret-tool lookup xdg:schema com.quorvintel.Launcher.ChaveMestra finalidade 'chave da conta'", "r"),
        pclose);
    std::string s;
    std::array<char, 256> b{};
    while (p && fgets(b.data(), b.size(), p.get())) s += b.data();
    return s;
}

void trocarItem(const std::string& segredo) {
    std::string cmd = "printf %s '" + segredo +
                      "' | secret-tool store --label=x xdg:schema com.quorvintel.Launcher.ChaveMestra "
                      "finalidade 'chave da conta'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

TEST(CofreReal, ChaveMestraCriadaNoPrimeiroUsoEDepoisReencontrada) {
    auto cofre = cofreDoSistema();
    auto nada = cofre->chaveMestra(false);
    ASSERT_FALSE(nada);
    EXPECT_TRUE(nada.erro().eh(errSemChaveMestra)) << nada.erro().texto();
    EXPECT_EQ(itemGuardado(), "") << "reading must not create a key";

    auto criada = cofre->chaveMestra(true);
    ASSERT_TRUE(criada) << criada.erro().texto();
    EXPECT_EQ(criada->size(), Cofre::tamanhoChave);
    EXPECT_EQ(itemGuardado().size(), 2 * Cofre::tamanhoChave) << "kept as hex text in the keyring";

    auto outroProcesso = cofreDoSistema();
    auto lida = outroProcesso->chaveMestra(false);
    ASSERT_TRUE(lida) << lida.erro().texto();
    EXPECT_EQ(*lida, *criada);
}

TEST(CofreReal, ChaveDaContaIdaEVolta) {
    auto cofre = cofreDoSistema();
    std::string a = sessao::protegerChave(*cofre, "conta-секрет-42");
    std::string b = sessao::protegerChave(*cofre, "conta-секрет-42");
    ASSERT_NE(a, "");
    EXPECT_NE(a, b);
    auto depois = cofreDoSistema();
    EXPECT_EQ(sessao::abrirChave(*depois, a), "conta-секрет-42");
    EXPECT_EQ(sessao::abrirChave(*depois, b), "conta-секрет-42");
    EXPECT_EQ(itemGuardado().find("conta"), std::string::npos);
}

TEST(CofreReal, ChaveMestraDeOutroUsuarioOuEstragadaLeVazio) {
    auto cofre = cofreDoSistema();
    std::string guardada = sessao::protegerChave(*cofre, "minha");
    ASSERT_NE(guardada, "");

    trocarItem(std::string(64, 'a'));  // a valid key, but not the one that protected it
    EXPECT_EQ(sessao::abrirChave(*cofreDoSistema(), guardada), "");

    trocarItem("não é hex");
    auto estragado = cofreDoSistema();
    EXPECT_EQ(sessao::abrirChave(*estragado, guardada), "");
    // A damaged item is replaced at the next protection.
    std::string nova = sessao::protegerChave(*estragado, "outra");
    EXPECT_EQ(sessao::abrirChave(*cofreDoSistema(), nova), "outra");
}

TEST(CofreAusente, SemServicoDeSegredosTudoFalhaEmSilencio) {
    auto cofre = cofreDoSistema();
    auto r = cofre->chaveMestra(true);
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.erro().eh(errSemChaveMestra));
    EXPECT_EQ(sessao::protegerChave(*cofre, "k"), "");
    // A form protected elsewhere cannot be read here.
    EXPECT_EQ(sessao::abrirChave(*cofre, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), "");
}

}  // namespace
