// One process value of the simulated plant: a slow sine around the middle of its range with a
// smooth random walk on top, kept inside the range.
#pragma once

#include <random>
#include <string>

namespace plant {

struct TagRange {
    std::string name;
    double low = 0;
    double high = 100;
};

class PlantSignal {
public:
    // seed makes the walk repeatable; index spreads the tags' periods and phases.
    PlantSignal(TagRange range, unsigned seed, int index);

    const TagRange& range() const { return range_; }
    // The value seconds (since the Unix epoch) after stepping the walk from the previous call; the
    // first call only starts it.
    double valueAt(double seconds);

private:
    TagRange range_;
    std::mt19937 random_;
    std::normal_distribution<double> normal_{0.0, 1.0};
    double period_;
    double phase_;
    double walk_ = 0;
    double lastSeconds_ = 0;
    bool started_ = false;
};

} // namespace plant
