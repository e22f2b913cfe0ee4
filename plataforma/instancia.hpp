#pragma once
// One launcher per desktop session: a marker held for the process's life,
// and a way to ask the launcher that holds it to show its window.
#include <chrono>
#include <filesystem>
#include <memory>

enum class Marcador {
    tomado,       // this process holds the marker now
    ocupado,      // another launcher holds it
    indisponivel  // it cannot be made at all; the launcher runs without one
};

class Instancia {
public:
    virtual ~Instancia() = default;
    virtual Marcador tomarMarcador() = 0;
    // Asks the launcher holding the marker to bring its window forward. Quiet
    // when nobody answers (the other launcher may still be starting).
    virtual void chamarPrimeira() = 0;
    virtual void dormir(std::chrono::milliseconds tempo) = 0;
};

inline constexpr int tentativasInstancia = 30;
inline constexpr std::chrono::milliseconds pausaInstancia{500};

// True when this process may go on starting, false when it must end now.
// A relaunch after a self-update waits for the old process to let go of the
// marker, and starts anyway after about 15 seconds.
inline bool unicaInstancia(bool atualizado, Instancia& inst) {
    for (int i = 0; i < tentativasInstancia; ++i) {
        if (inst.tomarMarcador() != Marcador::ocupado) return true;
        if (!atualizado) {
            inst.chamarPrimeira();
            return false;
        }
        inst.dormir(pausaInstancia);
    }
    return true;
}

// The folder where the marker and the call socket live: the session's
// runtime folder, else `temporaria`.
std::filesystem::path pastaInstancia(const std::filesystem::path& temporaria);

// The operating system's marker (a locked file) and call (a local socket) in `pasta`.
std::unique_ptr<Instancia> instanciaDoSistema(const std::filesystem::path& pasta);

// Names inside that folder, shared by the marker and the listening side.
inline constexpr const char* arquivoMarcador = "QuorvintelLauncher.lock";
inline constexpr const char* arquivoChamada = "QuorvintelLauncher.sock";
// What a second launcher sends to the first.
inline constexpr const char* pedidoMostrar = "mostrar\n";
