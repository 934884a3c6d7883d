#pragma once
// A position in TUIO's normalised coordinates with the time it was taken.

#include "service/tuio/TouchTime.h"

namespace TUIO {

class TuioPoint {
public:
    TuioPoint(float x, float y, TouchTime time) : x_(x), y_(y), time_(time) {}
    virtual ~TuioPoint() = default;

    float x() const { return x_; }
    float y() const { return y_; }
    TouchTime time() const { return time_; }

protected:
    float x_;
    float y_;
    TouchTime time_;
};

}  // namespace TUIO
