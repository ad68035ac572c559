// The telnet input filter on a client stream of any content, handed over in
// pieces of fuzzer-chosen sizes.
//
// Input: a byte whose bit 7 says whether the module's opening offers went
// out first, bit 6 whether the other end is not yet known to speak telnet
// (auto on a socket), and whose low three bits count the piece sizes that
// follow (one byte each); then the stream. The last piece takes what is left.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/telnet.h"
#include "tests/fuzz/fuzz_host.h"

namespace {

struct Outcome {
    std::string data;
    std::string replies;
    TelnetState state;
};

Outcome Receive(const std::vector<std::string_view>& pieces, bool start, bool unknown) {
    Outcome o;
    o.state.peerSpeaksTelnet = !unknown;
    if (start) TelnetStart(o.state);
    for (std::string_view piece : pieces)
        o.data += TelnetReceive(o.state, piece, o.replies);
    return o;
}

// The IAC IAC pairs of the stream, each byte in one pair at most.
size_t EscapedIacs(std::string_view stream) {
    size_t pairs = 0;
    for (size_t i = 0; i + 1 < stream.size(); ++i) {
        if (static_cast<unsigned char>(stream[i]) == TelnetIac &&
            static_cast<unsigned char>(stream[i + 1]) == TelnetIac) {
            ++pairs;
            ++i;
        }
    }
    return pairs;
}

// Replies are whole commands: IAC, a verb and an option, or the request for
// the terminal type.
void CheckReplies(const std::string& replies) {
    const std::string askType = "\xff\xfa\x18\x01\xff\xf0";
    size_t at = 0;
    while (at < replies.size()) {
        if (replies.compare(at, askType.size(), askType) == 0) {
            at += askType.size();
            continue;
        }
        Check(at + 3 <= replies.size(), "a reply cut short");
        const auto iac = static_cast<unsigned char>(replies[at]);
        const auto verb = static_cast<unsigned char>(replies[at + 1]);
        Check(iac == TelnetIac && verb >= TelnetWill && verb <= TelnetDont,
              "a reply that is no negotiation");
        at += 3;
    }
}

// The module's bytes as they go to the client in the state the stream left:
// undoing the doubled 255s and the NULs after bare CRs gives them back, and
// outside binary mode no CR stands without its LF or NUL. To an end that has
// not spoken telnet, the bytes as they are.
void CheckSent(const TelnetState& after, std::string_view bytes) {
    TelnetState state = after;
    const bool binary = state.options[TelnetBinary].us == TelnetSwitch::On;
    std::string sent;
    const size_t half = bytes.size() / 2;
    TelnetPut(state, bytes.substr(0, half), sent);
    TelnetPut(state, bytes.substr(half), sent);
    TelnetSettle(state, sent);
    if (!state.peerSpeaksTelnet) {
        Check(sent == bytes, "bytes changed for an end that never spoke telnet");
        return;
    }
    std::string undone;
    for (size_t i = 0; i < sent.size(); ++i) {
        const char c = sent[i];
        undone += c;
        const bool last = i + 1 == sent.size();
        if (static_cast<unsigned char>(c) == TelnetIac) {
            Check(!last && sent[i + 1] == c, "a 255 sent alone");
            ++i;
        } else if (c == '\r' && !binary) {
            Check(!last && (sent[i + 1] == '\n' || sent[i + 1] == '\0'), "a bare CR sent");
            // A NUL right after a CR is always the one put there for it.
            if (!last && sent[i + 1] == '\0') ++i;
        }
    }
    Check(undone == bytes, "the bytes sent are not the module's");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return -1;
    const bool start = data[0] & 0x80;
    const bool unknown = data[0] & 0x40;
    const size_t cuts = std::min<size_t>(data[0] & 7, size - 1);
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1 + cuts, size - 1 - cuts);
    std::vector<std::string_view> pieces;
    size_t at = 0;
    for (size_t i = 0; i < cuts; ++i) {
        const size_t length = std::min<size_t>(data[1 + i], stream.size() - at);
        pieces.push_back(stream.substr(at, length));
        at += length;
    }
    pieces.push_back(stream.substr(at));

    const Outcome split = Receive(pieces, start, unknown);
    const Outcome whole = Receive({stream}, start, unknown);
    // To a relay, a 0xFF that ends the bytes is a key at once, whatever
    // follows: only there may the pieces decide.
    bool cutAfterA255 = false;
    for (size_t i = 0; i + 1 < pieces.size(); ++i)
        cutAfterA255 = cutAfterA255 || (unknown && !pieces[i].empty() &&
                                        static_cast<unsigned char>(pieces[i].back()) == TelnetIac);
    if (!cutAfterA255) {
        Check(split.data == whole.data && split.replies == whole.replies,
              "the pieces decide what comes out");
        Check(split.state.width == whole.state.width && split.state.height == whole.state.height &&
                  split.state.terminalType == whole.state.terminalType,
              "the pieces decide what the client reported");
    }

    Check(split.data.size() <= stream.size(), "more data out than in");
    size_t iacs = 0;
    for (char c : split.data)
        iacs += static_cast<unsigned char>(c) == TelnetIac ? 1 : 0;
    if (!unknown) Check(iacs <= EscapedIacs(stream), "a 255 byte came out of no IAC IAC");
    // Each command of three bytes gets three bytes back at most, WILL TTYPE
    // nine; the first one from an unknown end brings the two offers besides.
    Check(split.replies.size() <= 3 * stream.size() + (unknown ? 6 : 0),
          "replies out of proportion");
    Check(!unknown || split.replies.empty() || split.state.peerSpeaksTelnet,
          "replies to an end that never spoke telnet");
    CheckReplies(split.replies);
    Check(split.state.width >= 0 && split.state.width <= 65535 && split.state.height >= 0 &&
              split.state.height <= 65535,
          "a window size out of range");
    Check(split.state.terminalType.size() <= 62, "a terminal type longer than the limit");
    CheckSent(split.state, stream);
    return 0;
}
