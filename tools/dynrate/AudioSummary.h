#pragma once
#include <cstdio>

#include "dynrate/AudioTimeline.h"
#include "dynrate/SyncFigures.h"

// The summary lines of the sound: its samples and frames, and how far it lies from the
// picture over the run and at each schedule entry.
void PrintAudioSummary(std::FILE* out, const AudioRun& audio, const SyncFigures& sync);
