#pragma once
// Keeps at most a fixed number of bytes of a reply that arrives in chunks.
// Bytes past the limit are never taken: the first chunk that crosses it is
// cut, and the caller ends the exchange there. Whatever JSON value ends
// within the kept bytes still decodes; one that runs past them does not.
//
//     http::LeituraLimitada leitura(1 << 20);
//     pedido.aoReceber = [&](std::string_view p) { return leitura.receber(p); };
#include <cstddef>
#include <string>
#include <string_view>

namespace http {

class LeituraLimitada {
public:
    explicit LeituraLimitada(size_t limite) : limite_(limite) {}

    // Takes one chunk; false once the limit has been passed.
    bool receber(std::string_view pedaco) {
        if (cortado_) return false;
        size_t cabe = limite_ - texto_.size();
        texto_.append(pedaco.substr(0, cabe));
        cortado_ = pedaco.size() > cabe;
        return !cortado_;
    }

    // Some byte of the reply was left unread.
    bool cortado() const { return cortado_; }
    const std::string& texto() const { return texto_; }
    std::string& texto() { return texto_; }

private:
    size_t limite_;
    std::string texto_;
    bool cortado_ = false;
};

}  // namespace http
