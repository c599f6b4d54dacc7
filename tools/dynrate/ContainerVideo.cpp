#include "dynrate/ContainerVideo.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Matroska keeps its track list before the clusters: the head of the file holds it.
constexpr size_t kMatroskaHeadBytes = 1 << 20;
// An MP4 index larger than this is not read.
constexpr uint64_t kMaxMovieBoxBytes = 64ull << 20;

struct CodecName {
    const char* code; // Matroska codec id or MP4 sample entry
    const char* name;
};

const CodecName kCodecNames[] = {{"V_AV1", "AV1"},
                                 {"av01", "AV1"},
                                 {"V_MPEG4/ISO/AVC", "H.264"},
                                 {"avc1", "H.264"},
                                 {"avc3", "H.264"},
                                 {"V_MPEGH/ISO/HEVC", "H.265"},
                                 {"hvc1", "H.265"},
                                 {"hev1", "H.265"},
                                 {"V_VP9", "VP9"},
                                 {"vp09", "VP9"},
                                 {"V_VP8", "VP8"},
                                 {"vp08", "VP8"},
                                 {"V_MPEG4/ISO/ASP", "MPEG-4"},
                                 {"mp4v", "MPEG-4"},
                                 {"V_MPEG2", "MPEG-2"},
                                 {"V_THEORA", "Theora"},
                                 {"V_MJPEG", "MJPEG"},
                                 {"mjpa", "MJPEG"}};

std::string CodecNameOf(const std::string& code) {
    for (const CodecName& entry : kCodecNames) {
        if (code == entry.code) {
            return entry.name;
        }
    }
    return code;
}

// A file opened for reading, closed with the scope.
class CInputFile {
public:
    explicit CInputFile(const std::wstring& path) : m_file(_wfopen(path.c_str(), L"rb")) {}
    ~CInputFile() {
        if (m_file != nullptr) {
            std::fclose(m_file);
        }
    }
    CInputFile(const CInputFile&) = delete;
    CInputFile& operator=(const CInputFile&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    // Up to `size` bytes from `offset`; fewer at the end of the file.
    std::vector<uint8_t> Read(uint64_t offset, size_t size) {
        std::vector<uint8_t> bytes(size);
        if (_fseeki64(m_file, static_cast<__int64>(offset), SEEK_SET) != 0) {
            return {};
        }
        bytes.resize(std::fread(bytes.data(), 1, size, m_file));
        return bytes;
    }

private:
    std::FILE* m_file;
};

uint32_t BigEndian32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

uint64_t BigEndian64(const uint8_t* bytes) {
    return static_cast<uint64_t>(BigEndian32(bytes)) << 32 | BigEndian32(bytes + 4);
}

bool HasText(const std::vector<uint8_t>& bytes, const char* text) {
    const size_t length = std::strlen(text);
    return std::search(bytes.begin(), bytes.end(), text, text + length) != bytes.end();
}

// Matroska: the first CodecID element (id 0x86, a one-byte size) that names a video codec.
std::string MatroskaVideoCodec(const std::vector<uint8_t>& head) {
    for (size_t i = 0; i + 4 < head.size(); ++i) {
        const size_t length = head[i + 1] & 0x7F;
        if (head[i] != 0x86 || (head[i + 1] & 0x80) == 0 || i + 2 + length > head.size() ||
            head[i + 2] != 'V' || head[i + 3] != '_') {
            continue;
        }
        return CodecNameOf(std::string(head.begin() + static_cast<ptrdiff_t>(i + 2),
                                       head.begin() + static_cast<ptrdiff_t>(i + 2 + length)));
    }
    return std::string();
}

// One box of an MP4 file: its type and where its content lies.
struct Box {
    std::string type;
    uint64_t contentOffset = 0;
    uint64_t contentSize = 0;
};

// The box whose header starts at `bytes` (`available` of them readable) and that must fit
// in the `room` bytes left in its parent; offsets in `box` count from the box's start.
bool ReadBoxHeader(const uint8_t* bytes, uint64_t available, uint64_t room, Box* box) {
    if (available < 8 || room < 8) {
        return false;
    }
    uint64_t boxSize = BigEndian32(bytes);
    uint64_t header = 8;
    if (boxSize == 1) {
        if (available < 16) {
            return false;
        }
        boxSize = BigEndian64(bytes + 8);
        header = 16;
    } else if (boxSize == 0) {
        boxSize = room; // to the end
    }
    if (boxSize < header || boxSize > room) {
        return false;
    }
    box->type.assign(reinterpret_cast<const char*>(bytes + 4), 4);
    box->contentOffset = header;
    box->contentSize = boxSize - header;
    return true;
}

// The children of `parent` in `movie` that have type `type`.
std::vector<Box> ChildBoxes(const std::vector<uint8_t>& movie, const Box& parent,
                            const char* type) {
    std::vector<Box> children;
    const uint64_t end = parent.contentOffset + parent.contentSize;
    Box child;
    for (uint64_t offset = parent.contentOffset;
         offset < end &&
         ReadBoxHeader(movie.data() + offset, movie.size() - offset, end - offset, &child);
         offset = child.contentOffset + child.contentSize) {
        child.contentOffset += offset;
        if (child.type == type) {
            children.push_back(child);
        }
    }
    return children;
}

// A track's media box, when its handler is video.
bool IsVideoMedia(const std::vector<uint8_t>& movie, const Box& media) {
    for (const Box& handler : ChildBoxes(movie, media, "hdlr")) {
        // version and flags, pre-defined, then the handler type
        if (handler.contentSize >= 12 &&
            std::memcmp(movie.data() + handler.contentOffset + 8, "vide", 4) == 0) {
            return true;
        }
    }
    return false;
}

// The first sample entry of the first video track: moov/trak/mdia/minf/stbl/stsd.
std::string MovieVideoCodec(const std::vector<uint8_t>& movie) {
    const Box root{"moov", 0, movie.size()};
    for (const Box& track : ChildBoxes(movie, root, "trak")) {
        for (const Box& media : ChildBoxes(movie, track, "mdia")) {
            if (!IsVideoMedia(movie, media)) {
                continue;
            }
            for (const Box& info : ChildBoxes(movie, media, "minf")) {
                for (const Box& table : ChildBoxes(movie, info, "stbl")) {
                    for (const Box& entries : ChildBoxes(movie, table, "stsd")) {
                        // version and flags, the entry count, then the first entry's size
                        if (entries.contentSize >= 16) {
                            const uint8_t* entry = movie.data() + entries.contentOffset + 12;
                            return CodecNameOf(std::string(entry, entry + 4));
                        }
                    }
                }
            }
        }
    }
    return std::string();
}

// MP4: the top-level boxes, read one header at a time, up to the movie box.
ContainerVideo ReadMp4(CInputFile* file, uint64_t fileSize) {
    ContainerVideo video;
    Box box;
    for (uint64_t offset = 0;; offset = box.contentOffset + box.contentSize) {
        const std::vector<uint8_t> header = file->Read(offset, 16);
        if (offset >= fileSize ||
            !ReadBoxHeader(header.data(), header.size(), fileSize - offset, &box)) {
            return video;
        }
        box.contentOffset += offset;
        if (offset == 0) {
            if (box.type != "ftyp") {
                return video;
            }
            video.container = "MP4";
        }
        if (box.type == "moov" && box.contentSize <= kMaxMovieBoxBytes) {
            video.codec = MovieVideoCodec(
                file->Read(box.contentOffset, static_cast<size_t>(box.contentSize)));
            return video;
        }
    }
}

uint64_t FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return 0;
    }
    return static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

} // namespace

ContainerVideo ReadContainerVideo(const std::wstring& path) {
    CInputFile file(path);
    if (!file.IsOpen()) {
        return ContainerVideo();
    }
    const std::vector<uint8_t> head = file.Read(0, kMatroskaHeadBytes);
    const uint8_t matroskaMagic[] = {0x1A, 0x45, 0xDF, 0xA3};
    if (head.size() >= 4 && std::memcmp(head.data(), matroskaMagic, 4) == 0) {
        ContainerVideo video;
        // The document type sits in the short header that the magic opens.
        const std::vector<uint8_t> header(
            head.begin(), head.begin() + static_cast<ptrdiff_t>(std::min<size_t>(64, head.size())));
        video.container = HasText(header, "webm") ? "WebM" : "Matroska";
        video.codec = MatroskaVideoCodec(head);
        return video;
    }
    return ReadMp4(&file, FileSize(path));
}
