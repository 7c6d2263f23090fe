#include "Desempacar.h"

#include <cstdio>

// pelmaro-desempacar ARCHIVO CARPETA: unpacks an update archive; a non-zero exit names what was refused.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "uso: pelmaro-desempacar ARCHIVO CARPETA\n");
        return Desempacar::uso;
    }
    std::string error;
    const auto r = Desempacar::desempacar(argv[1], argv[2], error);
    if (r != Desempacar::hecho)
        std::fprintf(stderr, "pelmaro-desempacar: %s\n", error.c_str());
    return r;
}
