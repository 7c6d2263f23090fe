/*
 * Works out which address a request really came from when reverse proxies stand in front. The
 * constructor parses the setting into networks once, and the object does not change afterwards.
 * cliente() starts from the connection's peer and, while the address in hand belongs to one of
 * those networks, steps back through the forwarded addresses. leer() brings each address to one
 * byte form, which confiable() compares and texto() prints.
 */
#include "ProxiesConfiables.h"

#include "ReglasAuth.h"

#include <boost/asio/ip/address.hpp>
#include <charconv>
#include <stdexcept>

namespace gateway::auth {

namespace {

// Works on the view alone, so the result still points into the caller's text.
std::string_view recortar(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.remove_suffix(1);
    return t;
}

} // namespace

std::string ProxiesConfiables::Direccion::texto() const {
    if (v4) {
        return boost::asio::ip::make_address_v4(
                   std::array<unsigned char, 4>{bytes[0], bytes[1], bytes[2], bytes[3]})
            .to_string();
    }
    std::array<unsigned char, 16> b;
    std::copy(bytes.begin(), bytes.end(), b.begin());
    return boost::asio::ip::make_address_v6(b).to_string();
}

// Also takes the forms proxies write with a port: "[2001:db8::1]:443" and "192.0.2.1:80".
std::optional<ProxiesConfiables::Direccion> ProxiesConfiables::leer(std::string_view texto) {
    texto = recortar(texto);
    if (texto.starts_with('[')) {
        const auto cierre = texto.find(']');
        if (cierre == std::string_view::npos)
            return std::nullopt;
        // Whatever follows the bracket, such as a port, is ignored; "[]" leaves an empty text,
        // which make_address refuses.
        texto = texto.substr(1, cierre - 1);
    } else if (texto.find(':') != std::string_view::npos && texto.find(':') == texto.rfind(':') &&
               texto.find('.') != std::string_view::npos) {
        texto = texto.substr(0, texto.find(':'));
    }
    boost::system::error_code ec;
    const auto a = boost::asio::ip::make_address(std::string(texto), ec);
    if (ec)
        return std::nullopt;
    Direccion d;
    if (a.is_v4() || (a.is_v6() && a.to_v6().is_v4_mapped())) {
        const auto b =
            a.is_v4() ? a.to_v4().to_bytes()
                      : boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, a.to_v6()).to_bytes();
        std::copy(b.begin(), b.end(), d.bytes.begin());
        d.v4 = true;
    } else {
        const auto b = a.to_v6().to_bytes();
        std::copy(b.begin(), b.end(), d.bytes.begin());
    }
    return d;
}

ProxiesConfiables::ProxiesConfiables(std::string_view ajuste) {
    for (const auto& item : ReglasAuth::lista(ajuste)) {
        std::string_view t = item;
        std::string_view direccion = t;
        std::optional<unsigned> prefijo;
        if (const auto barra = t.find('/'); barra != std::string_view::npos) {
            direccion = t.substr(0, barra);
            const auto numero = t.substr(barra + 1);
            unsigned n = 0;
            const auto [fin, ec] = std::from_chars(numero.data(), numero.data() + numero.size(), n);
            // The whole text after the slash must be a number: "8x", "-1", an empty text and a
            // value too large for unsigned are refused.
            if (ec != std::errc() || fin != numero.data() + numero.size() || numero.empty())
                throw std::invalid_argument("PELMARO_PROXIES: not a network: " + item);
            prefijo = n;
        }
        // Brackets are refused here because leer() would accept them and drop what follows.
        auto d = direccion.find_first_of("[]") == std::string_view::npos ? leer(direccion) : std::nullopt;
        const unsigned bits = d && d->v4 ? 32 : 128;
        if (!d || (prefijo && *prefijo > bits))
            throw std::invalid_argument("PELMARO_PROXIES: not an address or network: " + item);
        redes_.push_back({*d, prefijo.value_or(bits)});
    }
}

bool ProxiesConfiables::confiable(const Direccion& d) const {
    for (const auto& r : redes_) {
        // Families are kept apart; otherwise ::/0 would also match IPv4 peers.
        if (r.base.v4 != d.v4)
            continue;
        unsigned bits = r.prefijo;
        std::size_t i = 0;
        // Whole bytes are compared first, and a mismatch leaves the loop with bits still at 8 or
        // more, which the test below uses to tell it from a full match.
        for (; bits >= 8; bits -= 8, ++i)
            if (r.base.bytes[i] != d.bytes[i])
                break;
        if (bits >= 8)
            continue;
        const auto mascara = static_cast<std::uint8_t>(0xff << (8 - bits));
        // Testing bits == 0 first matters for a full /128, where i is 16 and one past the last
        // byte.
        if (bits == 0 || (r.base.bytes[i] & mascara) == (d.bytes[i] & mascara))
            return true;
    }
    return false;
}

std::string ProxiesConfiables::cliente(std::string_view par,
                                       const std::vector<std::string_view>& reenviados) const {
    auto actual = leer(par);
    // A peer that is not an address is returned as given, without a look at the headers.
    if (!actual)
        return std::string(par);
    if (!confiable(*actual))
        return actual->texto();
    // Each proxy appends the address it was reached from: read from the right, past the trusted ones.
    std::vector<std::string_view> saltos;
    for (auto valor : reenviados) {
        // Several header values are joined in order into one list. A trailing comma adds nothing,
        // but the middle of "a,,b" gives an empty hop, which stops the walk below.
        while (!valor.empty()) {
            const auto coma = valor.find(',');
            saltos.push_back(valor.substr(0, coma));
            if (coma == std::string_view::npos)
                break;
            valor.remove_prefix(coma + 1);
        }
    }
    for (auto it = saltos.rbegin(); it != saltos.rend(); ++it) {
        const auto salto = leer(*it);
        // What a trusted proxy received as garbage: that proxy's own peer is all that is known.
        if (!salto)
            break;
        actual = salto;
        if (!confiable(*actual))
            break;
    }
    return actual->texto();
}

std::string ProxiesConfiables::cliente(std::string_view par, const Solicitud& solicitud) const {
    std::vector<std::string_view> reenviados;
    // With no networks no peer can be trusted, so the headers need not be collected.
    if (!redes_.empty()) {
        const auto [desde, hasta] = solicitud.equal_range("X-Forwarded-For");
        for (auto it = desde; it != hasta; ++it)
            reenviados.push_back(it->value());
    }
    return cliente(par, reenviados);
}

} // namespace gateway::auth
