#pragma once
// The onset activation's network: one hidden layer, trained offline on the corpus's note starts
// (tools/chartcheck/activation.py writes OnsetNetWeights.cpp). The inputs' scaling is folded into
// the first layer, so a frame's inputs go in as the analyzer measures them.
#include <vector>

namespace platform {

struct OnsetNet {
    int inputs = 0;
    int hidden = 0;
    std::vector<float> w1;   // hidden rows of `inputs`
    std::vector<float> b1;
    std::vector<float> w2;
    float b2 = 0;
};

// The committed network; inputs 0 where none was trained.
const OnsetNet& TrainedOnsetNet();

}  // namespace platform
