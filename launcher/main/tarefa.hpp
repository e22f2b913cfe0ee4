#pragma once
// How a binding starts a background task. Production tasks run detached (the
// process ends without waiting for them); tests pass a starter they can join.
#include <functional>
#include <thread>

using IniciarTarefa = std::function<void(std::function<void()>)>;

inline void tarefaSolta(std::function<void()> trabalho) { std::thread(std::move(trabalho)).detach(); }
