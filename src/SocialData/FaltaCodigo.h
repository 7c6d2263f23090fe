#pragma once

#include <exception>

// The account exists but its address is not confirmed: the person must type the e-mailed code.
// Callers recognise it by its type, never by its text.
class FaltaCodigo : public std::exception {
public:
    const char* what() const noexcept override { return ""; }
};
