#include "srif/report.h"

#include <cstdio>

#include "srif/made.h"

namespace {

bool read_part(std::string_view& text, char end, unsigned& value) {
    std::size_t n = 0;
    value = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9' && n < 5) value = value * 10 + static_cast<unsigned>(text[n++] - '0');
    if (n == 0 || value > 65535) return false;
    text.remove_prefix(n);
    if (end == '\0') return text.empty();
    if (text.empty() || text[0] != end) return false;
    text.remove_prefix(1);
    return true;
}

// What a request line came to, in our words.
std::string outcome_text(const line_outcome& o, const char* cut_by, const answer_limits& limits, const std::string& held_for) {
    if (o.refused) return std::string("refused: ") + o.refused;
    if (!o.found) return "not found";
    std::string text;
    for (const auto& [name, size] : o.sent)
        text += (text.empty() ? "sent " : ", ") + name + " (" + count_of(size, "byte", "bytes") + ")";
    if (text.empty()) text = "not sent";
    if (o.outside) text += "; " + count_of(o.outside, "file", "files") + " not of the date asked";
    if (o.again) text += "; " + count_of(o.again, "file", "files") + " sent for an earlier line";
    if (o.cut || o.more) {
        text += "; ";
        text += o.cut ? count_of(o.cut, "file", "files") + (o.more ? " and more" : "") : std::string("more");
        text += std::string(" held back by the limit of ") +
                (cut_by && std::string_view(cut_by) == "--max-bytes" ? count_of(limits.max_bytes, "byte", "bytes")
                                                                       : count_of(limits.max_files, "file", "files")) +
                held_for;
    }
    if (o.unsent) text += "; " + count_of(o.unsent, "file", "files") + " that cannot be sent from here";
    return text;
}

void put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

// A NUL-ended field of at most `most` bytes before its NUL.
void put_field(std::string& out, std::string_view text, std::size_t most) {
    out.append(text.substr(0, most));
    out += '\0';
}

}  // namespace

bool read_address(std::string_view text, ftn_address& a) {
    text = text.substr(0, text.find('@'));
    if (!read_part(text, ':', a.zone) || !read_part(text, '/', a.net)) return false;
    if (text.find('.') == std::string_view::npos) {
        a.point = 0;
        return read_part(text, '\0', a.node) && a.zone != 0;
    }
    return read_part(text, '.', a.node) && read_part(text, '\0', a.point) && a.zone != 0;
}

std::string address_text(const ftn_address& a) {
    std::string text = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
    return a.point ? text + "." + std::to_string(a.point) : text;
}

std::string report_text(const answer& a, const answer_limits& limits, std::uint64_t window, const ftn_address& us) {
    const std::string held_for = window ? " for your requests within " + std::to_string(window) + " s" : " for one request";
    std::string text = "Your file request to " + address_text(us) + ", line by line:\n\n";
    std::size_t sent = 0, not_found = 0, refused = 0, held = 0;
    for (const line_outcome& o : a.lines) {
        text += o.shown + " " + outcome_text(o, a.cut_by, limits, held_for) + "\n";
        refused += o.refused != nullptr;
        not_found += !o.refused && !o.found;
        held += o.cut;
        sent += o.sent.size();
    }
    if (a.unanswered)
        text += count_of(a.unanswered, "more line", "more lines") + " not answered: beyond the limit of " +
                count_of(std::min(limits.max_files, kMostLines), "line", "lines") + " for one request\n";
    text += "\nSent " + count_of(sent, "file", "files") + ", " + count_of(a.bytes, "byte", "bytes") + "; " +
            std::to_string(not_found) + " not found, " + std::to_string(refused) + " refused, " +
            std::to_string(held) + " held back by a limit.\n";
    return text;
}

std::string report_packet(const report_envelope& e, std::string_view body) {
    const utc_time t = utc_of(e.now);
    std::string p;
    // The header of type 2+: FTS-0001's, with zones and points after it.
    put16(p, e.from.node);
    put16(p, e.to.node);
    put16(p, static_cast<unsigned>(t.year));
    put16(p, static_cast<unsigned>(t.month - 1));
    put16(p, static_cast<unsigned>(t.day));
    put16(p, static_cast<unsigned>(t.hour));
    put16(p, static_cast<unsigned>(t.minute));
    put16(p, static_cast<unsigned>(t.second));
    put16(p, 0);  // baud
    put16(p, 2);  // packet type
    put16(p, e.from.net);
    put16(p, e.to.net);
    p += '\xFE';  // product code, low byte: none assigned
    p += '\x01';  // its major version
    p.append(8, '\0');  // no password
    put16(p, e.from.zone);
    put16(p, e.to.zone);
    put16(p, 0);       // auxiliary net: none, we are no point of another's net
    put16(p, 0x0100);  // the capability word, byte-swapped, to validate it
    p += '\0';         // product code, high byte
    p += '\x05';       // its minor version
    put16(p, 0x0001);  // capability: type 2+
    put16(p, e.from.zone);
    put16(p, e.to.zone);
    put16(p, e.from.point);
    put16(p, e.to.point);
    p.append(4, '\0');  // product data

    // One packed message: netmail, private.
    put16(p, 2);
    put16(p, e.from.node);
    put16(p, e.to.node);
    put16(p, e.from.net);
    put16(p, e.to.net);
    put16(p, 0x0001);  // private
    put16(p, 0);       // cost
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char date[24];
    std::snprintf(date, sizeof date, "%02d %s %02d  %02d:%02d:%02d", t.day, months[t.month - 1], t.year % 100, t.hour,
                  t.minute, t.second);
    put_field(p, date, 19);
    put_field(p, e.to_name, 35);
    put_field(p, "tolmiran-srif", 35);
    put_field(p, "File request status", 71);
    auto node_of = [](ftn_address a) {
        a.point = 0;
        return address_text(a);
    };
    char serial[16];
    std::snprintf(serial, sizeof serial, "%08lx", static_cast<unsigned long>(e.serial));
    p += "\x01INTL " + node_of(e.to) + " " + node_of(e.from) + "\r";
    if (e.to.point) p += "\x01TOPT " + std::to_string(e.to.point) + "\r";
    if (e.from.point) p += "\x01" "FMPT " + std::to_string(e.from.point) + "\r";
    p += "\x01MSGID: " + address_text(e.from) + " " + serial + "\r";
    p += "\x01PID: tolmiran-srif " TOLMIRAN_VERSION "\r";
    p += "\x01TZUTC: 0000\r";  // the dates above are UTC, where a reader takes them for our local time
    for (char c : body) p += c == '\n' ? '\r' : c;
    p += '\0';
    put16(p, 0);  // the packet's end
    return p;
}

std::string packet_name(unsigned n) {
    char name[16];
    std::snprintf(name, sizeof name, "%08x.pkt", n);
    return name;
}
