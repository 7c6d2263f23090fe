#pragma once

#include <boost/json/value.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace gateway::realtime {

// The socket's serializer version: 1.0.0 sends JSON objects, 2.0.0 sends arrays
// [join_ref, ref, topic, event, payload].
enum class Version { v1, v2 };

// One Phoenix message.
struct Trama {
    std::optional<std::string> joinRef;
    std::optional<std::string> ref;
    std::string topic;
    std::string event;
    boost::json::value payload;
};

// The largest frame a client may send; bigger ones close the socket.
inline constexpr std::size_t tramaMaxima = 256 * 1024;

// Parses a text frame in the socket's version. Refs may arrive as strings or numbers; topic and
// event must be strings and the payload an object. Gives nothing for anything else.
std::optional<Trama> leerTrama(std::string_view texto, Version version);

// Serialises a message in the socket's version.
std::string escribirTrama(const Trama& trama, Version version);

// A message's text around its payload: cabeza + payload + cola. One change sent to many sockets
// is serialised once, and each socket's channel adds only its own frame around it.
struct Molde {
    std::string cabeza;
    std::string cola;

    std::string con(std::string_view payload) const;
};

Molde moldeTrama(const std::optional<std::string>& joinRef, const std::string& topic,
                 const std::string& event, Version version);

// The same with a payload already serialised.
std::string escribirTrama(const std::optional<std::string>& joinRef, const std::string& topic,
                          const std::string& event, std::string_view payload, Version version);

// The version named by the `vsn` query parameter; nothing for an unknown one.
std::optional<Version> versionDe(std::string_view vsn);

} // namespace gateway::realtime
