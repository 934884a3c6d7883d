/*
 * Replays outgoing OSC packets into a list of live ids and a map of latest positions, and writes
 * those back out as one packet. observe() offers each packet to the TUIO 2.0 mirror first and
 * parses what that declines as 1.1, into copies that replace the members once the whole packet has
 * been read. catchUpBundle() hands over to the 2.0 mirror once that has seen its form, and
 * otherwise builds a 1.1 bundle from the two members.
 */
#include "service/websocket/CursorMirror.h"

#include <cstring>
#include <exception>

#include "osc/OscOutboundPacketStream.h"
#include "osc/OscReceivedElements.h"

namespace vexitra {
namespace websocket {

namespace {

constexpr const char* kCursorProfile = "/tuio/2Dcur";

// Changes the caller's copies in place, nested bundles included. A missing argument or one of the
// wrong type throws, which observe() catches. Messages with another address or another command,
// such as "fseq", have no effect.
void observeBundle(const osc::ReceivedBundle& bundle, std::vector<std::int32_t>& alive,
                   std::map<std::int32_t, std::array<float, 5>>& sets) {
    for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd(); ++element) {
        if (element->IsBundle()) {
            observeBundle(osc::ReceivedBundle(*element), alive, sets);
            continue;
        }
        const osc::ReceivedMessage message(*element);
        if (std::strcmp(message.AddressPattern(), kCursorProfile) != 0) continue;
        osc::ReceivedMessageArgumentStream args = message.ArgumentStream();
        const char* command = nullptr;
        args >> command;
        if (std::strcmp(command, "alive") == 0) {
            std::vector<std::int32_t> ids;
            while (!args.Eos()) {
                osc::int32 id;
                args >> id;
                ids.push_back(id);
            }
            // The new list replaces the old one: alive 4, 7 followed by alive 7 leaves 7, and the
            // loop below erases the position of 4.
            alive.swap(ids);
            // Cursors that left "alive" are gone for good.
            for (auto it = sets.begin(); it != sets.end();) {
                bool live = false;
                for (std::int32_t id : alive) live = live || id == it->first;
                it = live ? std::next(it) : sets.erase(it);
            }
        } else if (std::strcmp(command, "set") == 0) {
            osc::int32 id;
            std::array<float, 5> values;
            args >> id >> values[0] >> values[1] >> values[2] >> values[3] >> values[4];
            sets[id] = values;
        }
    }
}

}  // namespace

void CursorMirror::observe(const char* packet, std::size_t size) {
    if (tuio2_.observe(packet, size)) return;
    // Our own publisher's bytes, so they should always read; a packet that
    // does not is ignored whole rather than half applied.
    std::vector<std::int32_t> alive = alive_;
    std::map<std::int32_t, SetArguments> sets = sets_;
    try {
        const osc::ReceivedPacket received(packet, static_cast<osc::osc_bundle_element_size_t>(size));
        if (!received.IsBundle()) return;
        observeBundle(osc::ReceivedBundle(received), alive, sets);
    } catch (const std::exception&) {
        return;
    }
    // Reached only when the whole packet was read, so the list and the positions change together.
    alive_.swap(alive);
    sets_.swap(sets);
}

std::vector<char> CursorMirror::catchUpBundle() const {
    if (tuio2_.seen()) return tuio2_.catchUpBundle();
    // Bundle header 16, "alive" message at most 32 + 5 bytes per id, a "set"
    // message 56, "fseq" 32: sized so that the stream never runs out.
    std::vector<char> buffer(16 + 40 + alive_.size() * (5 + 56) + 32 + 64);
    osc::OutboundPacketStream stream(buffer.data(), buffer.size());
    stream << osc::BeginBundleImmediate << osc::BeginMessage(kCursorProfile) << "alive";
    for (std::int32_t id : alive_) stream << static_cast<osc::int32>(id);
    stream << osc::EndMessage;
    for (std::int32_t id : alive_) {
        const auto known = sets_.find(id);
        // An id can be alive before any "set" for it was seen; it stays in the alive list but gets
        // no position here.
        if (known == sets_.end()) continue;
        const SetArguments& v = known->second;
        // The 56 bytes counted above are 4 for the size, 12 for the address, 12 for the type tags,
        // 4 for "set" and 24 for the six numbers.
        stream << osc::BeginMessage(kCursorProfile) << "set" << static_cast<osc::int32>(id) << v[0]
               << v[1] << v[2] << v[3] << v[4] << osc::EndMessage;
    }
    stream << osc::BeginMessage(kCursorProfile) << "fseq" << static_cast<osc::int32>(-1)
           << osc::EndMessage << osc::EndBundle;
    return std::vector<char>(stream.Data(), stream.Data() + stream.Size());
}

}  // namespace websocket
}  // namespace vexitra
