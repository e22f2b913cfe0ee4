/*
 * Tests the base64 codec rules and the key protection built on a secret store. The codec requires
 * padding, refuses characters outside the standard alphabet and skips only CR and LF.
 * protegerChave returns base64 of nonce, ciphertext and tag, and the result differs on every call.
 * abrirChave returns "" for any malformed, truncated or altered form, and it asks the store only
 * when the form has the right shape. lerChave reads the protected form from the config under
 * travaConfig and releases the lock before it returns.
 */
#include <gtest/gtest.h>

#include "base/estado.hpp"
#include "plataforma/teste/cofre_falso.hpp"
#include "comum/base64.hpp"
#include "sessao/chave.hpp"

namespace {

using sessao::abrirChave;
using sessao::protegerChave;

TEST(Base64, CodificaEDecodificaComPreenchimento) {
    struct Caso { const char* bytes; const char* texto; };
    const Caso casos[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                          {"\xff\xfe\xfd", "//79"}, {"\xfb\xff", "+/8="}};
    for (const auto& c : casos) {
        EXPECT_EQ(base64::codificar(c.bytes), c.texto) << c.bytes;
        EXPECT_EQ(base64::decodificar(c.texto), std::string(c.bytes)) << c.texto;
    }
}

// These forms cover missing or partial padding, padding in the middle or at the front, data after
// padding, spaces, and the '-' and '_' characters, which are not in the standard alphabet.
TEST(Base64, RecusaFormasInvalidas) {
    const char* invalidos[] = {"Zg", "Zg=", "Zm9", "Z===", "Zg==Zg==", "Zm9v!A==", "Zm 9v", "Zm-_", "=Zg=", "Zg=a"};
    for (const char* t : invalidos) EXPECT_FALSE(base64::decodificar(t)) << t;
}

// Only line breaks are skipped: a space inside the text is refused in the previous test.
TEST(Base64, PulaQuebrasDeLinha) {
    EXPECT_EQ(base64::decodificar("Zm9v\r\nYmFy\n"), std::string("foobar"));
}

TEST(ChaveProtegida, VoltaAoOriginalEMudaACadaVez) {
    CofreFalso cofre;
    const std::string chave = "k3y-ção/+=&\x01 longa";
    // The same key is protected twice so that the test can show each stored form is different.
    std::string a = protegerChave(cofre, chave), b = protegerChave(cofre, chave);
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b) << "the same key must give two stored forms";
    // The plain key must never appear inside the stored form.
    EXPECT_EQ(a.find(chave), std::string::npos);
    EXPECT_EQ(abrirChave(cofre, a), chave);
    EXPECT_EQ(abrirChave(cofre, b), chave);
    // nonce (12) + ciphertext + tag (16), in base64 without line breaks
    EXPECT_EQ(base64::decodificar(a)->size(), 12 + chave.size() + 16);
    EXPECT_EQ(a.find('\n'), std::string::npos);
}

TEST(ChaveProtegida, SemServicoDeSegredosNaoProtege) {
    CofreFalso cofre;
    cofre.semServico();
    EXPECT_EQ(protegerChave(cofre, "abc"), "");
}

// Each broken form must open to "". When perguntaAoCofre is false, abrirChave must reject the form
// before it calls the store at all.
TEST(ChaveProtegida, FormasGuardadasQueNaoSeLeem) {
    CofreFalso cofre;
    const std::string boa = protegerChave(cofre, "chave-da-conta1");
    std::string bloco = *base64::decodificar(boa);
    // Flips the low bit of byte i of the decoded block, so the shape stays valid but
    // authentication must fail.
    auto alterado = [&](size_t i) {
        std::string b = bloco;
        b[i] = char(b[i] ^ 1);
        return base64::codificar(b);
    };
    // Stripping '=' only changes the text when the form ends in padding, which the assertion below
    // checks.
    std::string semPad = boa;
    while (!semPad.empty() && semPad.back() == '=') semPad.pop_back();
    ASSERT_NE(semPad, boa) << "the fixture needs a form that ends in padding";

    // The block is 12 + 15 + 16 = 43 bytes: nonce 0–11, ciphertext 12–26 and tag 27–42. So byte 14
    // is in the ciphertext and byte 42 is the last tag byte. Both "curta demais" (20 bytes) and
    // "sem a tag" (27 bytes) are shorter than the 28-byte minimum.
    struct Caso { const char* nome; std::string guardada; bool perguntaAoCofre; };
    const Caso casos[] = {
        {"vazia", "", false},
        {"fora do alfabeto", "*" + boa.substr(1), false},
        {"sem o preenchimento", semPad, false},
        {"decodifica em nada", "\r\n", false},
        {"nonce alterado", alterado(0), true},
        {"cifra alterada", alterado(14), true},
        {"tag alterada", alterado(bloco.size() - 1), true},
        {"curta demais", base64::codificar(bloco.substr(0, 20)), false},
        {"sem a tag", base64::codificar(bloco.substr(0, bloco.size() - 16)), false},
    };
    // Only the cases that must not reach the store check the call count.
    for (const auto& c : casos) {
        int antes = cofre.chamadas;
        EXPECT_EQ(abrirChave(cofre, c.guardada), "") << c.nome;
        if (!c.perguntaAoCofre) {
            EXPECT_EQ(cofre.chamadas, antes) << c.nome << ": the store was asked";
        }
    }
}

// A store holding a different master key cannot open the form, so the result is "" and not an
// error.
TEST(ChaveProtegida, OutroUsuarioOuSemServicoLeVazio) {
    CofreFalso meu, outro(std::string(32, 'x'));
    std::string guardada = protegerChave(meu, "segredo");
    EXPECT_EQ(abrirChave(outro, guardada), "");

    CofreFalso semChave("");  // this user never stored a master key
    EXPECT_EQ(abrirChave(semChave, guardada), "");
    // A failed read asks the store exactly once.
    EXPECT_EQ(semChave.chamadas, 1);
    EXPECT_EQ(abrirChave(semChave, guardada), "") << "reading must not create a master key";

    meu.semServico();
    EXPECT_EQ(abrirChave(meu, guardada), "");
}

// With an empty Chave in the config, lerChave returns "" without touching the store.
TEST(ChaveProtegida, LerChaveUsaAChaveDaConfigESoltaATrava) {
    Estado estado;
    CofreFalso cofre;
    EXPECT_EQ(sessao::lerChave(estado, cofre), "");
    EXPECT_EQ(cofre.chamadas, 0);
    estado.configAtual.Chave = protegerChave(cofre, "abc");
    EXPECT_EQ(sessao::lerChave(estado, cofre), "abc");
    // try_lock succeeds only if lerChave released travaConfig before returning.
    EXPECT_TRUE(estado.travaConfig.try_lock());
    estado.travaConfig.unlock();
}

}  // namespace
