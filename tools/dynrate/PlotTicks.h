#pragma once
#include <vector>

// A step of 1, 2 or 5 times a power of ten that gives about six ticks over `span`.
double TickStep(double span);
// The ticks of an axis: multiples of `step` from `start` (a multiple itself, 0 or below) up
// to `end`, which need not be one.
std::vector<double> Ticks(double end, double step, double start = 0.0);
