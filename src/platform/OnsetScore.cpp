#include "platform/OnsetScore.h"

#include <cmath>

namespace platform {

OnsetScore ScoreOnsets(const std::vector<double>& truth, const std::vector<double>& found, double tolerance) {
    OnsetScore s;
    s.truth = int(truth.size());
    s.found = int(found.size());
    // On a line, pairing in order is a largest one-to-one matching: take a pair when it is close
    // enough, otherwise drop whichever of the two comes first.
    std::vector<double> errors;
    size_t i = 0, j = 0;
    while (i < truth.size() && j < found.size()) {
        double d = found[j] - truth[i];
        if (std::fabs(d) <= tolerance) {
            errors.push_back(d);
            ++i;
            ++j;
        } else if (d < 0) {
            ++j;
        } else {
            ++i;
        }
    }
    s.matched = int(errors.size());
    s.precision = s.found ? double(s.matched) / s.found : 0;
    s.recall = s.truth ? double(s.matched) / s.truth : 0;
    s.f = s.precision + s.recall > 0 ? 2 * s.precision * s.recall / (s.precision + s.recall) : 0;
    if (!errors.empty()) {
        double sum = 0;
        for (double e : errors) sum += e;
        double mean = sum / double(errors.size());
        double var = 0;
        for (double e : errors) var += (e - mean) * (e - mean);
        s.meanErrorMs = mean * 1000;
        s.spreadMs = std::sqrt(var / double(errors.size())) * 1000;
    }
    return s;
}

}  // namespace platform
