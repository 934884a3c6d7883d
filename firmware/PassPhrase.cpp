#include "firmware/PassPhrase.h"

#include <cstdlib>

namespace firmware {

namespace {

// The default is kept in pieces and put together only when asked for, so the
// whole phrase never stands as one string in the program image.
struct Piece {
    int order;
    const char* text;
};
constexpr Piece kPieces[] = {
    {2, "2A-4E41-9"}, {0, "{6B1F"}, {4, "C0E7734C}"}, {1, "3A08-4D"}, {3, "A5D-B2F1"},
};

}  // namespace

std::string defaultPassPhrase() {
    std::string phrase;
    phrase.reserve(38);
    for (int next = 0; next < static_cast<int>(sizeof kPieces / sizeof kPieces[0]); ++next)
        for (const Piece& p : kPieces)
            if (p.order == next) phrase += p.text;
    return phrase;
}

bool passPhraseFromSetting() {
    const char* value = std::getenv(kPassPhraseVariable);
    return value != nullptr && *value != '\0';
}

std::string firmwarePassPhrase() {
    if (passPhraseFromSetting()) return std::getenv(kPassPhraseVariable);
    return defaultPassPhrase();
}

}  // namespace firmware
