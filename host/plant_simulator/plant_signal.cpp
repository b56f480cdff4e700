/*
 * Computes a tag's value as a sine plus a random walk; the walk carries over from call to call, so
 * the order and spacing of the calls shape the result.
 */
#include "host/plant_simulator/plant_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plant {

PlantSignal::PlantSignal(TagRange range, unsigned seed, int index)
    : range_(std::move(range)), random_(seed * 7919u + unsigned(index)), period_(180.0 + 97.0 * index),
      phase_(1.3 * index) {}

double PlantSignal::valueAt(double seconds) {
    const double span = range_.high - range_.low;
    // An Ornstein-Uhlenbeck walk: it wanders by about 8 % of the span and returns to 0 within a minute.
    constexpr double tau = 60.0;
    // For steps short against tau this scale settles the walk's standard deviation near 0.08 *
    // span, which is 9.6 for a span of 120.
    const double sigma = 0.08 * span * std::sqrt(2.0 / tau);
    if (started_) {
        // Time that runs backward counts as no step, which also keeps sqrt from a negative
        // argument.
        const double dt = std::max(0.0, seconds - lastSeconds_);
        walk_ += -walk_ * dt / tau + sigma * std::sqrt(dt) * normal_(random_);
    }
    started_ = true;
    lastSeconds_ = seconds;
    const double middle = range_.low + span / 2;
    const double wave = 0.3 * span * std::sin(2 * std::numbers::pi * seconds / period_ + phase_);
    return std::clamp(middle + wave + walk_, range_.low, range_.high);
}

} // namespace plant
