/*
 * Grades how closely a saved display fingerprint matches the live one, picks the best saved
 * profile and formats scores for the log. matchConfidence tries its tiers in order and returns the
 * first that holds. These are full equality, then equal sets of name-and-size signatures (0.9),
 * then equal sets of sizes (0.8), then a partial score from the shared signatures. findBestMatch
 * runs each profile through it, drops those below profileMatchThreshold and keeps the highest.
 */
#include "model/DisplayMatching.h"

#include "support/Log.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <set>
#include <tuple>

namespace tavorin {

namespace {

// A display by what a person would recognise it by; the name in NFC so that one name in two
// normalisation forms is one signature.
using DisplaySignature = std::tuple<QString, qint64, qint64>;
using ResolutionSignature = std::pair<qint64, qint64>;

// Being a set, two identical monitors collapse into one signature, and position and display id
// play no part.
std::set<DisplaySignature> displaySignatures(const DisplayFingerprint& fingerprint) {
    std::set<DisplaySignature> signatures;
    for (const DisplayInfo& d : fingerprint.displays)
        signatures.emplace(d.localizedName.normalized(QString::NormalizationForm_C), d.width,
                           d.height);
    return signatures;
}

std::set<ResolutionSignature> resolutionSignatures(const DisplayFingerprint& fingerprint) {
    std::set<ResolutionSignature> signatures;
    for (const DisplayInfo& d : fingerprint.displays)
        signatures.emplace(d.width, d.height);
    return signatures;
}

} // namespace

MatchConfidence matchConfidence(const DisplayFingerprint& saved, const DisplayFingerprint& live) {
    const bool sameCount = saved.displayCount == live.displayCount;
    // Vector equality uses DisplayInfo's operator==, so it also demands the same origins, ids,
    // built-in flags and the same order.
    if (sameCount && saved.displays == live.displays)
        return MatchConfidence::exact();

    const auto savedSignatures = displaySignatures(saved);
    const auto liveSignatures = displaySignatures(live);
    if (sameCount && savedSignatures == liveSignatures)
        return MatchConfidence::strong(0.9f);

    // Only sizes are compared here, so renamed or differently named displays of the same
    // resolutions still score 0.8.
    if (sameCount && resolutionSignatures(saved) == resolutionSignatures(live))
        return MatchConfidence::strong(0.8f);

    // The partial tier no longer requires equal counts. For example, saved {A, B, C} against live
    // {A, B} shares two of three: 2/3 × 0.6 is about 0.4, below the recognition threshold.
    std::vector<DisplaySignature> shared;
    std::set_intersection(savedSignatures.begin(), savedSignatures.end(), liveSignatures.begin(),
                          liveSignatures.end(), std::back_inserter(shared));
    if (shared.empty())
        return MatchConfidence::none();
    // Each step rounds to single precision, as the stored thresholds assume: 5/6 of 0.6 must
    // come out as exactly 0.5.
    const float common = static_cast<float>(shared.size());
    // Dividing by the larger set keeps the ratio at most 1, so a partial score never exceeds 0.6
    // and can never reach autoApplyThreshold.
    const float larger =
        static_cast<float>(std::max(savedSignatures.size(), liveSignatures.size()));
    const float ratio = common / larger;
    const float score = ratio * 0.6f;
    return MatchConfidence::partial(score);
}

std::optional<ProfileMatch> findBestMatch(const DisplayFingerprint& live,
                                          const std::vector<DisplayProfile>& profiles) {
    std::optional<ProfileMatch> best;
    for (const DisplayProfile& profile : profiles) {
        const MatchConfidence confidence = matchConfidence(profile.fingerprint, live);
        if (confidence.kind() == MatchConfidence::Kind::None)
            continue;
        // Strong scores are 0.9 or 0.8 and pass, so only partial scores can be turned away here.
        if (confidence.kind() != MatchConfidence::Kind::Exact &&
            !(confidence.score() >= profileMatchThreshold)) {
            if (confidence.score() > 0.0f)
                logLine(QStringLiteral("DisplayProfileManager: Profile '%1' has low confidence %2 "
                                       "— below threshold %3, treating as no match")
                            .arg(profile.name, formatScore(confidence.score()),
                                 formatScore(profileMatchThreshold)));
            continue;
        }
        // The comparison is by score alone, so an exact match at 1.0 outranks any strong one
        // regardless of kind.
        if (!best || best->confidence < confidence)
            best = ProfileMatch{profile, confidence};
    }
    return best;
}

QString formatScore(float score) {
    // to_chars with a format but no precision writes the shortest text that reads back as the same
    // float, and fixed format keeps it free of exponents.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, score, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // Fixed format writes 1.0f as "1", so ".0" is appended to keep a point in every score.
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace tavorin
