#pragma once
#include <windows.h>
#include <strmif.h>

// One-line texts for trace output. They work whether tracing is on or off. Answers live in
// rotating slots shared by all threads: an answer stays valid until its slot comes round
// again (four calls of the same function later).

// Picture size, bit depth, frame duration and buffer size of a video type, the sample format
// of an audio type, or the names of the three GUIDs of any other type. "NULL" for nullptr.
const char* DescribeMediaType(const AM_MEDIA_TYPE* mt);

const char* GetMajorTypeName(const GUID& majorType);
const char* GetSubtypeName(const GUID& subtype);
const char* GetFormatTypeName(const GUID& formatType);

// A known name, or the GUID in registry form.
const char* GetGuidText(const GUID& guid);
