#include "service/TuioEndpoint.h"

#include <cstdio>

namespace vexitra {

std::string endpointKeyText(int port) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", port);
    return text;
}

void TuioEndpoint::attachPublisher(std::unique_ptr<TUIO::TuioPublisher> publisher) {
    owned_ = std::move(publisher);
    publisher_.store(owned_.get(), std::memory_order_release);
}

// A new cursor takes time zero rather than the frame time, so it is listed as
// alive at once but gets its first "set" only when a later move updates it.
void TuioEndpoint::addNewCursor(TUIO::TuioPublisher& publisher, std::int32_t touchId, float x,
                                float y) {
    publisher.addTuioCursor(std::make_unique<TUIO::TuioCursor>(publisher.nextSessionId(), touchId,
                                                               x, y, TUIO::TouchTime{}));
}

void TuioEndpoint::touchDown(std::int32_t touchId, float x, float y) {
    TUIO::TuioPublisher* publisher = this->publisher();
    if (publisher == nullptr || publisher->findCursor(touchId) != nullptr) return;
    addNewCursor(*publisher, touchId, x, y);
}

void TuioEndpoint::touchMove(std::int32_t touchId, float x, float y) {
    TUIO::TuioPublisher* publisher = this->publisher();
    if (publisher == nullptr) return;
    if (TUIO::TuioCursor* cursor = publisher->findCursor(touchId))
        publisher->updateTuioCursor(cursor, x, y);
    else
        addNewCursor(*publisher, touchId, x, y);
}

void TuioEndpoint::touchUp(std::int32_t touchId) {
    TUIO::TuioPublisher* publisher = this->publisher();
    if (publisher == nullptr) return;
    if (TUIO::TuioCursor* cursor = publisher->findCursor(touchId))
        publisher->removeTuioCursor(cursor);
}

}  // namespace vexitra
