#pragma once
// The pass phrase under which firmware files are enciphered. It is a setting:
// the environment variable VEXITRA_FW_PASSPHRASE, when set and not empty,
// gives it; otherwise the built-in default applies, a 38-character GUID in
// braces. Files decrypt correctly only under the phrase they were made with,
// so release engineering and the program must agree on it.
//
// The phrase is key material: never print, log or store it.

#include <string>

namespace firmware {

constexpr const char* kPassPhraseVariable = "VEXITRA_FW_PASSPHRASE";

// The phrase in force: the variable's bytes exactly as set, or the default.
std::string firmwarePassPhrase();

// Whether the phrase in force comes from the variable rather than the
// default (an operator must be able to tell why files do not decrypt).
bool passPhraseFromSetting();

// The built-in default alone, assembled at run time.
std::string defaultPassPhrase();

}  // namespace firmware
