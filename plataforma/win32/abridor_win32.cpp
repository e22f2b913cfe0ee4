#include "plataforma/win32/abridor_win32.hpp"

#include <windows.h>
#include <shellapi.h>

#include <stop_token>

#include "plataforma/win32/erro_sistema.hpp"

namespace win32 {

namespace {

// Owns the started program's handle: waits on it, closes it once.
class ProcessoWin32 : public Processo {
public:
    explicit ProcessoWin32(HANDLE h) : h_(h) {}
    ~ProcessoWin32() override {
        if (h_) CloseHandle(h_);
    }
    bool esperar(std::stop_token parar) override {
        if (!h_) return true;
        HANDLE pedido = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::stop_callback aoParar(parar, [pedido] { SetEvent(pedido); });
        HANDLE ambos[] = {h_, pedido};
        DWORD r = WaitForMultipleObjects(2, ambos, FALSE, INFINITE);
        CloseHandle(pedido);
        return r != WAIT_OBJECT_0 + 1;
    }

private:
    HANDLE h_;
};

}  // namespace

Resultado<std::unique_ptr<Processo>> AbridorWin32::abrirComoDuploClique(const std::filesystem::path& arquivo,
                                                                         const std::filesystem::path& pasta) {
    std::wstring a = arquivo.wstring(), p = pasta.wstring();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = static_cast<HWND>(dono_);
    info.lpVerb = L"open";
    info.lpFile = a.c_str();
    info.lpDirectory = p.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        DWORD codigo = GetLastError();
        if (codigo == ERROR_CANCELLED) return erroDoSistema(codigo);
        // The shell's own description, never a file-system sentinel's text:
        // the player reads it after "O Windows não deixou abrir o qz.exe: ".
        return Erro::simples(textoDoSistema(codigo));
    }
    // A start that gives no handle (the shell handed the file to a running
    // program) counts as a game that has already ended.
    return std::unique_ptr<Processo>(std::make_unique<ProcessoWin32>(info.hProcess));
}

}  // namespace win32
