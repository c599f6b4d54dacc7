// The built module loaded as a client loads it: after each group of calls a client makes on
// its objects, and once the client has released everything it got, the module holds no
// object and may be unloaded.
#include <windows.h>
#include <dshow.h>
#include <ocidl.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include <new>
#include <string>

#include "common/FilterName.h"
#include "common/Guids.h"
#include "common/SettingsKey.h"
#include "module/PageSite.h"
#include "platform/AdoptReference.h"
#include "platform/Bstr.h"
#include "platform/ResultMacros.h"
#include "support/ModuleFiles.h"
#include "support/TestFiles.h"
#include "support/TestGraph.h"
#include "support/TestMedia.h"
#include "support/TestSink.h"

EXTERN_C const CLSID CLSID_NullRenderer;

using Microsoft::WRL::ComPtr;

namespace {

// A bound for the platform's own waits, not a measure of speed.
constexpr DWORD kPlatformWaitMs = 20000;

using LongProperty = HRESULT (STDMETHODCALLTYPE IQMMCommon::*)(LONG, LONG*);

// The common interface's pin-indexed properties that answer a number.
const LongProperty kLongProperties[] = {
    &IQMMCommon::get_InputPinStreamType,
    &IQMMCommon::get_OutputPinStreamType,
    &IQMMCommon::get_InWidth,
    &IQMMCommon::get_InHeight,
    &IQMMCommon::get_OutWidth,
    &IQMMCommon::get_OutHeight,
    &IQMMCommon::get_InBits,
    &IQMMCommon::get_OutBits,
    &IQMMCommon::get_InChannels,
    &IQMMCommon::get_OutChannels,
    &IQMMCommon::get_InBitsPerSample,
    &IQMMCommon::get_OutBitsPerSample,
    &IQMMCommon::get_InSamplesPerSec,
    &IQMMCommon::get_OutSamplesPerSec,
    &IQMMCommon::get_InputAspectRatioX,
    &IQMMCommon::get_InputAspectRatioY,
};

// A file below the temporary folder, deleted when the test is done with it.
class TempFile {
public:
    explicit TempFile(const wchar_t* leafName) {
        wchar_t folder[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, folder);
        m_path = std::wstring(folder) + leafName;
    }
    ~TempFile() { DeleteFileW(m_path.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
};

// The filter between the platform's file source (with the splitter the graph adds) and its
// Null Renderer, playing a test clip.
class ClipGraph {
public:
    explicit ClipGraph(IBaseFilter* filter) : m_graph(CreateFilterGraph()) {
        m_connected = m_graph && SUCCEEDED(Connect(filter));
    }
    ClipGraph(const ClipGraph&) = delete;
    ClipGraph& operator=(const ClipGraph&) = delete;

    bool Ok() const { return m_connected; }
    IGraphBuilder* Graph() const { return m_graph.Get(); }

private:
    HRESULT Connect(IBaseFilter* filter) {
        ComPtr<IBaseFilter> source;
        RETURN_IF_FAILED(
            m_graph->AddSourceFilter(TestMediaPath(L"yuy2.avi").c_str(), L"Source", &source));
        RETURN_IF_FAILED(m_graph->AddFilter(filter, L"Rate control"));
        ComPtr<IBaseFilter> renderer;
        RETURN_IF_FAILED(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_PPV_ARGS(&renderer)));
        RETURN_IF_FAILED(m_graph->AddFilter(renderer.Get(), L"Renderer"));
        const ComPtr<IPin> sourceOut = FirstPin(source.Get(), PINDIR_OUTPUT);
        const ComPtr<IPin> rateIn = FirstPin(filter, PINDIR_INPUT);
        const ComPtr<IPin> rateOut = FirstPin(filter, PINDIR_OUTPUT);
        const ComPtr<IPin> rendererIn = FirstPin(renderer.Get(), PINDIR_INPUT);
        if (!sourceOut || !rateIn || !rateOut || !rendererIn) {
            return VFW_E_NOT_FOUND;
        }
        RETURN_IF_FAILED(m_graph->Connect(sourceOut.Get(), rateIn.Get()));
        return m_graph->ConnectDirect(rateOut.Get(), rendererIn.Get(), nullptr);
    }

    ComPtr<IGraphBuilder> m_graph;
    bool m_connected = false;
};

// Reads every property of the common interface; what each answers is another test's concern.
void ReadEveryCommonProperty(IBaseFilter* filter) {
    ComPtr<IQMMCommon> common;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_PPV_ARGS(&common)));
    CBstr text;
    LONG number = 0;
    VARIANT_BOOL flag = VARIANT_FALSE;
    common->get_FilterName(text.Receive());
    common->get_FilterState(&number);
    common->get_InputPinsCount(&number);
    common->get_OutputPinsCount(&number);
    common->get_InputPinName(0, text.Receive());
    common->get_OutputPinName(0, text.Receive());
    common->get_IsQORLInputPinConnected(0, &flag);
    common->get_IsQORLOutputPinConnected(0, &flag);
    common->get_InputPinStreamSubType(0, text.Receive());
    for (const LongProperty property : kLongProperties) {
        (common.Get()->*property)(0, &number);
    }
}

void PinNamesBeforeThePinsExist(const LoadedModule& /*module*/, IBaseFilter* filter) {
    ComPtr<IQMMCommon> common;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_PPV_ARGS(&common)));
    CBstr name;
    common->get_InputPinName(0, name.Receive());
    common->get_OutputPinName(0, name.Receive());
}

void PinNamesOfEnumeratedPins(const LoadedModule& /*module*/, IBaseFilter* filter) {
    ASSERT_TRUE(FirstPin(filter, PINDIR_INPUT));
    ComPtr<IQMMCommon> common;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_PPV_ARGS(&common)));
    CBstr name;
    EXPECT_EQ(S_OK, common->get_InputPinName(0, name.Receive()));
    EXPECT_EQ(S_OK, common->get_OutputPinName(0, name.Receive()));
}

void CommonPropertiesOutsideAGraph(const LoadedModule& /*module*/, IBaseFilter* filter) {
    ASSERT_TRUE(FirstPin(filter, PINDIR_OUTPUT));
    ReadEveryCommonProperty(filter);
}

void CommonPropertiesInAConnectedGraph(const LoadedModule& /*module*/, IBaseFilter* filter) {
    const ClipGraph graph(filter);
    ASSERT_TRUE(graph.Ok());
    ReadEveryCommonProperty(filter);
}

// A member a script reads, with the pin index it passes or none.
struct ScriptRead {
    const wchar_t* member;
    bool takesPinIndex;
};

const ScriptRead kScriptReads[] = {
    {L"Rate", false},        {L"Enable", false},       {L"FilterName", false},
    {L"InputPinName", true}, {L"OutputPinName", true},
};

// A script's calls: names looked up and read through the main interface's dispatch,
// members of the common interface included.
void LateBoundCalls(const LoadedModule& /*module*/, IBaseFilter* filter) {
    ASSERT_TRUE(FirstPin(filter, PINDIR_INPUT));
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_PPV_ARGS(&dispatch)));
    for (const ScriptRead& read : kScriptReads) {
        SCOPED_TRACE(testing::Message() << read.member);
        LPOLESTR name = const_cast<LPOLESTR>(read.member);
        DISPID id = DISPID_UNKNOWN;
        ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
        VARIANT pinIndex;
        VariantInit(&pinIndex);
        V_VT(&pinIndex) = VT_I4;
        V_I4(&pinIndex) = 0;
        DISPPARAMS params = {&pinIndex, nullptr, read.takesPinIndex ? 1u : 0u, 0};
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(S_OK, dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                         &params, &result, nullptr, nullptr));
        VariantClear(&result);
    }
    ComPtr<ITypeInfo> typeInfo;
    EXPECT_EQ(S_OK, dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, &typeInfo));
}

// Activates `page` for the filter in a window of its own, applies and takes it down, as a
// property frame does.
void CyclePage(IPropertyPage* page, IBaseFilter* filter) {
    const ComPtr<IPropertyPageSite> site = AdoptReference(new (std::nothrow) CPageSite());
    ASSERT_TRUE(site);
    ASSERT_EQ(S_OK, page->SetPageSite(site.Get()));
    PROPPAGEINFO info = {};
    if (SUCCEEDED(page->GetPageInfo(&info))) {
        CoTaskMemFree(info.pszTitle);
        CoTaskMemFree(info.pszDocString);
        CoTaskMemFree(info.pszHelpFile);
    }
    IUnknown* object = filter;
    ASSERT_EQ(S_OK, page->SetObjects(1, &object));
    const HWND frame = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 480, 360,
                                       nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, frame);
    const RECT area = {0, 0, 400, 300};
    EXPECT_EQ(S_OK, page->Activate(frame, &area, FALSE));
    page->Show(SW_SHOWNORMAL);
    page->IsPageDirty();
    page->Apply();
    EXPECT_EQ(S_OK, page->Deactivate());
    DestroyWindow(frame);
    EXPECT_EQ(S_OK, page->SetObjects(0, nullptr));
    EXPECT_EQ(S_OK, page->SetPageSite(nullptr));
}

// The page of `clsid` made through the module's class object, cycled for `filter`.
void CycleModulePage(const LoadedModule& module, REFCLSID clsid, IBaseFilter* filter) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, module.GetClassObject(clsid, IID_PPV_ARGS(&factory)));
    ComPtr<IPropertyPage> page;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_PPV_ARGS(&page)));
    factory.Reset();
    CyclePage(page.Get(), filter);
}

// Every page the filter names, for the filter in a graph.
void PropertyPages(const LoadedModule& module, IBaseFilter* filter) {
    const ClipGraph graph(filter);
    ASSERT_TRUE(graph.Ok());
    ComPtr<ISpecifyPropertyPages> specify;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_PPV_ARGS(&specify)));
    CAUUID pages = {};
    ASSERT_EQ(S_OK, specify->GetPages(&pages));
    for (ULONG i = 0; i < pages.cElems; ++i) {
        SCOPED_TRACE(testing::Message() << "page " << i);
        CycleModulePage(module, pages.pElems[i], filter);
    }
    EXPECT_EQ(2u, pages.cElems);
    CoTaskMemFree(pages.pElems);
}

// The About page shown for another maker's filter, whose name only the graph knows, in the
// graph that holds this module's filter too.
void AboutPageOfAnotherFilterInTheGraph(const LoadedModule& module, IBaseFilter* filter) {
    const ComPtr<IGraphBuilder> graph = CreateFilterGraph();
    ASSERT_TRUE(graph);
    const ComPtr<IBaseFilter> other = new CTestSink();
    ASSERT_EQ(S_OK, graph->AddFilter(filter, L"Rate control"));
    ASSERT_EQ(S_OK, graph->AddFilter(other.Get(), L"Other maker's filter"));
    CycleModulePage(module, CLSID_DynRateAboutPage, other.Get());
}

void SettingsTransfers(const LoadedModule& /*module*/, IBaseFilter* filter) {
    ComPtr<IQMMCommon> common;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_PPV_ARGS(&common)));
    const TempFile xml(L"qmvlifetime.xml");
    EXPECT_EQ(S_OK, common->ExportSettings(CBstr(xml.Path()).Get()));
    EXPECT_EQ(S_OK, common->ImportSettings(CBstr(xml.Path()).Get()));
    const TempFile ini(L"qmvlifetime.ini");
    ASSERT_TRUE(WriteFileBytes(ini.Path(),
                               std::string("[") + kFilterName + "]\r\nEnable=-1\r\nRate=1\r\n"));
    EXPECT_EQ(S_OK, common->ImportSettings(CBstr(ini.Path()).Get()));
    const TempFile missing(L"qmvlifetime-missing.ini");
    EXPECT_NE(S_OK, common->ImportSettings(CBstr(missing.Path()).Get()));

    LONG size = 0;
    ASSERT_EQ(S_OK, common->WriteToMemory(nullptr, &size));
    std::string memory(static_cast<size_t>(size), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(&memory[0]);
    EXPECT_EQ(S_OK, common->WriteToMemory(bytes, &size));
    EXPECT_EQ(S_OK, common->LoadFromMemory(bytes));

    EXPECT_EQ(S_OK, common->CommitSettings());
    EXPECT_EQ(S_OK, common->LoadSettings());
    RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKeyPath);

    ComPtr<IPersistStream> persist;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_PPV_ARGS(&persist)));
    ComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    EXPECT_EQ(S_OK, persist->Save(stream.Get(), TRUE));
    const LARGE_INTEGER start = {};
    ASSERT_EQ(S_OK, stream->Seek(start, STREAM_SEEK_SET, nullptr));
    EXPECT_EQ(S_OK, persist->Load(stream.Get()));
}

// The seeking objects of the output pin, asked and used as the graph manager does.
void SeekingObjects(const LoadedModule& /*module*/, IBaseFilter* filter) {
    const ClipGraph graph(filter);
    ASSERT_TRUE(graph.Ok());
    const ComPtr<IPin> output = FirstPin(filter, PINDIR_OUTPUT);
    ASSERT_TRUE(output);
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(S_OK, output->QueryInterface(IID_PPV_ARGS(&seeking)));
    LONGLONG duration = 0;
    LONGLONG current = 0;
    LONGLONG stop = 0;
    DWORD capabilities = 0;
    GUID format = GUID_NULL;
    EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    seeking->GetCapabilities(&capabilities);
    seeking->GetTimeFormat(&format);
    seeking->GetPositions(&current, &stop);
    current = duration / 2;
    seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr,
                          AM_SEEKING_NoPositioning);

    ComPtr<IMediaPosition> position;
    ASSERT_EQ(S_OK, output->QueryInterface(IID_IMediaPosition, &position));
    REFTIME seconds = 0;
    position->get_Duration(&seconds);
    position->put_CurrentPosition(0);
    position->get_StopTime(&seconds);
    ComPtr<ITypeInfo> typeInfo;
    position->GetTypeInfo(0, LOCALE_USER_DEFAULT, &typeInfo);
    ComPtr<IMediaSeeking> again;
    EXPECT_EQ(S_OK, position.As(&again));
}

// A client's whole run: the graph plays the clip to its end and stops.
void GraphRun(const LoadedModule& /*module*/, IBaseFilter* filter) {
    const ClipGraph graph(filter);
    ASSERT_TRUE(graph.Ok());
    ASSERT_EQ(S_OK, RunWithoutClock(graph.Graph()));
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    ASSERT_EQ(S_OK, graph.Graph()->QueryInterface(IID_PPV_ARGS(&control)));
    ASSERT_EQ(S_OK, graph.Graph()->QueryInterface(IID_IMediaEvent, &events));
    ASSERT_HRESULT_SUCCEEDED(control->Run());
    LONG code = 0;
    EXPECT_EQ(S_OK, events->WaitForCompletion(kPlatformWaitMs, &code));
    EXPECT_EQ(EC_COMPLETE, code);
    EXPECT_EQ(S_OK, control->Stop());
}

struct CallGroup {
    const char* name;
    void (*calls)(const LoadedModule& module, IBaseFilter* filter);
};

const CallGroup kCallGroups[] = {
    {"pin names before the pins exist", PinNamesBeforeThePinsExist},
    {"pin names of enumerated pins", PinNamesOfEnumeratedPins},
    {"every common property outside a graph", CommonPropertiesOutsideAGraph},
    {"every common property in a connected graph", CommonPropertiesInAConnectedGraph},
    {"late-bound calls", LateBoundCalls},
    {"property pages", PropertyPages},
    {"About page of another filter in the graph", AboutPageOfAnotherFilterInTheGraph},
    {"settings transfers", SettingsTransfers},
    {"seeking objects", SeekingObjects},
    {"graph run", GraphRun},
};

TEST(ModuleObjectLifetime, NoObjectOutlivesTheClientsReferences) {
    for (const CallGroup& group : kCallGroups) {
        SCOPED_TRACE(group.name);
        // Loaded afresh for each group, so the count starts from nothing.
        const LoadedModule module(BuiltModulePath());
        ASSERT_TRUE(module.Ok());
        ASSERT_EQ(S_OK, module.CanUnloadNow());
        {
            ComPtr<IClassFactory> factory;
            ASSERT_EQ(S_OK, module.GetClassObject(CLSID_QMVDynRateCtrl, IID_PPV_ARGS(&factory)));
            ComPtr<IBaseFilter> filter;
            ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_PPV_ARGS(&filter)));
            factory.Reset();
            group.calls(module, filter.Get());
        }
        EXPECT_EQ(S_OK, module.CanUnloadNow());
    }
}

} // namespace
