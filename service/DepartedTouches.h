#pragma once
// The touches a frame takes along when it leaves a TUIO port that other
// frames keep serving.
//
// The library's touch events name the port, not the frame, so when one of
// several frames on a port goes, nothing says which of the port's live
// touches were its own. They are all unclaimed at that moment; every touch a
// staying frame reports from then on is claimed back. The unclaimed ones are
// the departed frame's and leave the port's "alive" list:
// - with the first group begun and committed after the departure when one
//   frame stays, since a frame reports every touch it holds in each of its
//   groups (with several staying frames, one group says nothing about the
//   others' touches), or
// - kGraceMs after the departure, for a port whose staying frames report
//   nothing (no finger on them) or that has several.
//
// Threading: none; the service's main thread makes every call.

#include <cstdint>
#include <vector>

namespace vexitra {

class DepartedTouches {
public:
    static constexpr std::uint64_t kGraceMs = 500;

    // A frame left the port, stayingFrames remain: every touch alive now is
    // unclaimed (again).
    void frameLeft(std::vector<std::int32_t> aliveTouchIds, int stayingFrames, std::uint64_t nowMs);
    bool pending() const { return !unclaimed_.empty(); }
    // A staying frame reported that touch (down, move or up).
    void reported(std::int32_t touchId);
    // A staying frame began a group.
    void groupBegun() { groupSeen_ = pending() && oneFrameStays_; }
    // Whether the unclaimed touches go with the group committed now.
    bool dueAtCommit(std::uint64_t nowMs) const { return pending() && (groupSeen_ || nowMs >= dueMs_); }
    // Whether they go now without a group.
    bool dueWhileQuiet(std::uint64_t nowMs) const { return pending() && nowMs >= dueMs_; }
    // When they go at the latest; only while pending().
    std::uint64_t dueMs() const { return dueMs_; }
    // The unclaimed touches; none are left afterwards.
    std::vector<std::int32_t> take();

private:
    std::vector<std::int32_t> unclaimed_;
    std::uint64_t dueMs_ = 0;
    bool groupSeen_ = false;
    bool oneFrameStays_ = false;
};

}  // namespace vexitra
