#pragma once
#include <cstdio>
#include <vector>

#include "dynrate/AppliedChange.h"
#include "dynrate/AudioTimeline.h"
#include "dynrate/SyncFigures.h"

// The summary lines of the sound: its samples and frames, and how far it lies from the
// picture over the run and at each schedule entry, with the input time where it applied.
void PrintAudioSummary(std::FILE* out, const AudioRun& audio,
                       const std::vector<AppliedChange>& applied, const SyncFigures& sync);
