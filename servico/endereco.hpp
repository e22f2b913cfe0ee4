#pragma once
// The key under which a client address is counted (connections per address,
// failed logins per address). An IPv6 client usually holds a whole /64, so
// it counts as one address; an IPv4 address written as IPv6 counts as itself.
#include <string>
#include <string_view>

std::string chaveDeEndereco(std::string_view ip);
