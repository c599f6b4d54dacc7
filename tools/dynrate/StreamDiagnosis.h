#pragma once
#include <windows.h>
#include <dshow.h>

#include <string>

// Why a file source gives no uncompressed video, found by connecting the platform's
// splitters to it one by one and looking at what the one that takes it offers.
enum class StreamProblem {
    NotMedia,      // no splitter of the platform reads the file
    NoVideoStream, // the splitter offers no video
    NoDecoder      // the splitter offers video that no decoder turns into uncompressed video
};

struct StreamDiagnosis {
    StreamProblem problem = StreamProblem::NotMedia;
    std::string videoFormat; // NoDecoder: the video's format, "H264" or a GUID
};

// Leaves the graph as it was.
StreamDiagnosis DiagnoseVideoStream(IGraphBuilder* graph, IBaseFilter* source);
