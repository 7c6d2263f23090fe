#pragma once

#include <exception>

// A read or a sign-in that was cancelled (by its caller, or by the person closing the sign-in page).
// Never shown to the person.
class Cancelado : public std::exception {
public:
    const char* what() const noexcept override { return "Cancelado."; }
};
