#include "service/TuioEndpoint.h"

#include <charconv>

namespace vexitra {

std::string endpointKeyText(int port) {
    EndpointKeyBuffer buffer;
    return std::string(endpointKeyText(port, buffer));
}

std::string_view endpointKeyText(int port, EndpointKeyBuffer& buffer) {
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, port);
    return std::string_view(buffer, static_cast<std::size_t>(written.ptr - buffer));
}

void TuioEndpoint::attachPublisher(std::unique_ptr<TUIO::TuioPublisher> publisher) {
    owned_ = std::move(publisher);
    publisher_.store(owned_.get(), std::memory_order_release);
}

// A TUIO client creates a cursor when its first "set" arrives and forgets it
// when it leaves "alive". So a new cursor takes the frame time, as its time
// and as the time of its previous point: the frame that adds it carries its
// "set" (at rest), a tap or a finger held still is seen at all, a drag is
// seen from where it started, and the first move's speed is measured from
// the moment the touch came down.
void TuioEndpoint::addNewCursor(TUIO::TuioPublisher& publisher, std::int32_t touchId, float x,
                                float y) {
    publisher.addTuioCursor(std::make_unique<TUIO::TuioCursor>(publisher.nextSessionId(), touchId,
                                                               x, y, publisher.frameTime()));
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
