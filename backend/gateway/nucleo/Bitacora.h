#pragma once

#include <string_view>

namespace gateway {

// The gateway's log on standard error. Callers pass only texts free of tokens, passwords, codes and keys.
class Bitacora {
public:
    static void info(std::string_view mensaje);
    static void error(std::string_view mensaje);
};

} // namespace gateway
