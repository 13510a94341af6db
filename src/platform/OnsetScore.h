#pragma once
// Scoring found onsets against true ones: each true onset pairs with at most one found onset
// within the tolerance, and the other way round.
#include <vector>

namespace platform {

struct OnsetScore {
    int truth = 0, found = 0, matched = 0;
    double precision = 0, recall = 0, f = 0;
    double meanErrorMs = 0, spreadMs = 0;   // of found - true over the matched pairs
};

// Both lists ascending, in seconds.
OnsetScore ScoreOnsets(const std::vector<double>& truth, const std::vector<double>& found, double tolerance = 0.05);

}  // namespace platform
