#pragma once
// The account key as stored in `Chave`: base64 of a random 12-byte nonce, the
// AES-256-GCM ciphertext of the key's UTF-8 bytes and the 16-byte tag, under
// the user's master key from the secret store. Every failure reads as "no key".
#include <string>

class Cofre;
struct Estado;

namespace sessao {

// The stored form of `chave`, or an empty text when it cannot be protected
// (no secret store, for instance). Takes no lock; it may wait on the store.
std::string protegerChave(Cofre& cofre, const std::string& chave);

// The clear key of a stored form, or an empty text when the form is empty or
// cannot be read (bad base64, damaged, another user's master key, no store).
std::string abrirChave(Cofre& cofre, const std::string& guardada);

// The clear key of the stored account, or an empty text. Takes `travaConfig`
// only to copy `Chave`, so the caller must not hold it.
std::string lerChave(Estado& estado, Cofre& cofre);

}  // namespace sessao
