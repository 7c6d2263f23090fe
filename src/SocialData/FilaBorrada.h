#pragma once

#include <exception>

// A change of a row the backend no longer has: someone else deleted it (or it left the person's reach) after
// the change was made. The change cannot be kept anywhere.
class FilaBorrada : public std::exception {
public:
    const char* what() const noexcept override { return "La fila ya no existe."; }
};
