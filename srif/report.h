// The report to the caller: one netmail from us to the caller's address,
// in a packet of type 2+, that tells what became of each request line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "srif/answer.h"

// A FidoNet address, ZONE:NET/NODE[.POINT], with "@domain" after it taken
// and not kept.
struct ftn_address {
    unsigned zone = 0, net = 0, node = 0, point = 0;
};
bool read_address(std::string_view text, ftn_address& a);
std::string address_text(const ftn_address& a);

// The report's text, a line each ending in "\n": the request's lines as
// they were answered, in our words, then the totals. Request bytes in it
// are as log_start shows them; the caller of this escapes control bytes.
// With a `window` (--state) the limits are the caller's over that many
// seconds, else one request's.
std::string report_text(const answer& a, const answer_limits& limits, std::uint64_t window, const ftn_address& us);

// Who and when, for the packet.
struct report_envelope {
    ftn_address from, to;
    std::string to_name;   // the caller's sysop, at most 35 bytes
    std::int64_t now;      // seconds since 1970
    std::uint32_t serial;  // the MSGID's
};

// The packet: its header, one message with `body` (lines ending in "\n",
// which become CR), and its end.
std::string report_packet(const report_envelope& e, std::string_view body);

// "%08x.pkt": the names a packet is made under.
std::string packet_name(unsigned n);
