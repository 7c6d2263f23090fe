#pragma once

#include <string>

namespace gateway {

// Who a request acts as: the database role and the claims handed to Postgres as request.jwt.claims.
struct Identidad {
    std::string rol = "anon";
    std::string claims = R"({"role":"anon"})";
    std::string usuario; // the token's `sub`, empty for anon
    bool conToken = false;
};

} // namespace gateway
