/*
 * Builds and runs the sound side of a DirectShow graph. FindStream picks an unconnected sound pin,
 * CreateFilters makes the probe, the tempo filter and the sink, and Connect chains them behind
 * that pin; the calls have to come in this order, with OpenWav after Connect. While the graph
 * plays, the probe's and the sink's callbacks feed the shared timeline, and output bytes also go
 * to the WAV file. FinishWav then uses the timeline to tell how many of those bytes count.
 */
#include "dynrate/AudioBranch.h"

#include <deque>

#include "baseclasses/MediaType.h"
#include "common/FilterName.h"
#include "dynrate/AudioProbe.h"
#include "dynrate/GraphPins.h"
#include "dynrate/MessageText.h"
#include "dynrate/OwnFilter.h"
#include "dynrate/TimelineSink.h"
#include "platform/AdoptReference.h"

using Microsoft::WRL::ComPtr;

namespace {

const wchar_t kProbeName[] = L"Audio probe";
const wchar_t kSinkName[] = L"Audio sink";
// A graph is finite, but a bad one could loop; no real one has this many filters.
constexpr size_t kMaxFilters = 64;

// Replaces whatever the error text held and hands `hr` back, so a caller can report and return in
// one statement.
HRESULT Fail(HRESULT hr, std::string* error, const std::string& what) {
    *error = what + " (" + ResultText(hr) + ")";
    return hr;
}

// Judges a pin by the first media type it lists; a pin that lists none counts as not sound.
bool OffersSound(IPin* pin) {
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(&types))) {
        return false;
    }
    AM_MEDIA_TYPE* type = nullptr;
    // Next reports an empty list with S_FALSE, which is a success code, so FAILED would not catch
    // it.
    if (types->Next(1, &type, nullptr) != S_OK) {
        return false;
    }
    const bool sound = type->majortype == MEDIATYPE_Audio;
    // The caller owns the enumerated type, so it is freed here, after its major type has been
    // read.
    DeleteMediaType(type);
    return sound;
}

// The filter downstream of a connected output pin.
ComPtr<IBaseFilter> PeerFilter(IPin* output) {
    ComPtr<IPin> peer;
    PIN_INFO info = {};
    // ConnectedTo fails on an unconnected pin, and the short circuit then keeps the null `peer`
    // from being used.
    if (FAILED(output->ConnectedTo(&peer)) || FAILED(peer->QueryPinInfo(&info))) {
        return nullptr;
    }
    // QueryPinInfo adds a reference to pFilter; the returned pointer has to take it over or the
    // filter would leak.
    return AdoptReference(info.pFilter);
}

} // namespace

// Walks the graph breadth first: a connected output queues the filter behind it, and the first
// unconnected output that offers sound ends the search. A filter reached by two paths is visited
// twice and counts twice towards the limit. When nothing is found, m_streamPin keeps its former
// value.
bool CAudioBranch::FindStream(IBaseFilter* source) {
    std::deque<ComPtr<IBaseFilter>> filters = {source};
    for (size_t visited = 0; !filters.empty() && visited < kMaxFilters; ++visited) {
        const ComPtr<IBaseFilter> filter = filters.front();
        filters.pop_front();
        ComPtr<IEnumPins> pins;
        if (FAILED(filter->EnumPins(&pins))) {
            continue;
        }
        ComPtr<IPin> pin;
        // The pin of the previous round is released before Next writes a new one into the same
        // pointer.
        while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
            PIN_DIRECTION direction;
            if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT) {
                continue;
            }
            ComPtr<IBaseFilter> next = PeerFilter(pin.Get());
            if (next) {
                filters.push_back(next);
            } else if (OffersSound(pin.Get())) {
                m_streamPin = pin;
                return true;
            }
        }
    }
    return false;
}

HRESULT CAudioBranch::CreateFilters(std::string* error) {
    HRESULT hr = m_module.Load(error);
    if (FAILED(hr)) {
        *error += ", or leave the sound out with --no-audio";
        return hr;
    }
    hr = m_module.CreateFilter(&m_tempoFilter, error);
    if (FAILED(hr)) {
        return hr;
    }
    hr = m_tempoFilter.As(&m_control);
    if (FAILED(hr)) {
        return Fail(hr, error, "the audio tempo filter has no IQMVDynRateCtrl");
    }
    hr = CreateOwnFilter(&m_probe, &m_probeFilter);
    if (FAILED(hr)) {
        return Fail(hr, error, "cannot create the audio probe");
    }
    hr = CreateOwnFilter(&m_sink, &m_sinkFilter);
    if (FAILED(hr)) {
        return Fail(hr, error, "cannot create the audio sink");
    }
    // The media type and both observers are set before Connect puts the filters into a graph, so
    // no sample can arrive unobserved.
    m_sink->SetMajorType(MEDIATYPE_Audio);
    // Both callbacks hold a bare `this`: the branch must stay at its address and outlive the
    // streaming.
    m_probe->SetObserver(
        [this](const SampleTimes& times, const BYTE*, long length) { OnInput(times, length); });
    m_sink->SetDataObserver([this](const SampleTimes& times, const BYTE* data, long length) {
        OnOutput(times, data, length);
    });
    return S_OK;
}

// m_connected turns true only after the last step, the reading of the format, has succeeded; a
// failure anywhere before takes out the filters already added.
HRESULT CAudioBranch::Connect(IGraphBuilder* graph, std::string* error) {
    const HRESULT hr = ConnectFilters(graph, error);
    if (FAILED(hr)) {
        Remove(graph);
        return hr;
    }
    m_connected = true;
    return S_OK;
}

// Adds all three filters first, because the graph connects only pins of filters it holds, then
// links them in stream order.
HRESULT CAudioBranch::ConnectFilters(IGraphBuilder* graph, std::string* error) {
    const struct {
        IBaseFilter* filter;
        const wchar_t* name;
    } filters[] = {{m_probeFilter.Get(), kProbeName},
                   {m_tempoFilter.Get(), kAudioTempoFilterWideName},
                   {m_sinkFilter.Get(), kSinkName}};
    for (const auto& entry : filters) {
        const HRESULT hr = graph->AddFilter(entry.filter, entry.name);
        if (FAILED(hr)) {
            return Fail(hr, error, "cannot add " + NarrowText(entry.name) + " to the graph");
        }
    }
    const ComPtr<IPin> probeInput = FirstPin(m_probeFilter.Get(), PINDIR_INPUT);
    // Connect may insert other filters, such as a decoder, between the stream and the probe. A
    // missing input pin is turned into an error code so that one check covers both cases.
    HRESULT hr = probeInput ? graph->Connect(m_streamPin.Get(), probeInput.Get()) : VFW_E_NOT_FOUND;
    if (FAILED(hr)) {
        return Fail(hr, error,
                    "its sound is in a format the audio tempo filter does not take, or has no "
                    "decoder (it takes PCM of 8 to 32 bits and 32-bit float, 1 to 8 channels)");
    }
    // The `::` picks the free function; the member of the same name would hide it.
    hr = ::ConnectFilters(graph, m_probeFilter.Get(), m_tempoFilter.Get());
    if (FAILED(hr)) {
        return Fail(hr, error, "cannot connect the audio probe to the audio tempo filter");
    }
    hr = ::ConnectFilters(graph, m_tempoFilter.Get(), m_sinkFilter.Get());
    if (FAILED(hr)) {
        return Fail(hr, error, "cannot connect the audio tempo filter to the audio sink");
    }
    CMediaType type;
    AudioFormat format;
    // The format is taken at the sink, behind the tempo filter, so it describes the sound that
    // comes out.
    const ComPtr<IPin> sinkInput = FirstPin(m_sinkFilter.Get(), PINDIR_INPUT);
    hr = sinkInput ? sinkInput->ConnectionMediaType(&type) : VFW_E_NOT_CONNECTED;
    if (SUCCEEDED(hr)) {
        hr = ReadAudioFormat(type, &format);
    }
    if (FAILED(hr)) {
        return Fail(hr, error, "cannot read the sound's format");
    }
    m_timeline.SetFormat(format);
    return S_OK;
}

// Also runs after a partial setup, hence the null check. Resetting m_control makes Control()
// return null once the sound is out of the graph.
void CAudioBranch::Remove(IGraphBuilder* graph) {
    for (IBaseFilter* filter : {m_probeFilter.Get(), m_tempoFilter.Get(), m_sinkFilter.Get()}) {
        if (filter != nullptr) {
            graph->RemoveFilter(filter);
        }
    }
    m_control.Reset();
}

HRESULT CAudioBranch::OpenWav(const std::wstring& path, std::string* error) {
    CMediaType type;
    const ComPtr<IPin> sinkInput = FirstPin(m_sinkFilter.Get(), PINDIR_INPUT);
    HRESULT hr = sinkInput ? sinkInput->ConnectionMediaType(&type) : VFW_E_NOT_CONNECTED;
    if (FAILED(hr)) {
        return Fail(hr, error, "the sound is not connected");
    }
    // Open returns only a bool and puts the reason into `error`, so the code returned is a plain
    // E_FAIL.
    return m_wav.Open(path, type.Format(), type.FormatLength(), error) ? S_OK : E_FAIL;
}

std::string CAudioBranch::Describe() const {
    PIN_INFO info = {};
    if (!m_streamPin || FAILED(m_streamPin->QueryPinInfo(&info))) {
        return std::string();
    }
    const ComPtr<IBaseFilter> owner = AdoptReference(info.pFilter);
    const ComPtr<IBaseFilter> next = PeerFilter(m_streamPin.Get());
    FILTER_INFO filterInfo = {};
    std::string chain;
    if (SUCCEEDED(owner->QueryFilterInfo(&filterInfo))) {
        // QueryFilterInfo adds a reference to the graph, which is given back at once because only
        // the name is needed.
        if (filterInfo.pGraph != nullptr) {
            filterInfo.pGraph->Release();
        }
        chain = NarrowText(filterInfo.achName) + " -> ";
    }
    return next ? chain + DescribeChain(next.Get()) : chain;
}

void CAudioBranch::EndAt(REFERENCE_TIME outputTime) {
    m_timeline.EndAt(outputTime);
    if (m_sink != nullptr) {
        m_sink->SetEndTime(outputTime);
    }
}

// OnOutput writes samples past the end too, so the bytes that count are summed here. With samples
// of 4000, 4000 and 2000 bytes and the end at the third one's start, 8000 are kept.
bool CAudioBranch::FinishWav(std::string* error) {
    uint64_t keptBytes = 0;
    m_timeline.Run(&keptBytes);
    return m_wav.Finish(keptBytes, error);
}

void CAudioBranch::OnInput(const SampleTimes& times, long length) {
    AudioInputEntry entry;
    entry.times = times;
    entry.bytes = length;
    m_timeline.AddInput(entry);
}

void CAudioBranch::OnOutput(const SampleTimes& times, const BYTE* data, long length) {
    m_timeline.AddOutput(times, length);
    // An empty sample is still recorded in the timeline but adds nothing to the file, which
    // matches how Run counts bytes.
    if (length > 0) {
        m_wav.Write(data, static_cast<size_t>(length));
    }
}
