#pragma once
#include <string>

// The video a media file's container declares, read from the file itself: for files that no
// splitter of the platform takes, because it lacks the decoder that their video needs.
struct ContainerVideo {
    std::string container; // "Matroska", "WebM" or "MP4"; empty when not one of these
    std::string codec;     // "AV1", "H.264", ... or the container's own code; empty: none found
};

ContainerVideo ReadContainerVideo(const std::wstring& path);
