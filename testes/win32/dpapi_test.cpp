// Data protection for the account key: round trip, randomised output, and a
// damaged block refused.
#include "plataforma/win32/dpapi.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Dpapi, ProtectsForThisUserAndOpensBackTheSameBytes) {
    const std::string chave = std::string("chave-\xC3\xA7\x00-123", 12);
    auto a = win32::protegerDPAPI(chave), b = win32::protegerDPAPI(chave);
    ASSERT_TRUE(a) << a.erro().texto();
    ASSERT_TRUE(b) << b.erro().texto();
    EXPECT_EQ(a->find("chave-"), std::string::npos) << "the block holds the key in the clear";
    EXPECT_NE(*a, *b) << "protection must be randomised";
    for (const auto& bloco : {*a, *b}) {
        auto aberto = win32::abrirDPAPI(bloco);
        ASSERT_TRUE(aberto) << aberto.erro().texto();
        EXPECT_EQ(*aberto, chave);
    }
}

TEST(Dpapi, RefusesDamagedBlocks) {
    auto bloco = win32::protegerDPAPI("segredo");
    ASSERT_TRUE(bloco);
    // A byte of the block's header (the provider's identity) altered. Wine
    // does not check the signature over the encrypted part, so damage there
    // is refused only on Windows and is not tested here.
    std::string alterado = *bloco;
    alterado[5] ^= 0x5A;
    for (const std::string& ruim : {alterado, bloco->substr(0, 20), std::string("nada disso"), std::string()})
        EXPECT_FALSE(win32::abrirDPAPI(ruim)) << ruim.size();
}

}  // namespace
