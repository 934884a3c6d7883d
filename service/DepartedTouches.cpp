#include "service/DepartedTouches.h"

#include <algorithm>

namespace vexitra {

void DepartedTouches::frameLeft(std::vector<std::int32_t> aliveTouchIds, int stayingFrames,
                                std::uint64_t nowMs) {
    unclaimed_ = std::move(aliveTouchIds);
    oneFrameStays_ = stayingFrames == 1;
    dueMs_ = nowMs + kGraceMs;
    // A group open now may be the departed frame's, never to be committed.
    groupSeen_ = false;
}

void DepartedTouches::reported(std::int32_t touchId) {
    unclaimed_.erase(std::remove(unclaimed_.begin(), unclaimed_.end(), touchId), unclaimed_.end());
    if (unclaimed_.empty()) groupSeen_ = false;
}

std::vector<std::int32_t> DepartedTouches::take() {
    std::vector<std::int32_t> taken;
    taken.swap(unclaimed_);
    groupSeen_ = false;
    return taken;
}

}  // namespace vexitra
