// Worker threads sized to the load: CPU-bound work never runs on more than
// the ready workers; workers waiting on slow clients are stood in for, up to
// the maximum; the stand-ins end once nobody waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "servico/trabalhadores.hpp"

namespace {

// A gate the tasks wait at until the test opens it.
struct Portao {
    std::mutex m;
    std::condition_variable cv;
    bool aberto = false;
    void esperar() {
        std::unique_lock g(m);
        cv.wait(g, [&] { return aberto; });
    }
    void abrir() {
        {
            std::lock_guard g(m);
            aberto = true;
        }
        cv.notify_all();
    }
};

// Waits (bounded) until `cond` holds; threads start and end on their own time.
template <class F>
bool ate(F cond) {
    for (int i = 0; i < 5000 && !cond(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return cond();
}

TEST(Trabalhadores, BusyWorkersAreNotMultipliedButWaitingOnesAreStoodInFor) {
    Trabalhadores t(2, 6);
    Portao portao;
    std::atomic<int> comecadas{0}, feitas{0};
    // Work that only keeps its worker busy: still two workers.
    for (int i = 0; i < 10; ++i)
        t.enviar([&] {
            ++comecadas;
            portao.esperar();
            ++feitas;
        });
    ASSERT_TRUE(ate([&] { return comecadas == 2; }));
    EXPECT_EQ(t.vivos(), 2);
    portao.abrir();
    ASSERT_TRUE(ate([&] { return feitas == 10; }));

    // Work that waits on a slow client: a stand-in starts for each, up to six.
    Portao lento;
    std::atomic<int> esperando{0};
    for (int i = 0; i < 10; ++i)
        t.enviar([&] {
            Trabalhadores::Espera espera;
            ++esperando;
            lento.esperar();
            ++feitas;
        });
    ASSERT_TRUE(ate([&] { return esperando == 6; }));
    EXPECT_EQ(t.vivos(), 6);
    lento.abrir();
    ASSERT_TRUE(ate([&] { return feitas == 20; }));
    t.enviar([] {});  // wakes the workers, and the stand-ins see they are not needed
    EXPECT_TRUE(ate([&] { return t.vivos() == 2; })) << t.vivos();
}

TEST(Trabalhadores, StoppingRunsWhatIsInLine) {
    std::atomic<int> feitas{0};
    {
        Trabalhadores t(1, 1);
        for (int i = 0; i < 50; ++i) t.enviar([&] { ++feitas; });
    }
    EXPECT_EQ(feitas, 50);
}

}  // namespace
