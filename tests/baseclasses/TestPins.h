/*
 * Gives tests two fake pins for checking an object that forwards seeking calls from the pin it was
 * given to that pin's upstream peer. The test links the two with ConnectTo; code that then asks
 * the first pin for ConnectedTo gets the peer with a reference added, and queries it for a seeking
 * interface. Each forwarded seeking call is noted by name in one list, its arguments are kept in
 * public fields, and known constants come back through the output pointers. Both pins count
 * references in StubPin's single counter, which starts at zero, so a test can expect zero once
 * everything taken has been released.
 */
#pragma once
// Stand-ins for another filter's pins: the pin a pass-through is given and the upstream peer
// it forwards to. They live on the test's stack; their counts show leaked references.
#include <windows.h>
#include <strmif.h>
#include <control.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <string>
#include <vector>

// IPin whose operations all answer E_NOTIMPL, except ConnectedTo.
class StubPin : public IPin {
public:
    virtual ~StubPin() = default;

    // The pin that ConnectedTo answers; none means not connected.
    void ConnectTo(IPin* peer) { m_peer = peer; }
    // AddRef calls minus Release calls so far: above zero is a reference still held, below zero is
    // one Release too many.
    LONG References() const { return m_refs; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        // IUnknown is answered with the IPin base here, also for the derived peer, which has three
        // IUnknown bases. COM identity needs the same pointer for each IUnknown query, so this
        // choice must stay in one place.
        if (riid == IID_IUnknown || riid == IID_IPin) {
            *ppv = static_cast<IPin*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_refs); }
    // Never deletes, even at zero, because the object belongs to the test and not to its
    // references.
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_refs); }

    STDMETHODIMP ConnectedTo(IPin** pin) override {
        *pin = m_peer;
        // The output is already null at this point, so a caller that looks at the pointer after
        // the failure finds no stale value.
        if (m_peer == nullptr) {
            return VFW_E_NOT_CONNECTED;
        }
        // The reference is taken on the peer and not on this pin, so a caller that forgets to
        // release it shows up in the peer's References().
        m_peer->AddRef();
        return S_OK;
    }

    STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP Disconnect() override { return E_NOTIMPL; }
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryDirection(PIN_DIRECTION*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override { return E_NOTIMPL; }
    STDMETHODIMP BeginFlush() override { return E_NOTIMPL; }
    STDMETHODIMP EndFlush() override { return E_NOTIMPL; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return E_NOTIMPL; }

private:
    // Not owned: ConnectTo adds no reference, which keeps the peer's count free of this link. The
    // peer must therefore stay alive for as long as ConnectedTo can be called.
    IPin* m_peer = nullptr;
    LONG m_refs = 0;
};

// Values the peer answers, one distinct value per operation so a call forwarded to the wrong
// operation shows.
struct PeerAnswers {
    // Differs from the checked value below, so mixing up GetCapabilities and CheckCapabilities
    // gives a wrong number.
    static constexpr DWORD kCapabilities = 0x5A;
    static constexpr DWORD kCheckedCapabilities = 0x0F;
    static constexpr LONGLONG kDuration = 1111;
    static constexpr LONGLONG kStop = 2222;
    static constexpr LONGLONG kCurrent = 3333;
    static constexpr LONGLONG kConverted = 4444;
    static constexpr LONGLONG kEarliest = 5555;
    static constexpr LONGLONG kLatest = 6666;
    static constexpr LONGLONG kPreroll = 7777;
    static constexpr double kRate = 1.75;
    static constexpr REFTIME kDurationSeconds = 12.5;
    static constexpr REFTIME kCurrentSeconds = 2.25;
    static constexpr REFTIME kStopSeconds = 9.75;
    static constexpr REFTIME kPrerollSeconds = 0.5;
    static constexpr LONG kCanSeekForward = -1; // OATRUE
    static constexpr LONG kCanSeekBackward = 0; // OAFALSE
};

// The upstream peer: answers IMediaSeeking and IMediaPosition, records each call by name and
// its arguments, and answers `result` from every operation.
class SeekingPeerPin : public StubPin, public IMediaSeeking, public IMediaPosition {
public:
    // Set it to a failure code to see whether the caller passes errors on. The operations still
    // record the call and fill their outputs then.
    HRESULT result = S_OK;
    // Grows with each seeking or position call and is not cleared here, so it shows order and
    // repeats as well as names.
    std::vector<std::string> calls;
    // Arguments of the last call that carried them.
    GUID format = GUID_NULL;
    GUID targetFormat = GUID_NULL;
    GUID sourceFormat = GUID_NULL;
    // Tells a null format pointer from a pointer to GUID_NULL, since targetFormat and sourceFormat
    // hold GUID_NULL in both cases.
    bool targetFormatNull = false;
    bool sourceFormatNull = false;
    LONGLONG source = 0;
    LONGLONG current = 0;
    LONGLONG stop = 0;
    DWORD currentFlags = 0;
    DWORD stopFlags = 0;
    double rate = 0;
    REFTIME time = 0;

    // Each cast selects a different base subobject with its own vtable, so the pointers differ.
    // Handing out `this` without the cast would make the caller use the wrong table.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IMediaSeeking) {
            *ppv = static_cast<IMediaSeeking*>(this);
        } else if (riid == IID_IMediaPosition) {
            *ppv = static_cast<IMediaPosition*>(this);
        } else {
            return StubPin::QueryInterface(riid, ppv);
        }
        AddRef();
        return S_OK;
    }
    // The seeking and position interfaces bring their own IUnknown methods, which StubPin's
    // versions do not override. These two forwards implement them and lead all three bases to the
    // one counter.
    STDMETHODIMP_(ULONG) AddRef() override { return StubPin::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return StubPin::Release(); }

    // IMediaSeeking
    STDMETHODIMP GetCapabilities(DWORD* caps) override {
        return Answer("GetCapabilities", caps, PeerAnswers::kCapabilities);
    }
    STDMETHODIMP CheckCapabilities(DWORD* caps) override {
        // The mask passed in is overwritten without being read, so the answer is 0x0F whatever the
        // caller asks about.
        return Answer("CheckCapabilities", caps, PeerAnswers::kCheckedCapabilities);
    }
    STDMETHODIMP IsFormatSupported(const GUID* f) override {
        return TakeFormat("IsFormatSupported", f);
    }
    STDMETHODIMP QueryPreferredFormat(GUID* f) override {
        return Answer("QueryPreferredFormat", f, TIME_FORMAT_MEDIA_TIME);
    }
    STDMETHODIMP GetTimeFormat(GUID* f) override {
        // Another format than QueryPreferredFormat answers, so the two getters cannot be swapped
        // unnoticed.
        return Answer("GetTimeFormat", f, TIME_FORMAT_FRAME);
    }
    STDMETHODIMP IsUsingTimeFormat(const GUID* f) override {
        return TakeFormat("IsUsingTimeFormat", f);
    }
    STDMETHODIMP SetTimeFormat(const GUID* f) override { return TakeFormat("SetTimeFormat", f); }
    STDMETHODIMP GetDuration(LONGLONG* d) override {
        return Answer("GetDuration", d, PeerAnswers::kDuration);
    }
    STDMETHODIMP GetStopPosition(LONGLONG* s) override {
        return Answer("GetStopPosition", s, PeerAnswers::kStop);
    }
    STDMETHODIMP GetCurrentPosition(LONGLONG* c) override {
        return Answer("GetCurrentPosition", c, PeerAnswers::kCurrent);
    }
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* tf, LONGLONG src,
                                   const GUID* sf) override {
        targetFormatNull = tf == nullptr;
        sourceFormatNull = sf == nullptr;
        targetFormat = tf ? *tf : GUID_NULL;
        sourceFormat = sf ? *sf : GUID_NULL;
        source = src;
        return Answer("ConvertTimeFormat", target, PeerAnswers::kConverted);
    }
    STDMETHODIMP SetPositions(LONGLONG* c, DWORD cf, LONGLONG* s, DWORD sf) override {
        calls.push_back("SetPositions");
        // A null position is recorded as -1, which tells it from the initial 0 of a call that
        // never came. The caller's positions are only read, not written back.
        current = c ? *c : -1;
        stop = s ? *s : -1;
        currentFlags = cf;
        stopFlags = sf;
        return result;
    }
    STDMETHODIMP GetPositions(LONGLONG* c, LONGLONG* s) override {
        calls.push_back("GetPositions");
        // Either pointer may be null here and is then skipped, whereas Answer returns E_POINTER
        // for a null output.
        if (c) {
            *c = PeerAnswers::kCurrent;
        }
        if (s) {
            *s = PeerAnswers::kStop;
        }
        return result;
    }
    // Both pointers are written unchecked, so the caller has to supply both.
    STDMETHODIMP GetAvailable(LONGLONG* e, LONGLONG* l) override {
        calls.push_back("GetAvailable");
        *e = PeerAnswers::kEarliest;
        *l = PeerAnswers::kLatest;
        return result;
    }
    STDMETHODIMP SetRate(double r) override { return TakeRate("SetRate", r); }
    STDMETHODIMP GetRate(double* r) override { return Answer("GetRate", r, PeerAnswers::kRate); }
    STDMETHODIMP GetPreroll(LONGLONG* p) override {
        return Answer("GetPreroll", p, PeerAnswers::kPreroll);
    }

    // IDispatch: never called, the pass-through's own IDispatch is the one under test.
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        return E_NOTIMPL;
    }

    // IMediaPosition
    STDMETHODIMP get_Duration(REFTIME* t) override {
        return Answer("get_Duration", t, PeerAnswers::kDurationSeconds);
    }
    STDMETHODIMP put_CurrentPosition(REFTIME t) override {
        return TakeTime("put_CurrentPosition", t);
    }
    STDMETHODIMP get_CurrentPosition(REFTIME* t) override {
        return Answer("get_CurrentPosition", t, PeerAnswers::kCurrentSeconds);
    }
    STDMETHODIMP get_StopTime(REFTIME* t) override {
        return Answer("get_StopTime", t, PeerAnswers::kStopSeconds);
    }
    STDMETHODIMP put_StopTime(REFTIME t) override { return TakeTime("put_StopTime", t); }
    STDMETHODIMP get_PrerollTime(REFTIME* t) override {
        return Answer("get_PrerollTime", t, PeerAnswers::kPrerollSeconds);
    }
    STDMETHODIMP put_PrerollTime(REFTIME t) override { return TakeTime("put_PrerollTime", t); }
    STDMETHODIMP put_Rate(double r) override { return TakeRate("put_Rate", r); }
    // Answers the same 1.75 as GetRate; only the name in `calls` tells which interface was used.
    STDMETHODIMP get_Rate(double* r) override { return Answer("get_Rate", r, PeerAnswers::kRate); }
    STDMETHODIMP CanSeekForward(LONG* b) override {
        return Answer("CanSeekForward", b, PeerAnswers::kCanSeekForward);
    }
    STDMETHODIMP CanSeekBackward(LONG* b) override {
        return Answer("CanSeekBackward", b, PeerAnswers::kCanSeekBackward);
    }

private:
    // Records the name first, so a call with a null output is still seen, but that call returns
    // E_POINTER instead of `result`. Otherwise the value is written even when `result` is a
    // failure: with E_FAIL set, GetDuration stores 1111 and returns E_FAIL. T is deduced from both
    // arguments, so a constant needs exactly the type its output pointer points to.
    template <typename T> HRESULT Answer(const char* name, T* out, T value) {
        calls.push_back(name);
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = value;
        return result;
    }
    // A null pointer is stored as GUID_NULL and looks the same as a pointer to GUID_NULL.
    HRESULT TakeFormat(const char* name, const GUID* f) {
        calls.push_back(name);
        format = f ? *f : GUID_NULL;
        return result;
    }
    HRESULT TakeRate(const char* name, double r) {
        calls.push_back(name);
        rate = r;
        return result;
    }
    // The three put_ operations for times share this one field, so a test has to read `time`
    // together with the last name in `calls`.
    HRESULT TakeTime(const char* name, REFTIME t) {
        calls.push_back(name);
        time = t;
        return result;
    }
};
