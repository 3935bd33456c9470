// Figures the benchmarks share: the spread of side-by-side ratios, the order the sides run in and the load of the
// machine they met. Every ratio is the player's figure over the reference's.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// Min, median and max of the iterations' ratios as counters.
inline void ReportRatios(benchmark::State& state, const std::string& name, std::vector<double> ratios) {
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    state.counters[name + "_min"] = ratios.front();
    state.counters[name] = ratios[ratios.size() / 2];
    state.counters[name + "_max"] = ratios.back();
}

// Runs the sides of a side-by-side measurement one after the other: in the order given in one iteration and the
// other way round in the next, so that no side always meets the machine as another one left it.
class Turns {
public:
    void Run(const std::vector<std::function<void()>>& sides) {
        if (reversed_) {
            for (auto side = sides.rbegin(); side != sides.rend(); ++side) (*side)();
        } else {
            for (const auto& side : sides) side();
        }
        reversed_ = !reversed_;
    }

private:
    bool reversed_ = false;
};

// Tracks the machine's one-minute load average over a benchmark's iterations: on a shared machine a ratio means
// little without it.
class LoadWatch {
public:
    void Sample() {
        double load = 0;
        if (getloadavg(&load, 1) != 1) return;
        low_ = std::min(low_, load);
        high_ = std::max(high_, load);
    }
    void Report(benchmark::State& state) const {
        if (high_ < 0) return;
        state.counters["load_min"] = low_;
        state.counters["load_max"] = high_;
    }

private:
    double low_ = 1e9;
    double high_ = -1;
};

}  // namespace bench
