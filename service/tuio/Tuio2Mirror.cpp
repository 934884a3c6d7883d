/*
 * Follows a stream of TUIO 2 bundles and keeps the state they add up to: the last frame message,
 * the list of alive ids and the latest values of each pointer. observe() takes in one packet at a
 * time, and catchUpBundle() writes the kept state out as one complete bundle. Pointers carry over
 * from packet to packet, so one that is not repeated keeps its last values until an alive list
 * omits it.
 */
#include "service/tuio/Tuio2Mirror.h"

#include <cstring>
#include <exception>
#include <set>

#include "osc/OscOutboundPacketStream.h"
#include "osc/OscReceivedElements.h"

namespace TUIO {

bool Tuio2Mirror::observe(const char* packet, std::size_t size) {
    // Applied whole or not at all, like the 1.1 mirror.
    Frame frame = frame_;
    std::vector<std::int32_t> alive = alive_;
    std::map<std::int32_t, Pointer> pointers = pointers_;
    bool framed = false;
    bool closed = false;
    // The OSC reader throws on malformed packets and on arguments missing or of another type; the
    // members are untouched until the end, so returning false drops the packet without a trace.
    try {
        const osc::ReceivedPacket received(packet, static_cast<osc::osc_bundle_element_size_t>(size));
        if (!received.IsBundle()) return false;
        const osc::ReceivedBundle bundle(received);
        for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd(); ++element) {
            if (element->IsBundle()) continue;
            const osc::ReceivedMessage message(*element);
            const char* address = message.AddressPattern();
            osc::ReceivedMessageArgumentStream args = message.ArgumentStream();
            if (std::strcmp(address, "/tuio2/frm") == 0) {
                osc::int32 id;
                osc::TimeTag time;
                osc::int32 dimension;
                const char* source;
                args >> id >> time >> dimension >> source;
                frame.id = id;
                frame.time = time.value;
                frame.dimension = dimension;
                // The text lies inside the packet; the assignment copies it, so it outlasts the
                // caller's buffer.
                frame.source = source;
                framed = true;
            } else if (!framed) {
                // Whatever the message, nothing may come before the frame message in a bundle.
                return false;
            } else if (std::strcmp(address, "/tuio2/ptr") == 0) {
                Pointer p{};
                for (auto& id : p.ids) {
                    // Read through a local because the stream fills an osc::int32, which need not
                    // be the same type as the stored integer.
                    osc::int32 v;
                    args >> v;
                    id = v;
                }
                for (auto& v : p.values) args >> v;
                // The first id is the key, the one the alive list names; a pointer sent again
                // replaces its earlier values.
                pointers[p.ids[0]] = p;
            } else if (std::strcmp(address, "/tuio2/alv") == 0) {
                std::vector<std::int32_t> ids;
                while (!args.Eos()) {
                    osc::int32 id;
                    args >> id;
                    ids.push_back(id);
                }
                alive.swap(ids);
                closed = true;
                // With pointers 4, 5 and 7 kept and an alive list of 5 and 7, pointer 4 is erased;
                // an empty list erases them all.
                const std::set<std::int32_t> live(alive.begin(), alive.end());
                for (auto it = pointers.begin(); it != pointers.end();)
                    it = live.count(it->first) ? std::next(it) : pointers.erase(it);
            }
        }
    } catch (const std::exception&) {
        return false;
    }
    if (!framed) return false;
    seen_ = true;
    // A packet without an alive list leaves its frame open, and the previous list stays in force.
    midFrame_ = !closed;
    frame_ = std::move(frame);
    alive_.swap(alive);
    pointers_.swap(pointers);
    return true;
}

std::vector<char> Tuio2Mirror::catchUpBundle() const {
    // Header 16, frame message 44 + source, 88 per pointer, alive 24 + 5
    // per id: sized so that the stream never runs out.
    std::vector<char> buffer(16 + 48 + frame_.source.size() + alive_.size() * (88 + 5) + 32);
    osc::OutboundPacketStream stream(buffer.data(), buffer.size());
    stream << osc::BeginBundleImmediate << osc::BeginMessage("/tuio2/frm")
           << static_cast<osc::int32>(frame_.id) << osc::TimeTag(frame_.time)
           << static_cast<osc::int32>(frame_.dimension) << frame_.source.c_str() << osc::EndMessage;
    for (std::int32_t id : alive_) {
        const auto known = pointers_.find(id);
        // An alive id whose pointer was never seen gets no pointer message but still stands in the
        // list below. The reverse holds too: a pointer from an open frame that is not yet in
        // alive_ is not written.
        if (known == pointers_.end()) continue;
        stream << osc::BeginMessage("/tuio2/ptr");
        for (std::int32_t v : known->second.ids) stream << static_cast<osc::int32>(v);
        for (float v : known->second.values) stream << v;
        stream << osc::EndMessage;
    }
    stream << osc::BeginMessage("/tuio2/alv");
    for (std::int32_t id : alive_) stream << static_cast<osc::int32>(id);
    stream << osc::EndMessage << osc::EndBundle;
    // The buffer is larger than needed; only the bytes written are returned.
    return std::vector<char>(stream.Data(), stream.Data() + stream.Size());
}

}  // namespace TUIO
