// Where a video export puts its key pictures. Players and editors seek and cut only there, so
// they may be at most ten seconds apart; more often costs a whole coded screen each time, which
// on office recordings was most of the file. Pictures that did not change are not coded at all
// (the one before is shown longer), so a still stretch may outlast the gap: the first picture
// coded ten seconds or more after the last key picture is then a key picture itself.
#pragma once

#include <cstdint>

namespace glimwell {

inline constexpr std::int64_t kKeyPictureGapMs = 10000;

class KeyPictures {
public:
    // True when the picture shown from `timeMs` must be a key picture: the first one, and any
    // picture kKeyPictureGapMs or more after the last key picture.
    bool Due(std::int64_t timeMs) const { return !any_ || timeMs - lastMs_ >= kKeyPictureGapMs; }
    // A picture shown from `timeMs` was coded; `key` when the encoder made it a key picture
    // (on its own too, as encoders may do at a scene change).
    void Coded(std::int64_t timeMs, bool key) {
        if (!key) return;
        any_ = true;
        lastMs_ = timeMs;
    }

private:
    bool any_ = false;
    std::int64_t lastMs_ = 0;
};

}  // namespace glimwell
