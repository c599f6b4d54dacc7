#pragma once
#include <windows.h>
#include <dshow.h>

#include <string>

// Why a file source gives no uncompressed video, found by connecting the platform's
// splitters to it one by one and looking at what the one that takes it offers; when none
// takes it, by reading the video its container declares.
enum class StreamProblem {
    NotMedia,      // no splitter of the platform reads the file, nor is it a known container
    NoVideoStream, // the splitter offers no video
    NoDecoder      // video that no decoder of the platform turns into uncompressed video
};

struct StreamDiagnosis {
    StreamProblem problem = StreamProblem::NotMedia;
    std::string videoFormat; // NoDecoder: the video's format, "H264", "AV1" or a GUID
    std::string container;   // NoDecoder found in the file itself: "Matroska", "MP4", ...
};

// `path`: the file the source reads. Leaves the graph as it was.
StreamDiagnosis DiagnoseVideoStream(IGraphBuilder* graph, IBaseFilter* source,
                                    const std::wstring& path);
