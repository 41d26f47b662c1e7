// Graded comparison of two display fingerprints and the choice of the best saved profile.
// Scores are single-precision throughout: thresholds such as 0.5 sit exactly on values the
// arithmetic produces, so doing it in double would move profiles across them.
#pragma once

#include "model/Display.h"

#include <QString>

#include <optional>
#include <vector>

namespace tavorin {

class MatchConfidence {
public:
    enum class Kind { Exact, Strong, Partial, None };

    static MatchConfidence exact() { return MatchConfidence(Kind::Exact, 1.0f); }
    static MatchConfidence strong(float score) { return MatchConfidence(Kind::Strong, score); }
    static MatchConfidence partial(float score) { return MatchConfidence(Kind::Partial, score); }
    static MatchConfidence none() { return MatchConfidence(Kind::None, 0.0f); }

    Kind kind() const { return kind_; }
    float score() const { return score_; }

    // Ordered by score alone; equal only when the case and any payload are equal.
    friend bool operator<(const MatchConfidence& a, const MatchConfidence& b) {
        return a.score_ < b.score_;
    }
    friend bool operator==(const MatchConfidence& a, const MatchConfidence& b) {
        return a.kind_ == b.kind_ && a.score_ == b.score_;
    }

private:
    MatchConfidence(Kind kind, float score) : kind_(kind), score_(score) {}

    Kind kind_;
    float score_;
};

// The confidence that `saved` and `live` are the same configuration; symmetric.
MatchConfidence matchConfidence(const DisplayFingerprint& saved, const DisplayFingerprint& live);

// The least score a profile needs to be recognised.
inline constexpr float profileMatchThreshold = 0.5f;
// The least score at which a recognised profile's layout may be applied automatically.
inline constexpr float autoApplyThreshold = 0.8f;

struct ProfileMatch {
    DisplayProfile profile;
    MatchConfidence confidence;
};

// The profile whose fingerprint matches `live` best with a score of at least the threshold;
// on equal scores the earlier profile wins. Profiles that come close but stay below the
// threshold are logged.
std::optional<ProfileMatch> findBestMatch(const DisplayFingerprint& live,
                                          const std::vector<DisplayProfile>& profiles);

// The shortest decimal text that reads back as the same float, with at least one digit after
// the point: 1.0, 0.5, 0.48.
QString formatScore(float score);

} // namespace tavorin
