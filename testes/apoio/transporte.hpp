#pragma once
// The real HTTP transport, for tests that talk to servers on loopback.
#include "plataforma/curl/transporte_curl.hpp"

inline http::Transporte& transporteReal() {
    static http::TransporteCurl t;
    return t;
}
