#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// Where the backend is. Read once from the environment (PELMARO_URL, PELMARO_CLAVE_PUBLICA), else from the
// client's settings file (PELMARO_CONFIG_CLIENTE, else ${XDG_CONFIG_HOME:-~/.config}/pelmaro/cliente.conf,
// KEY=VALUE lines), else the defaults: the local backend of scripts/backend, with the key that script keeps
// under
// ${XDG_STATE_HOME:-~/.local/state}/pelmaro, or the placeholder key.
namespace Configuracion {

inline constexpr auto urlPredeterminada = "http://127.0.0.1:54321";
inline constexpr auto clavePendiente = "PENDIENTE";

// The backend's base URL; empty (invalid) when the setting is not an acceptable address: an absolute http(s)
// URL, plain http only for a loopback host.
QUrl url();
QString clavePublica();
// True when the key is set (not the placeholder) and the URL is acceptable.
bool lista();

// The rule behind url(), for tests and for the settings screen.
QUrl validarUrl(const QString& texto);

// The name of this copy's own profile, from PELMARO_PERFIL: a second person on the same machine and backend
// keeps a session and settings apart from the first. Empty when unset; nullopt when set to anything but 1 to
// 32 letters, digits, "-" or "_".
std::optional<QString> perfil();
// Where this copy keeps its session in the keychain, and the folder its settings go under (the organisation
// name): the plain ones, or the profile's own.
QString servicioLlavero();
QString carpetaAjustes();

// Reads the settings again (tests change the environment).
void recargar();

} // namespace Configuracion
