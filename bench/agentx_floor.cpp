// The floor a full walk of KORVAN-MIB is measured against: the least AgentX
// subagent serving the same objects. It opens a session with the master,
// registers the subtree, and answers every GetNext from a sorted list of
// the walk's object names (each with an 8-byte string), one poll(), one
// read and one write a request; Get, GetBulk and anything else get what a
// walk needs to go on (noSuchObject, an empty response). No library, no
// view, no station.
//   agentx_floor SOCKET SUBTREE NAMES   (NAMES: one numeric OID a line, as
//                                        snmpwalk -On prints them)
// Runs until the master closes the session.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Oid = std::vector<uint32_t>;

enum : uint8_t { open_pdu = 1, register_pdu = 3, get_pdu = 5, getnext_pdu = 6, response_pdu = 18 };
constexpr uint8_t network_byte_order = 0x10;
constexpr uint8_t non_default_context = 0x08;
constexpr uint16_t octet_string = 4, no_such_object = 128, end_of_mib_view = 130;

// Empty parts are skipped, so ".1.3.6" and "1.3.6" both give {1, 3, 6}. A part that does not start
// with a number makes std::stoul throw.
Oid parse_oid(const std::string& text) {
    Oid oid;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, '.'))
        if (!part.empty()) oid.push_back(uint32_t(std::stoul(part)));
    return oid;
}

// Builds a payload in network byte order, which must match the flag pdu() puts in each header.
struct Writer {
    std::string bytes;
    void u8(uint8_t v) { bytes.push_back(char(v)); }
    void u16(uint16_t v) { v = htons(v); bytes.append(reinterpret_cast<char*>(&v), 2); }
    void u32(uint32_t v) { v = htonl(v); bytes.append(reinterpret_cast<char*>(&v), 4); }
    void oid(const Oid& o) {
        u8(uint8_t(o.size()));
        // With prefix 0 all sub-identifiers are written out, so the count in the first byte is the
        // full length.
        u8(0);  // no prefix
        u8(0);
        u8(0);
        for (uint32_t s : o) u32(s);
    }
    void string(std::string_view s) {
        u32(uint32_t(s.size()));
        bytes.append(s);
        // Pads to a multiple of four: 17 characters get 3 zero bytes, 8 get none. The length
        // written before them leaves the padding out.
        bytes.append((4 - s.size() % 4) % 4, '\0');
    }
};

// A cursor over bytes it does not own. Once a read runs short, ok stays false, so callers can
// check it once after several reads.
struct Reader {
    const uint8_t* at;
    const uint8_t* end;
    bool network;
    bool ok = true;
    uint32_t u32() {
        if (end - at < 4) return ok = false, 0;
        uint32_t v;
        std::memcpy(&v, at, 4);
        at += 4;
        return network ? ntohl(v) : v;
    }
    Oid oid(bool* include) {
        Oid o;
        if (end - at < 4) return ok = false, o;
        const uint8_t n = at[0], prefix = at[1];
        *include = at[2] != 0;
        at += 4;
        // A non-zero prefix stands for five leading sub-identifiers that n does not count: prefix
        // 4 with {1, 9} gives 1.3.6.1.4.1.9.
        if (prefix) o = {1, 3, 6, 1, prefix};
        for (int i = 0; i < n && ok; ++i) o.push_back(u32());
        return o;
    }
    void skip_string() {
        const uint32_t n = u32();
        // Steps over the padding too, so a length of 5 moves 8 bytes. The minimum keeps the cursor
        // from passing the end.
        at += std::min<std::size_t>((n + 3) / 4 * 4, std::size_t(end - at));
    }
};

struct Header {
    uint8_t type = 0, flags = 0;
    uint32_t session = 0, transaction = 0, packet = 0, length = 0;
};

std::string pdu(uint8_t type, uint32_t session, uint32_t transaction, uint32_t packet, const std::string& payload) {
    Writer w;
    w.u8(1);
    w.u8(type);
    w.u8(network_byte_order);
    w.u8(0);
    w.u32(session);
    w.u32(transaction);
    w.u32(packet);
    // The length counts the payload alone, without the 20 header bytes.
    w.u32(uint32_t(payload.size()));
    return w.bytes + payload;
}

// A stream socket may deliver a PDU in pieces, so this reads until n bytes are there. End of
// stream and errors both give false; n of 0 succeeds without reading.
bool read_all(int fd, uint8_t* p, std::size_t n) {
    while (n) {
        const ssize_t got = ::read(fd, p, n);
        if (got <= 0) return false;
        p += got;
        n -= std::size_t(got);
    }
    return true;
}

bool next(int fd, Header& h, std::vector<uint8_t>& payload) {
    uint8_t raw[20];
    // Waits without a time limit for the next PDU.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, -1) != 1 || !read_all(fd, raw, sizeof raw)) return false;
    h.type = raw[1];
    h.flags = raw[2];
    // The byte order comes from the flags, so they are taken from the raw bytes before any integer
    // is decoded.
    Reader r{raw + 4, raw + 20, (h.flags & network_byte_order) != 0};
    h.session = r.u32();
    h.transaction = r.u32();
    h.packet = r.u32();
    h.length = r.u32();
    // Checked before the resize, so that a wrong length cannot ask for gigabytes. The payload is
    // then left unread and the stream out of step, so callers must stop after false.
    if (h.length > (1u << 20)) return false;
    payload.resize(h.length);
    return read_all(fd, payload.data(), h.length);
}

bool send_all(int fd, const std::string& bytes) {
    return ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

// The answer to a GetNext: for each search range the first name after its
// start (or at it, when included) and before its end.
std::string getnext_answer(Reader r, bool context, const std::vector<Oid>& names) {
    Writer w;
    w.u32(0);  // sysUpTime
    w.u16(0);
    w.u16(0);
    // The context string comes before the search ranges and would otherwise be read as an OID.
    if (context) r.skip_string();
    while (r.ok && r.at < r.end) {
        bool include = false, ignored = false;
        const Oid start = r.oid(&include);
        const Oid stop = r.oid(&ignored);
        if (!r.ok) break;
        // Both searches need names sorted. With 1.3.1 and 1.3.2 listed, a start of 1.3.1 finds
        // itself when included and 1.3.2 when not.
        auto it = include ? std::lower_bound(names.begin(), names.end(), start)
                          : std::upper_bound(names.begin(), names.end(), start);
        // An empty stop means the range has no upper end.
        if (it != names.end() && (stop.empty() || *it < stop)) {
            w.u16(octet_string);
            w.u16(0);
            w.oid(*it);
            w.string("floor...");
        } else {
            w.u16(end_of_mib_view);
            w.u16(0);
            // The range's own start goes back as the name, so every range read gets one entry, in
            // request order.
            w.oid(start);
        }
    }
    return w.bytes;
}

std::string get_answer(Reader r, bool context) {
    Writer w;
    w.u32(0);
    w.u16(0);
    w.u16(0);
    if (context) r.skip_string();
    while (r.ok && r.at < r.end) {
        bool include = false;
        const Oid name = r.oid(&include);
        // The range's end is read just to move the cursor to the next range.
        r.oid(&include);
        if (!r.ok) break;
        w.u16(no_such_object);
        w.u16(0);
        w.oid(name);
    }
    return w.bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: agentx_floor SOCKET SUBTREE NAMES\n");
        return 2;
    }
    std::vector<Oid> names;
    std::ifstream in(argv[3]);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) names.push_back(parse_oid(line.substr(0, line.find(' '))));
    // Compares numerically, part by part, so 1.10 comes after 1.9 as a walk expects;
    // getnext_answer depends on this order.
    std::sort(names.begin(), names.end());
    const Oid subtree = parse_oid(argv[2]);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", argv[1]);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("agentx_floor: connect");
        return 1;
    }
    Header h;
    std::vector<uint8_t> payload;
    Writer open;
    open.u8(0);  // the master's default time-out
    open.u8(0);
    open.u8(0);
    open.u8(0);
    open.oid({});
    open.string("KORVAN walk floor");
    // No session exists yet, so 0 is sent; the master's response carries the new session's number
    // in its header.
    if (!send_all(fd, pdu(open_pdu, 0, 0, 1, open.bytes)) || !next(fd, h, payload) || h.type != response_pdu) return 1;
    // Copied now because the next call of next() overwrites h.
    const uint32_t session = h.session;
    Writer reg;
    reg.u8(0);
    // Priority 127 is the protocol's default; the zero after it registers a single subtree, not a
    // range.
    reg.u8(127);
    reg.u8(0);
    reg.u8(0);
    reg.oid(subtree);
    if (!send_all(fd, pdu(register_pdu, session, 0, 2, reg.bytes)) || !next(fd, h, payload) || h.type != response_pdu)
        return 1;
    std::fprintf(stderr, "agentx_floor: serving %zu names\n", names.size());
    while (next(fd, h, payload)) {
        // Points into payload, so it is good only until next() refills that buffer.
        Reader r{payload.data(), payload.data() + payload.size(), (h.flags & network_byte_order) != 0};
        const bool context = (h.flags & non_default_context) != 0;
        // Left unsent for a response PDU, which is itself an answer and gets none.
        std::string answer;
        if (h.type == getnext_pdu)
            answer = getnext_answer(r, context, names);
        else if (h.type == get_pdu)
            answer = get_answer(r, context);
        else if (h.type == response_pdu)
            continue;
        else
            answer = std::string(8, '\0');  // sysUpTime, no error
        // Session, transaction and packet numbers are echoed from the request, since the master
        // matches answers to requests by them.
        if (!send_all(fd, pdu(response_pdu, h.session, h.transaction, h.packet, answer))) break;
    }
    return 0;
}
