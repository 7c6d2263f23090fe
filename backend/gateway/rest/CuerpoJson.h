#pragma once

#include "nucleo/ConexionBd.h"
#include "nucleo/Http.h"
#include "rest/Constructor.h"

#include <string>
#include <string_view>

namespace gateway::rest {

// Appends `texto` as a JSON string: quote, backslash and control characters escaped, UTF-8 as it is.
void escaparJson(std::string& destino, std::string_view texto);

// Writes the body of rows read as they are: a JSON array of objects, or the one object when `unObjeto`.
// It can be written in pieces, its exact length worked out first, so that a large body leaves while its
// last rows are still being written. The rows and keys must outlive it.
class EscritorFilas {
public:
    EscritorFilas(const ResultadoBd& filas, const std::vector<ClaveJson>& claves, bool unObjeto);

    // About the body's length, at least as much as the usual body: cheap.
    std::size_t aproximado() const { return aproximado_; }
    // The exact length: a pass over every value.
    std::size_t largo() const;
    // Appends the next rows to `destino` until it holds at least `hasta` bytes or the body ends; false when
    // the body had already ended.
    bool siguiente(std::string& destino, std::size_t hasta);
    // The whole body at once.
    std::string entero();

private:
    const ResultadoBd& filas_;
    const std::vector<ClaveJson>& claves_;
    bool unObjeto_;
    int nf_;
    int nc_;
    std::vector<std::string> prefijos_;
    std::size_t porFila_ = 0; // a row's bytes beside its values
    std::size_t aproximado_ = 0;
    int fila_ = -1; // the next row to write: -1 before the body begins, past the last once it has ended
};

// The whole body at once.
std::string cuerpoJson(const ResultadoBd& filas, const std::vector<ClaveJson>& claves, bool unObjeto);

// The rows of a read as a body in pieces, written after the request's handler has returned: it owns them.
class CuerpoFilas final : public CuerpoPorPartes {
public:
    CuerpoFilas(ResultadoBd filas, std::vector<ClaveJson> claves, bool unObjeto)
        : filas_(std::move(filas)), claves_(std::move(claves)), escritor_(filas_, claves_, unObjeto),
          largo_(escritor_.largo()) {}
    CuerpoFilas(const CuerpoFilas&) = delete;
    CuerpoFilas& operator=(const CuerpoFilas&) = delete;

    std::uint64_t largo() const override { return largo_; }
    bool siguiente(std::string& trozo) override;

private:
    ResultadoBd filas_;
    std::vector<ClaveJson> claves_;
    EscritorFilas escritor_;
    std::uint64_t largo_ = 0;
};

} // namespace gateway::rest
