/*
 * Performs one blocking libcurl request per call and reports the outcome in a Respuesta. obtener
 * and enviarFormulario both go through realizar, which sends a GET without a form and a POST with
 * one, while guardar collects the body as it arrives. An HTTP error status does not count as a
 * failure: error stays empty and estado holds the status.
 */
#include "ClienteSaliente.h"

#include "ReglasAuth.h"

#include <curl/curl.h>
#include <memory>

namespace gateway::auth {

namespace {

// libcurl may call this several times for one answer. Returning fewer bytes than were offered
// aborts the transfer, so a body that would pass 1 << 20 = 1048576 bytes ends as an error, with
// the part stored so far left in cuerpo.
std::size_t guardar(char* datos, std::size_t tam, std::size_t n, void* destino) {
    auto* cuerpo = static_cast<std::string*>(destino);
    // Provider answers are small; a runaway body is cut off.
    if (cuerpo->size() + tam * n > 1 << 20)
        return 0;
    cuerpo->append(datos, tam * n);
    return tam * n;
}

ClienteSaliente::Respuesta realizar(const std::string& url, const std::string* formulario) {
    ClienteSaliente::Respuesta r;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        r.error = "curl_easy_init failed";
        return r;
    }
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which do not mix well with several
    // threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 15L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 5L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &guardar);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &r.cuerpo);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> cabeceras(
        curl_slist_append(nullptr, "Accept: application/json"), &curl_slist_free_all);
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, cabeceras.get());
    if (formulario) {
        // libcurl keeps this pointer without copying the data, so the form must outlive
        // curl_easy_perform. Setting it also turns the request into a POST.
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, formulario->c_str());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(formulario->size()));
    }
    CURLcode codigo = curl_easy_perform(curl.get());
    if (codigo != CURLE_OK) {
        r.error = curl_easy_strerror(codigo);
        return r;
    }
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &r.estado);
    return r;
}

} // namespace

ClienteSaliente::Respuesta ClienteSaliente::obtener(const std::string& url) {
    return realizar(url, nullptr);
}

ClienteSaliente::Respuesta
ClienteSaliente::enviarFormulario(const std::string& url,
                                  const std::vector<std::pair<std::string, std::string>>& campos) {
    std::string cuerpo;
    for (const auto& [nombre, valor] : campos) {
        // An empty cuerpo marks the first pair, so the pairs (a, 1) and (b, 2) are joined with a
        // single '&' between them and none at the ends.
        if (!cuerpo.empty())
            cuerpo += '&';
        cuerpo += ReglasAuth::codificarComponente(nombre) + '=' + ReglasAuth::codificarComponente(valor);
    }
    return realizar(url, &cuerpo);
}

} // namespace gateway::auth
