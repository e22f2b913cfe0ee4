// The master key lives in the session's Secret Service (GNOME Keyring, KWallet)
// through libsecret, as one item of the user's default collection.
#include "plataforma/linux/cofre_segredo.hpp"

#include <libsecret/secret.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <mutex>
#include <optional>

#include "plataforma/cofre.hpp"

namespace {

const SecretSchema* esquema() {
    static const SecretSchema s = [] {
        SecretSchema e{};
        e.name = "com.quorvintel.Launcher.ChaveMestra";
        e.flags = SECRET_SCHEMA_NONE;
        e.attributes[0] = {"finalidade", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return e;
    }();
    return &s;
}

constexpr const char* finalidade = "chave da conta";
constexpr const char* rotulo = "Quorvintel Launcher: chave mestra";

Erro erroDe(GError* e, const char* padrao) {
    Erro r = Erro::simples(e && e->message ? e->message : padrao);
    if (e) g_error_free(e);
    return r;
}

std::string hex(const unsigned char* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

int valorHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The item's secret is the key in lower-case hex (secret texts must be UTF-8).
std::optional<std::string> deHex(const char* s) {
    std::string out;
    for (; s[0] && s[1]; s += 2) {
        int a = valorHex(s[0]), b = valorHex(s[1]);
        if (a < 0 || b < 0) return std::nullopt;
        out += char(a * 16 + b);
    }
    if (*s) return std::nullopt;
    return out;
}

class CofreSegredo : public Cofre {
public:
    Resultado<std::string> chaveMestra(bool criar) override {
        // One caller at a time, so two first uses cannot store two different keys.
        std::lock_guard l(m_);
        if (!chave_.empty()) return chave_;
        auto lida = procurar();
        if (!lida) return lida.erro();
        if (!lida->empty()) return chave_ = *lida;
        if (!criar) return errSemChaveMestra;
        return criarNova();
    }

private:
    Resultado<std::string> procurar() {
        GError* erro = nullptr;
        gchar* texto = secret_password_lookup_sync(esquema(), nullptr, &erro, "finalidade", finalidade, nullptr);
        if (erro) return erroDe(erro, "serviço de segredos indisponível");
        if (!texto) return std::string();
        auto chave = deHex(texto);
        secret_password_free(texto);  // wipes the text before freeing it
        // A damaged item is treated as absent: a new key replaces it at the next login.
        if (!chave || chave->size() != tamanhoChave) return std::string();
        return *chave;
    }

    Resultado<std::string> criarNova() {
        unsigned char bytes[tamanhoChave];
        if (RAND_bytes(bytes, sizeof bytes) != 1) return Erro::simples("sem bytes aleatórios");
        std::string texto = hex(bytes, sizeof bytes);
        GError* erro = nullptr;
        gboolean ok = secret_password_store_sync(esquema(), SECRET_COLLECTION_DEFAULT, rotulo, texto.c_str(), nullptr,
                                                 &erro, "finalidade", finalidade, nullptr);
        if (!ok || erro) return erroDe(erro, "o serviço de segredos recusou a chave");
        chave_.assign(reinterpret_cast<const char*>(bytes), sizeof bytes);
        OPENSSL_cleanse(bytes, sizeof bytes);
        OPENSSL_cleanse(texto.data(), texto.size());
        return chave_;
    }

    std::mutex m_;
    std::string chave_;  // kept once read: the store may be slow or ask the user
};

}  // namespace

std::unique_ptr<Cofre> cofreDoSistema() { return std::make_unique<CofreSegredo>(); }
