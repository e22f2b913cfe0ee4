#pragma once
// Dismisses the dialogs a thread shows (folder browser, shell error boxes),
// as a player pressing Cancel would, from a helper thread of the test.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

class FecharDialogos {
public:
    explicit FecharDialogos(DWORD thread) : t_([this, thread] { vigiar(thread); }) {}
    ~FecharDialogos() {
        parar_ = true;
        t_.join();
    }
    // How many dialogs were dismissed.
    int fechados() const { return fechados_; }

private:
    void vigiar(DWORD thread) {
        while (!parar_) {
            EnumThreadWindows(
                thread,
                [](HWND h, LPARAM lp) -> BOOL {
                    wchar_t classe[32]{};
                    GetClassNameW(h, classe, 32);
                    if (std::wstring(classe) != L"#32770" || !IsWindowVisible(h)) return TRUE;
                    PostMessageW(h, WM_COMMAND, IDCANCEL, 0);
                    ++*reinterpret_cast<std::atomic<int>*>(lp);
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&fechados_));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    std::atomic<bool> parar_ = false;
    std::atomic<int> fechados_ = 0;
    std::thread t_;
};
