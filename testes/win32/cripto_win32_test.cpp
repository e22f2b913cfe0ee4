// The Windows cryptography gives what the Linux build gives: SHA-256 known
// answers, RFC 8032 Ed25519 vectors, and random bytes.
#include "plataforma/cripto.hpp"

#include <gtest/gtest.h>

namespace {

std::string hex(std::string_view b) {
    static constexpr char d[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

std::string bytes(std::string_view h) {
    std::string s;
    for (size_t i = 0; i + 1 < h.size(); i += 2) s += char(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
    return s;
}

TEST(CriptoWin32, Sha256KnownAnswers) {
    struct Caso {
        std::vector<std::string> pedacos;
        const char* esperado;
    } casos[] = {
        {{}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {{"abc"}, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {{"a", "b", "c"}, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::vector<std::string>(1000, std::string(1000, 'a')),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : casos) {
        cripto::Sha256 h;
        for (const auto& p : c.pedacos) h.adicionar(p);
        EXPECT_EQ(hex(h.digest()), c.esperado) << c.pedacos.size();
        // The same object, started anew, gives the same digest again.
        h.reiniciar();
        for (const auto& p : c.pedacos) h.adicionar(p);
        EXPECT_EQ(hex(h.digest()), c.esperado) << "after reiniciar";
    }
}

// RFC 8032, section 7.1, tests 1 to 3.
struct Vetor {
    const char *chave, *mensagem, *assinatura;
} const vetores[] = {
    {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

TEST(CriptoWin32, Ed25519AcceptsTheRfcVectorsAndRejectsAnyChange) {
    for (const auto& v : vetores) {
        std::string k = bytes(v.chave), m = bytes(v.mensagem), s = bytes(v.assinatura);
        EXPECT_TRUE(cripto::verificarEd25519(k, s, m)) << v.chave;

        std::string s2 = s, m2 = m + "x", k2 = k;
        s2[10] ^= 1;
        k2[0] ^= 1;
        EXPECT_FALSE(cripto::verificarEd25519(k, s2, m)) << "signature changed";
        EXPECT_FALSE(cripto::verificarEd25519(k, s, m2)) << "message changed";
        EXPECT_FALSE(cripto::verificarEd25519(k2, s, m)) << "key changed";
        EXPECT_FALSE(cripto::verificarEd25519(k.substr(1), s, m)) << "short key";
        EXPECT_FALSE(cripto::verificarEd25519(k, s.substr(1), m)) << "short signature";
    }
}

TEST(CriptoWin32, RandomBytesDifferAndWipingClears) {
    std::string a(32, '\0'), b(32, '\0');
    ASSERT_TRUE(cripto::aleatorio(a.data(), a.size()));
    ASSERT_TRUE(cripto::aleatorio(b.data(), b.size()));
    EXPECT_NE(a, b);
    EXPECT_NE(a, std::string(32, '\0'));
    cripto::apagar(a.data(), a.size());
    EXPECT_EQ(a, std::string(32, '\0'));
}

}  // namespace
