#pragma once
#include <string>

// The line dynrate prints on stderr while a run lasts: how far it got after `elapsedMs`, and
// when `fraction` (0 to 1 of the clip played) is known, the percentage and an estimate of the
// time left at the pace so far. `fraction` below 0: unknown.
std::string ProgressText(size_t samples, unsigned long elapsedMs, double fraction);
