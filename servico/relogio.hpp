#pragma once
// The service's clock, in milliseconds since the Unix epoch. Tests hand in
// their own, so throttling and expiry are checked without sleeping.
#include <chrono>
#include <cstdint>
#include <functional>

using Relogio = std::function<int64_t()>;

inline int64_t agoraDoSistema() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
