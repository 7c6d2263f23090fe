/*
 * Sends one POST to the model's Messages API with libcurl and reports it as a Resultado. The
 * constructor trims the base URL, and mensajes checks it with urlPermitida before the key goes
 * into a header, then blocks until curl is done. A transport failure shows in falla with estado
 * still 0, while an HTTP error status leaves falla at Ninguna, so callers look at falla first and
 * then at estado.
 */
#include "ClienteModelo.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace gateway::funciones {

namespace {

// curl may deliver the body in several pieces, so each is appended. Returning anything but tam * n
// would make curl abort the transfer.
std::size_t recibir(char* datos, std::size_t tam, std::size_t n, void* destino) {
    static_cast<std::string*>(destino)->append(datos, tam * n);
    return tam * n;
}

bool hostLocal(std::string_view host) {
    return host == "localhost" || host == "[::1]" || host.starts_with("127.");
}

// Reply bodies of the API are small; a bigger one is cut off as a failure.
constexpr std::size_t cuerpoMaximo = 4 * 1024 * 1024;

} // namespace

ClienteModelo::ClienteModelo(std::string base, std::chrono::seconds espera)
    : base_(std::move(base)), espera_(espera) {
    while (!base_.empty() && base_.back() == '/') {
        base_.pop_back();
    }
    static std::once_flag iniciado;
    std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool ClienteModelo::urlPermitida(std::string_view base) {
    std::string_view resto;
    if (base.starts_with("https://")) {
        return base.size() > 8;
    }
    if (!base.starts_with("http://")) {
        return false;
    }
    resto = base.substr(7);
    auto fin = resto.find('/');
    std::string_view autoridad = resto.substr(0, fin);
    // With user info, the cut at ':' below would misread the host: "localhost:x@otro" would pass
    // as localhost while curl connects to otro.
    if (autoridad.find('@') != std::string_view::npos) {
        return false;
    }
    std::string_view host = autoridad;
    if (host.starts_with('[')) {
        // The address has colons of its own, so the cut is at the bracket: "[::1]:8080" gives
        // "[::1]". Without a ']', npos + 1 wraps to 0 and the empty host is refused.
        host = host.substr(0, host.find(']') + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    return hostLocal(host);
}

ClienteModelo::Resultado ClienteModelo::mensajes(std::string_view clave, const std::string& cuerpo) const {
    Resultado r;
    if (!urlPermitida(base_)) {
        r.falla = Falla::UrlNoPermitida;
        return r;
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        r.falla = Falla::Red;
        return r;
    }
    std::string url = base_ + "/v1/messages";
    std::string cabeceraClave = "x-api-key: ";
    cabeceraClave.append(clave);
    curl_slist* cabeceras = nullptr;
    cabeceras = curl_slist_append(cabeceras, "content-type: application/json");
    cabeceras = curl_slist_append(cabeceras, "anthropic-version: 2023-06-01");
    cabeceras = curl_slist_append(cabeceras, cabeceraClave.c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> lista(cabeceras, &curl_slist_free_all);

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, base_.starts_with("https://") ? "https" : "http");
    // A redirect would lead to an address that urlPermitida has not checked.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabeceras);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // curl keeps this pointer without copying the data, so cuerpo must outlive curl_easy_perform.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, cuerpo.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(cuerpo.size()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(espera_.count()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(cuerpoMaximo));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &recibir);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.cuerpo);
    CURLcode res = curl_easy_perform(c);
    // The request held the key: wipe our copy of the header line.
    std::fill(cabeceraClave.begin(), cabeceraClave.end(), '\0');
    if (res == CURLE_OPERATION_TIMEDOUT) {
        r.falla = Falla::Tiempo;
        return r;
    }
    if (res != CURLE_OK) {
        r.falla = Falla::Red;
        return r;
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.estado);
    return r;
}

} // namespace gateway::funciones
