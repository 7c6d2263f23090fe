/*
 * Checks how the client's address is worked out from the connected peer and the forwarded
 * addresses its request carries. ProxiesConfiables is built from a comma-separated list of
 * addresses and networks; cliente() then believes the header only as far as the hops that reported
 * it are trusted. The tests cover that walk, the behaviour without a setting, the matching of
 * network prefixes and the refusal of bad settings.
 */
#include "auth/ProxiesConfiables.h"

#include <gtest/gtest.h>

using gateway::auth::ProxiesConfiables;

TEST(Proxies, TheClientIsTheRightMostForwardedAddressThatIsNoTrustedProxy) {
    const ProxiesConfiables p("127.0.0.2, 10.0.0.0/8, fd00::/8");
    struct Caso {
        const char* nombre;
        const char* par;
        // One element per header field, in the order received; a field may itself hold several
        // addresses separated by commas.
        std::vector<std::string_view> reenviados;
        const char* cliente;
    };
    const std::vector<Caso> casos{
        {"untrusted peer: the header is ignored", "192.0.2.7", {"198.51.100.1"}, "192.0.2.7"},
        {"untrusted peer without header", "192.0.2.7", {}, "192.0.2.7"},
        {"trusted proxy", "127.0.0.2", {"198.51.100.1"}, "198.51.100.1"},
        {"a forged left part is passed over", "127.0.0.2", {"203.0.113.9, 198.51.100.1"}, "198.51.100.1"},
        {"a chain of trusted proxies", "10.1.2.3", {"198.51.100.1, 10.9.9.9"}, "198.51.100.1"},
        {"several header fields read in order",
         "10.1.2.3",
         {"203.0.113.9", "198.51.100.1, 10.0.0.5"},
         "198.51.100.1"},
        {"trusted proxy without header is the client", "127.0.0.2", {}, "127.0.0.2"},
        {"only trusted addresses: the left-most", "10.1.2.3", {"10.0.0.1, 10.0.0.2"}, "10.0.0.1"},
        {"garbage stops at the last trusted hop", "10.1.2.3", {"198.51.100.1, basura, 10.0.0.9"}, "10.0.0.9"},
        {"garbage right at the proxy", "127.0.0.2", {"no-es-ip"}, "127.0.0.2"},
        {"ports and brackets as proxies write them", "127.0.0.2", {"[2001:db8::7]:443"}, "2001:db8::7"},
        {"IPv4 with a port", "127.0.0.2", {"198.51.100.1:5555"}, "198.51.100.1"},
        {"IPv4-mapped peer counts as IPv4", "::ffff:127.0.0.2", {"198.51.100.1"}, "198.51.100.1"},
        {"IPv4-mapped client written as IPv4", "127.0.0.2", {"::ffff:198.51.100.1"}, "198.51.100.1"},
        {"IPv6 network", "fd12::1", {"2001:db8::1"}, "2001:db8::1"},
        {"outside the network", "11.0.0.1", {"198.51.100.1"}, "11.0.0.1"},
        {"blanks around items", "127.0.0.2", {" 198.51.100.1 ,\t10.0.0.3 "}, "198.51.100.1"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(p.cliente(c.par, c.reenviados), c.cliente) << c.nombre;
}

TEST(Proxies, WithoutTheSettingNoHeaderIsBelieved) {
    // The default object and an empty setting have to behave alike: even a loopback peer is taken
    // as the client itself.
    const ProxiesConfiables p;
    EXPECT_TRUE(p.vacio());
    EXPECT_EQ(p.cliente("127.0.0.1", {"198.51.100.1"}), "127.0.0.1");
    EXPECT_EQ(ProxiesConfiables("").cliente("127.0.0.1", {"198.51.100.1"}), "127.0.0.1");
}

TEST(Proxies, NetworkPrefixesMatchBitByBit) {
    const ProxiesConfiables p("192.168.4.0/22, 0.0.0.0/0");
    // A prefix of 0 compares no bits, so every IPv4 peer is trusted, but the next line shows that
    // it does not reach IPv6 peers.
    EXPECT_EQ(p.cliente("192.168.7.255", {"2001:db8::1"}), "2001:db8::1") << "IPv4 everything trusted";
    EXPECT_EQ(p.cliente("2001:db8::2", {"198.51.100.1"}), "2001:db8::2") << "no IPv6 network given";
    const ProxiesConfiables q("192.168.4.0/22");
    EXPECT_EQ(q.cliente("192.168.7.255", {"198.51.100.1"}), "198.51.100.1");
    EXPECT_EQ(q.cliente("192.168.8.0", {"198.51.100.1"}), "192.168.8.0");
    EXPECT_EQ(q.cliente("192.168.3.255", {"198.51.100.1"}), "192.168.3.255");
}

TEST(Proxies, ABadSettingIsRefusedByName) {
    // The prefixes 33 and 129 are one above what IPv4 and IPv6 allow. Brackets are accepted in a
    // forwarded address but not in the setting.
    for (const char* malo :
         {"proxy.local", "10.0.0.0/33", "fd00::/129", "10.0.0.0/", "10.0.0.0/8x", "[::1]"}) {
        try {
            ProxiesConfiables p(malo);
            ADD_FAILURE() << malo << " was taken";
        } catch (const std::invalid_argument& e) {
            // The message must name the setting, so that whoever starts the gateway knows which
            // value to correct.
            EXPECT_NE(std::string(e.what()).find("PELMARO_PROXIES"), std::string::npos) << malo;
        }
    }
}
