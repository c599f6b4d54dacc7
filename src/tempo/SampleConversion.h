#pragma once
#include <cstddef>

#include "tempo/TempoFormat.h"

// Conversions between the stream's samples and the float the stretcher works in, full
// scale as +-1. Back to integers with rounding to nearest and clipping; floats pass as
// they are.
void SamplesToFloat(TempoSampleType type, const unsigned char* source, float* target, size_t count);
void FloatToSamples(TempoSampleType type, const float* source, unsigned char* target, size_t count);
// `count` samples of silence (0x80 for unsigned 8-bit, zeros otherwise).
void SilentSamples(TempoSampleType type, unsigned char* target, size_t count);
