#pragma once
// The frame the library simulates when no script is given: one attached frame
// "Vexitra/Demo" on usb 1 with TUIO on at 127.0.0.1:3333, whose touch source
// loops a one-finger circle and then a two-finger pinch. It reports no mouse
// events, so running a program against the demo never moves the pointer.

#include "framesim/SimScript.h"

namespace framesim {

constexpr int kDemoUsbIndex = 1;
constexpr int kDemoTuioPort = 3333;

SimScript demoScript();

}  // namespace framesim
