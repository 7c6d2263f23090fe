/*
 * Turns frame text into a Trama and back, with the socket's version choosing between the two
 * layouts. Reading parses the text, takes the refs and finds the other three parts in the layout's
 * own way, then checks those parts in one shared place, and malformed input gives an empty result.
 * Writing either serialises a whole Trama or wraps ready-made payload text in a Molde.
 */
#include "Trama.h"

#include <boost/json.hpp>

namespace gateway::realtime {

namespace json = boost::json;

namespace {

// A ref is echoed back as the client sent it; numbers are accepted and kept as text.
bool leerRef(const json::value& v, std::optional<std::string>& destino) {
    if (v.is_null()) {
        destino.reset();
        return true;
    }
    if (v.is_string()) {
        destino = std::string(v.get_string());
        return true;
    }
    // The number 7 becomes the text 7, and valorRef() later writes it as the string "7". A
    // fraction such as 1.5 parses as a double, so it falls through and the frame is refused.
    if (v.is_int64() || v.is_uint64()) {
        destino = json::serialize(v);
        return true;
    }
    return false;
}

json::value valorRef(const std::optional<std::string>& ref) {
    if (!ref) {
        return nullptr;
    }
    return json::string(*ref);
}

} // namespace

std::optional<Version> versionDe(std::string_view vsn) {
    if (vsn.empty() || vsn == "1.0.0") {
        return Version::v1;
    }
    if (vsn == "2.0.0") {
        return Version::v2;
    }
    return std::nullopt;
}

std::optional<Trama> leerTrama(std::string_view texto, Version version) {
    // Tested before parsing, so an oversized text costs no JSON work; exactly 262144 bytes still
    // pass.
    if (texto.size() > tramaMaxima) {
        return std::nullopt;
    }
    boost::system::error_code ec;
    json::value raiz = json::parse(texto, ec);
    if (ec) {
        return std::nullopt;
    }
    Trama t;
    json::value* topic = nullptr;
    json::value* event = nullptr;
    json::value* payload = nullptr;
    if (version == Version::v2) {
        auto* arr = raiz.if_array();
        if (!arr || arr->size() != 5) {
            return std::nullopt;
        }
        if (!leerRef((*arr)[0], t.joinRef) || !leerRef((*arr)[1], t.ref)) {
            return std::nullopt;
        }
        topic = &(*arr)[2];
        event = &(*arr)[3];
        payload = &(*arr)[4];
    } else {
        auto* obj = raiz.if_object();
        if (!obj) {
            return std::nullopt;
        }
        // A missing ref key leaves the optional empty, just as null does; a key holding, say, a
        // boolean refuses the whole frame.
        if (auto* v = obj->if_contains("join_ref"); v && !leerRef(*v, t.joinRef)) {
            return std::nullopt;
        }
        if (auto* v = obj->if_contains("ref"); v && !leerRef(*v, t.ref)) {
            return std::nullopt;
        }
        topic = obj->if_contains("topic");
        event = obj->if_contains("event");
        payload = obj->if_contains("payload");
    }
    // In the object layout a missing key leaves its pointer null, so each null test must precede
    // its type test.
    if (!topic || !topic->is_string() || !event || !event->is_string() || !payload || !payload->is_object()) {
        return std::nullopt;
    }
    t.topic = std::string(topic->get_string());
    t.event = std::string(event->get_string());
    t.payload = std::move(*payload);
    return t;
}

std::string escribirTrama(const Trama& trama, Version version) {
    if (version == Version::v2) {
        json::array a{valorRef(trama.joinRef), valorRef(trama.ref), json::string(trama.topic),
                      json::string(trama.event), trama.payload};
        return json::serialize(a);
    }
    json::object o;
    o["topic"] = trama.topic;
    o["event"] = trama.event;
    o["payload"] = trama.payload;
    o["ref"] = valorRef(trama.ref);
    o["join_ref"] = valorRef(trama.joinRef);
    return json::serialize(o);
}

Molde moldeTrama(const std::optional<std::string>& joinRef, const std::string& topic,
                 const std::string& event, Version version) {
    // Each part is serialised by itself so that quotes in a topic are escaped before the texts are
    // joined. For v2 with no joinRef, topic a and event b, cabeza is [null,null,"a","b", and cola
    // is ].
    const std::string j = json::serialize(valorRef(joinRef));
    const std::string t = json::serialize(json::string(topic));
    const std::string e = json::serialize(json::string(event));
    if (version == Version::v2) {
        return Molde{"[" + j + ",null," + t + "," + e + ",", "]"};
    }
    return Molde{R"({"topic":)" + t + R"(,"event":)" + e + R"(,"payload":)",
                 R"(,"ref":null,"join_ref":)" + j + "}"};
}

// Inserts the payload unparsed, so it must already be one complete JSON value.
std::string Molde::con(std::string_view payload) const {
    std::string s;
    s.reserve(cabeza.size() + payload.size() + cola.size());
    s.append(cabeza).append(payload).append(cola);
    return s;
}

std::string escribirTrama(const std::optional<std::string>& joinRef, const std::string& topic,
                          const std::string& event, std::string_view payload, Version version) {
    return moldeTrama(joinRef, topic, event, version).con(payload);
}

} // namespace gateway::realtime
