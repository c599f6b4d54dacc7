#include "dynrate/StreamDiagnosis.h"

#include <wrl/client.h>

#include <cctype>

#include "dynrate/ContainerVideo.h"
#include "dynrate/GraphPins.h"
#include "dynrate/MessageText.h"

using Microsoft::WRL::ComPtr;

namespace {

// A media type from an enumerator, freed with the scope.
struct CEnumeratedType {
    AM_MEDIA_TYPE* type = nullptr;
    ~CEnumeratedType() {
        // The enumerator hands the structure over to its caller. The format block and the pUnk
        // reference are reached through it, so they go before the structure itself.
        if (type != nullptr) {
            CoTaskMemFree(type->pbFormat);
            if (type->pUnk != nullptr) {
                type->pUnk->Release();
            }
            CoTaskMemFree(type);
        }
    }
};

// The first major and subtype the pin offers.
bool FirstOfferedType(IPin* pin, GUID* major, GUID* subtype) {
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(&types))) {
        return false;
    }
    CEnumeratedType offered;
    // S_FALSE is a success code that means no type was delivered, so only S_OK guarantees that
    // offered.type can be read below.
    if (types->Next(1, &offered.type, nullptr) != S_OK) {
        return false;
    }
    *major = offered.type->majortype;
    *subtype = offered.type->subtype;
    return true;
}

// A FourCC subtype by its four letters, any other by its GUID.
std::string FormatName(const GUID& subtype) {
    std::string fourCC;
    // The first letter sits in the low byte of Data1, so 0x34363248 reads as "H264". One
    // unprintable byte drops the letters collected so far and selects the GUID form.
    for (int shift = 0; shift < 32; shift += 8) {
        const char letter = static_cast<char>((subtype.Data1 >> shift) & 0xFF);
        if (!std::isprint(static_cast<unsigned char>(letter))) {
            fourCC.clear();
            break;
        }
        fourCC += letter;
    }
    if (!fourCC.empty()) {
        return fourCC;
    }
    // A GUID in braces takes 38 characters and a terminator, so 40 is enough.
    wchar_t text[40] = {};
    StringFromGUID2(subtype, text, 40);
    return NarrowText(text);
}

// The format of the first video output the splitter offers; false when it offers none.
bool OfferedVideo(IBaseFilter* splitter, std::string* format) {
    ComPtr<IEnumPins> pins;
    if (FAILED(splitter->EnumPins(&pins))) {
        return false;
    }
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        GUID major;
        GUID subtype;
        // The order matters: major is uninitialised until FirstOfferedType succeeds. Only the
        // first type of each output pin is looked at.
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
            FirstOfferedType(pin.Get(), &major, &subtype) && major == MEDIATYPE_Video) {
            *format = FormatName(subtype);
            return true;
        }
    }
    return false;
}

// Adds the splitter and connects the source to it; false, with the graph as before, when
// it does not take the source.
bool TryConnectSplitter(IGraphBuilder* graph, IPin* sourceOut, IBaseFilter* splitter) {
    // ConnectDirect works only between filters of the same graph, so the splitter has to be added
    // before its pin can be tried.
    if (FAILED(graph->AddFilter(splitter, L"Splitter under test"))) {
        return false;
    }
    const ComPtr<IPin> input = FirstPin(splitter, PINDIR_INPUT);
    if (input && SUCCEEDED(graph->ConnectDirect(sourceOut, input.Get(), nullptr))) {
        return true;
    }
    graph->RemoveFilter(splitter);
    return false;
}

// What the first splitter that takes the source offers; false when none takes it.
bool DiagnoseWithSplitter(IGraphBuilder* graph, IBaseFilter* source, StreamDiagnosis* diagnosis) {
    const ComPtr<IPin> sourceOut = FirstPin(source, PINDIR_OUTPUT);
    GUID major;
    GUID subtype;
    ComPtr<IFilterMapper2> mapper;
    if (!sourceOut || !FirstOfferedType(sourceOut.Get(), &major, &subtype) ||
        FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&mapper)))) {
        return false;
    }
    const GUID inputTypes[] = {major, subtype};
    ComPtr<IEnumMoniker> candidates;
    if (mapper->EnumMatchingFilters(&candidates, 0, TRUE, MERIT_DO_NOT_USE + 1, TRUE, 1, inputTypes,
                                    nullptr, nullptr, FALSE, TRUE, 0, nullptr, nullptr,
                                    nullptr) != S_OK) {
        return false;
    }
    ComPtr<IMoniker> moniker;
    while (candidates->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        ComPtr<IBaseFilter> splitter;
        if (FAILED(moniker->BindToObject(nullptr, nullptr, IID_PPV_ARGS(&splitter))) ||
            !TryConnectSplitter(graph, sourceOut.Get(), splitter.Get())) {
            continue;
        }
        diagnosis->problem = OfferedVideo(splitter.Get(), &diagnosis->videoFormat)
                                 ? StreamProblem::NoDecoder
                                 : StreamProblem::NoVideoStream;
        graph->RemoveFilter(splitter.Get());
        return true;
    }
    return false;
}

// When no splitter takes the file: a container that declares video needs a decoder that the
// platform lacks (its splitter gives up on a file with a stream it cannot decode).
StreamDiagnosis DiagnoseFromContainer(const std::wstring& path) {
    StreamDiagnosis diagnosis;
    const ContainerVideo video = ReadContainerVideo(path);
    if (!video.codec.empty()) {
        diagnosis.problem = StreamProblem::NoDecoder;
        diagnosis.videoFormat = video.codec;
        diagnosis.container = video.container;
    }
    return diagnosis;
}

} // namespace

StreamDiagnosis DiagnoseVideoStream(IGraphBuilder* graph, IBaseFilter* source,
                                    const std::wstring& path) {
    StreamDiagnosis diagnosis;
    if (DiagnoseWithSplitter(graph, source, &diagnosis)) {
        return diagnosis;
    }
    return DiagnoseFromContainer(path);
}
