#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace gateway::auth {

// Delivers the outbox privado.correos from a thread of its own with its own database connection:
// over SMTP (libcurl) when PELMARO_SMTP_URL is set, else printed on the console for development.
// Rows are claimed with SKIP LOCKED, so several gateways over one database send each mail once.
class EntregaCorreos {
public:
    struct Config {
        std::string bd;
        std::optional<std::string> smtp; // smtp[s]://[user:password@]host[:port]
        std::string remitente;
    };

    explicit EntregaCorreos(Config config);
    ~EntregaCorreos();
    EntregaCorreos(const EntregaCorreos&) = delete;
    EntregaCorreos& operator=(const EntregaCorreos&) = delete;

    // The RFC 5322 message for one mail (headers, blank line, CRLF body), before SMTP dot-stuffing.
    static std::string mensaje(const std::string& remitente, const std::string& para,
                               const std::string& asunto, const std::string& cuerpo);

    // Delivers one mail as the settings say; nullopt when sent, else the reason (free of secrets).
    static std::optional<std::string> enviar(const Config& config, const std::string& para,
                                             const std::string& asunto, const std::string& cuerpo);

private:
    void bucle();

    Config config_;
    std::mutex cerrojo_;
    std::condition_variable aviso_;
    bool parar_ = false;
    std::thread hilo_;
};

} // namespace gateway::auth
