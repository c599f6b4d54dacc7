// The type library as the module carries it: library attributes, its five type
// descriptions, and every member of the two automation interfaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModuleTypeLibrary.h"
#include "common/Guids.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr USHORT kIn = PARAMFLAG_FIN;
constexpr USHORT kInOut = PARAMFLAG_FIN | PARAMFLAG_FOUT;
// A result parameter carries both flags. ExpectMembers compares with this exact combination to
// recognise one.
constexpr USHORT kRetval = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
// The three operations of IUnknown and the four of IDispatch come first in every vtable.
constexpr int kDispatchSlots = 7;

// One expected parameter. The type is spelled the way TypeText writes it, so "long*" stands for a
// VT_PTR to VT_I4.
struct Param {
    const wchar_t* name; // null for an unnamed parameter
    const wchar_t* type;
    USHORT flags;
};

// One expected function of a type description. A property's getter and putter are two rows with
// the same id and different kinds. Parameters are listed as in the vtable view; ExpectMembers
// derives the dispatch view from them.
struct Member {
    MEMBERID id;
    INVOKEKIND kind;
    const wchar_t* name;
    std::vector<Param> params;
    const wchar_t* help;
};

// Row order is vtable order: row i must sit in slot 7 + i, so the putter of Rate, row 3, is
// expected in slot 10. Moving a row changes the slot that is checked.
const std::vector<Member> kRateControlMembers = {
    {1, INVOKE_PROPERTYGET, L"Enable", {{L"pVal", L"VARIANT_BOOL*", kRetval}}, L"property Enable"},
    {1, INVOKE_PROPERTYPUT, L"Enable", {{nullptr, L"VARIANT_BOOL", kIn}}, L"property Enable"},
    {2, INVOKE_PROPERTYGET, L"Rate", {{L"pVal", L"double*", kRetval}}, L"property Rate"},
    {2, INVOKE_PROPERTYPUT, L"Rate", {{nullptr, L"double", kIn}}, L"property Rate"},
    {3,
     INVOKE_FUNC,
     L"ResetToDefaultsEx",
     {{L"ApiLevel", L"QMVDynRate_APILEVEL", kIn}},
     L"method ResetToDefaultsEx"},
    {4,
     INVOKE_FUNC,
     L"GetAdjustedDuration",
     {{L"pRefTime", L"LONGLONG*", kInOut}},
     L"method GetAdjustedDuration"},
};

// A pin-indexed property: nPinIndex, then the result.
Member PinProperty(MEMBERID id, const wchar_t* name, const wchar_t* result, const wchar_t* type,
                   const wchar_t* help) {
    // The index parameter comes first and the result last, because the dispatch view and scripts
    // take the last retval parameter as the value of the property.
    return {id,
            INVOKE_PROPERTYGET,
            name,
            {{L"nPinIndex", L"long", kIn}, {result, type, kRetval}},
            help};
}

// Ids 1 to 28 in vtable order, which fill slots 7 to 34. Names and help texts are compared
// character for character, so the wording here has to stay exactly that of the library.
const std::vector<Member> kCommon1Members = {
    {1,
     INVOKE_PROPERTYGET,
     L"FilterName",
     {{L"pName", L"BSTR*", kRetval}},
     L"property FilterName, returns the name of this filter"},
    {2,
     INVOKE_FUNC,
     L"ExportSettings",
     {{L"FileName", L"BSTR", kIn}},
     L"method ExportSettings, write filter settings to INI file"},
    {3,
     INVOKE_FUNC,
     L"ImportSettings",
     {{L"FileName", L"BSTR", kIn}},
     L"method ImportSettings, read filter settings form INI file"},
    {4,
     INVOKE_FUNC,
     L"LoadSettings",
     {},
     L"method LoadSettings, read filter settings from registry"},
    {5,
     INVOKE_FUNC,
     L"CommitSettings",
     {},
     L"method CommitSettings, write filter settings to registry"},
    {6,
     INVOKE_FUNC,
     L"LoadFromMemory",
     {{L"pMem", L"unsigned char*", kIn}},
     L"method LoadFromMemory, read filter settings from memory buffer"},
    {7,
     INVOKE_FUNC,
     L"WriteToMemory",
     {{L"pMem", L"unsigned char*", kIn}, {L"lSize", L"long*", kRetval}},
     L"method WriteToMemory, write filter settings to memory buffer"},
    {8,
     INVOKE_PROPERTYGET,
     L"FilterState",
     {{L"pVal", L"long*", kRetval}},
     L"property FilterState, return the current filter state"},
    {9,
     INVOKE_PROPERTYGET,
     L"InputPinsCount",
     {{L"pVal", L"long*", kRetval}},
     L"property InputPinsCount, number of input pins on this filter"},
    {10,
     INVOKE_PROPERTYGET,
     L"OutputPinsCount",
     {{L"pVal", L"long*", kRetval}},
     L"property OutputPinsCount, number of output pins on this filter"},
    PinProperty(11, L"InputPinName", L"pName", L"BSTR*",
                L"property InputPinName, return the name of the specified input pin"),
    PinProperty(12, L"OutputPinName", L"pName", L"BSTR*",
                L"property OutputPinName, return the name of the specified output pin"),
    PinProperty(13, L"IsQORLInputPinConnected", L"pVal", L"VARIANT_BOOL*",
                L"property IsQORLInputPinConnected, check input pin connection state"),
    PinProperty(14, L"IsQORLOutputPinConnected", L"pVal", L"VARIANT_BOOL*",
                L"property IsQORLOutputPinConnected, check output pin connection state"),
    PinProperty(15, L"InputPinStreamType", L"pVal", L"long*",
                L"property InputPinStreamType, check the type handled by this input pin"),
    PinProperty(16, L"OutputPinStreamType", L"pVal", L"long*",
                L"property OutputPinStreamType, check the type handled by this Output pin"),
    PinProperty(17, L"InWidth", L"pVal", L"long*",
                L"property InWidth, return input width for the specified input pin (video only)"),
    PinProperty(18, L"InHeight", L"pVal", L"long*",
                L"property InHeight, return input height for the specified input pin (video only)"),
    PinProperty(
        19, L"OutWidth", L"pVal", L"long*",
        L"property OutWidth, return output width for the specified output pin (video only)"),
    PinProperty(
        20, L"OutHeight", L"pVal", L"long*",
        L"property OutHeight, return output height for the specified output pin (video only)"),
    PinProperty(
        21, L"InBits", L"pVal", L"long*",
        L"property InBits, number of pits per pixel from the specified input pin (video only)"),
    PinProperty(
        22, L"OutBits", L"pVal", L"long*",
        L"property OutBits, number of pits per pixel from the specified output pin (video only)"),
    PinProperty(23, L"InChannels", L"pVal", L"long*",
                L"property InChannels, number of channels from the specified input pin (audio "
                L"only)"),
    PinProperty(24, L"OutChannels", L"pVal", L"long*",
                L"property OutChannels, number of channels from the specified output pin (audio "
                L"only)"),
    PinProperty(25, L"InBitsPerSample", L"pVal", L"long*",
                L"property InBitsPerSample, number of pits per audio sample (audio only)"),
    PinProperty(26, L"OutBitsPerSample", L"pVal", L"long*",
                L"property OutBitsPerSample, number of pits per audio sample (audio only)"),
    PinProperty(27, L"InSamplesPerSec", L"pVal", L"long*",
                L"property InSamplesPerSec, Samples Per Second from the specified input pin (audio "
                L"only)"),
    PinProperty(28, L"OutSamplesPerSec", L"pVal", L"long*",
                L"property OutSamplesPerSec, Samples Per Second from the specified output pin "
                L"(audio only)"),
};

// Holds just what the derived interface adds. Its ids continue at 29 and its slots at 35, straight
// after the table above.
const std::vector<Member> kCommonMembers = {
    PinProperty(
        29, L"InputAspectRatioX", L"AspectRatioX", L"long*",
        L"property InputAspectRatioX, the X (width) part of the aspect ratio for the passed "
        L"input pin"),
    PinProperty(30, L"InputAspectRatioY", L"AspectRatioY", L"long*",
                L"property InputAspectRatioY, the Y (height) part of the aspect ratio for the "
                L"passed input pin"),
    PinProperty(31, L"InputPinStreamSubType", L"pVal", L"BSTR*",
                L"property InputPinStreamSubType, the stream subtype for the passed input pin"),
};

// Takes over the BSTR and frees it, so a string may be passed here once and not used afterwards. A
// null string becomes "(null)", which keeps it apart from an empty one.
std::wstring Text(BSTR text) {
    std::wstring result = text != nullptr ? std::wstring(text, SysStringLen(text)) : L"(null)";
    SysFreeString(text);
    return result;
}

// A parameter or result type written as in the interface declaration.
std::wstring TypeText(ITypeInfo* owner, const TYPEDESC& type) {
    switch (type.vt) {
    case VT_PTR:
        // Peels off one pointer level per call: VT_PTR to VT_BOOL gives "VARIANT_BOOL" and then
        // "VARIANT_BOOL*".
        return TypeText(owner, *type.lptdesc) + L"*";
    case VT_USERDEFINED: {
        ComPtr<ITypeInfo> referenced;
        // A reference id has meaning only within the description it came from, so owner must be
        // the type that holds the TYPEDESC.
        if (FAILED(owner->GetRefTypeInfo(type.hreftype, &referenced))) {
            // Matches no expected type, so the comparison fails with a visible mark instead of
            // stopping here.
            return L"?";
        }
        BSTR name = nullptr;
        referenced->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
        return Text(name);
    }
    case VT_I4:
        return L"long";
    case VT_I8:
        return L"LONGLONG";
    case VT_R8:
        return L"double";
    case VT_BOOL:
        return L"VARIANT_BOOL";
    case VT_BSTR:
        return L"BSTR";
    case VT_UI1:
        return L"unsigned char";
    case VT_HRESULT:
        return L"HRESULT";
    case VT_VOID:
        return L"void";
    default:
        // A type outside the list still gives a readable mismatch; VT_UI4, for example, shows as
        // "vt 19".
        return L"vt " + std::to_wstring(type.vt);
    }
}

// Holds the TYPEATTR of a description and gives it back on destruction, also when an assertion
// leaves the test early. It takes no reference on the type, so the caller's pointer must outlive
// it.
class TypeAttributes {
public:
    explicit TypeAttributes(ITypeInfo* type) : m_type(type) {
        if (FAILED(type->GetTypeAttr(&m_attributes))) {
            m_attributes = nullptr;
        }
    }
    ~TypeAttributes() {
        if (m_attributes != nullptr) {
            m_type->ReleaseTypeAttr(m_attributes);
        }
    }
    // A copy would release the same attributes a second time.
    TypeAttributes(const TypeAttributes&) = delete;
    TypeAttributes& operator=(const TypeAttributes&) = delete;
    // Returns null after a failed GetTypeAttr, so Ok() has to be checked before the first use.
    const TYPEATTR* operator->() const { return m_attributes; }
    bool Ok() const { return m_attributes != nullptr; }

private:
    ITypeInfo* m_type;
    TYPEATTR* m_attributes = nullptr;
};

std::wstring TypeName(ITypeInfo* type) {
    BSTR name = nullptr;
    // MEMBERID_NIL asks for the documentation of the type itself and not of a member.
    type->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
    return Text(name);
}

std::wstring TypeHelp(ITypeInfo* type) {
    BSTR help = nullptr;
    type->GetDocumentation(MEMBERID_NIL, nullptr, &help, nullptr, nullptr);
    return Text(help);
}

// The implemented (or base) interface at an index of a type description.
ComPtr<ITypeInfo> ImplementedType(ITypeInfo* type, UINT index) {
    HREFTYPE reference = 0;
    ComPtr<ITypeInfo> implemented;
    // Null comes back when either step fails, and callers assert on it. For a dual interface,
    // index -1 leads from the dispatch description to its vtable counterpart.
    if (SUCCEEDED(type->GetRefTypeOfImplType(index, &reference))) {
        type->GetRefTypeInfo(reference, &implemented);
    }
    return implemented;
}

// How a description shows the members: the vtable view as declared, or the dispatch view
// of a dual interface, which turns a retval parameter into the result and hides HRESULT.
enum class View { Vtable, Dispatch };

// Checks the functions [first, first + rows) of a type description against the table;
// their vtable slots follow one another from firstSlot.
void ExpectMembers(ITypeInfo* type, UINT first, int firstSlot, const std::vector<Member>& rows,
                   View view = View::Vtable) {
    for (size_t i = 0; i < rows.size(); ++i) {
        const Member& row = rows[i];
        // The kind tells accessors of one name apart in a failure message: "Rate 2" is the getter
        // and "Rate 4" the putter.
        SCOPED_TRACE(std::wstring(row.name) + L" " + std::to_wstring(row.kind));
        FUNCDESC* function = nullptr;
        // The dispatch view of a dual interface counts the seven inherited functions too, so its
        // own start at index 7. A vtable description lists its own functions alone and starts at
        // 0.
        ASSERT_HRESULT_SUCCEEDED(type->GetFuncDesc(first + static_cast<UINT>(i), &function));
        EXPECT_EQ(row.id, function->memid);
        EXPECT_EQ(row.kind, function->invkind);
        // oVft is a byte offset. With 8-byte pointers, offset 56 is slot 7; with 4-byte pointers
        // the same slot is at offset 28.
        EXPECT_EQ(firstSlot + static_cast<int>(i),
                  function->oVft / static_cast<int>(sizeof(void*)));
        std::vector<Param> shown = row.params;
        std::wstring result = L"HRESULT";
        if (view == View::Dispatch) {
            result = L"void";
            // The getter of Rate has one parameter, a double* marked as retval, so here it is
            // expected to return double and take nothing. A member without such a parameter is
            // expected to return void.
            if (!shown.empty() && shown.back().flags == kRetval) {
                result = shown.back().type;
                // Drops the trailing asterisk: the parameter points to the result, while the
                // dispatch view names the result type itself.
                result.pop_back();
                shown.pop_back();
            }
        }
        EXPECT_EQ(result, TypeText(type, function->elemdescFunc.tdesc));
        // Must stop on a mismatch, because the loop below indexes the library's parameter array
        // with the expected count.
        ASSERT_EQ(shown.size(), static_cast<size_t>(function->cParams));
        for (size_t p = 0; p < shown.size(); ++p) {
            const ELEMDESC& param = function->lprgelemdescParam[p];
            EXPECT_EQ(shown[p].type, TypeText(type, param.tdesc)) << "parameter " << p;
            EXPECT_EQ(shown[p].flags, param.paramdesc.wParamFlags) << "parameter " << p;
        }

        // Names are looked up by dispid, which finds a property's getter, so a putter's own
        // names cannot be asked for; the dispatch view hides a retval's name.
        BSTR names[8] = {};
        UINT nameCount = 0;
        // The first name is the member's own and the parameters follow, so eight entries leave
        // room for seven parameters.
        ASSERT_HRESULT_SUCCEEDED(type->GetNames(row.id, names, 8, &nameCount));
        ASSERT_GE(nameCount, 1u);
        EXPECT_EQ(row.name, Text(names[0]));
        const bool putter = row.kind == INVOKE_PROPERTYPUT;
        if (!putter) {
            // One more than the parameters, for the member's name. For the getter of Rate that
            // makes 2 in the vtable view and 1 in the dispatch view.
            EXPECT_EQ(shown.size() + 1, nameCount);
        }
        for (UINT n = 1; n < nameCount; ++n) {
            // Converted even when nothing is compared, because Text also frees the string.
            const std::wstring name = Text(names[n]);
            if (!putter && n - 1 < shown.size()) {
                EXPECT_EQ(shown[n - 1].name, name);
            }
        }
        BSTR help = nullptr;
        // Looked up by id, so both accessors of a property get the same text, and their rows carry
        // the same help.
        ASSERT_HRESULT_SUCCEEDED(type->GetDocumentation(row.id, nullptr, &help, nullptr, nullptr));
        EXPECT_EQ(row.help, Text(help));
        type->ReleaseFuncDesc(function);
    }
}

// Loads the type library out of the built module anew for each test. The tests address its
// descriptions by position, 0 to 4, in the order that FiveTypeDescriptionsInOrder verifies.
class TypeLibraryTest : public testing::Test {
protected:
    void SetUp() override {
        m_library = LoadModuleTypeLibrary();
        ASSERT_TRUE(m_library) << "no type library in the built module";
    }

    ComPtr<ITypeInfo> TypeAt(UINT index) {
        ComPtr<ITypeInfo> type;
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value. On failure the pointer is null, so callers check it before use.
        EXPECT_HRESULT_SUCCEEDED(m_library->GetTypeInfo(index, &type));
        return type;
    }

    ComPtr<ITypeLib> m_library;
};

TEST_F(TypeLibraryTest, LibraryAttributes) {
    TLIBATTR* attributes = nullptr;
    ASSERT_HRESULT_SUCCEEDED(m_library->GetLibAttr(&attributes));
    EXPECT_EQ(LIBID_QMVDynRateCtrlLib, attributes->guid);
    EXPECT_EQ(1, attributes->wMajorVerNum);
    EXPECT_EQ(0, attributes->wMinorVerNum);
    EXPECT_EQ(0u, attributes->lcid);
    // The expected platform follows the pointer size of this test program, so program and module
    // have to be built for the same one.
    EXPECT_EQ(sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32, attributes->syskind);
    m_library->ReleaseTLibAttr(attributes);

    BSTR name = nullptr;
    BSTR help = nullptr;
    // Starts at 1 so that the expected 0 must have been written by the call.
    DWORD helpContext = 1;
    BSTR helpFile = nullptr;
    ASSERT_HRESULT_SUCCEEDED(
        m_library->GetDocumentation(-1, &name, &help, &helpContext, &helpFile));
    EXPECT_EQ(L"QMVDynRateCtrlLib", Text(name));
    EXPECT_EQ(L"QORL Video Dynamic Rate Control Filter Library", Text(help));
    EXPECT_EQ(0u, helpContext);
    // No help file is set, and Text turns the null string into this mark.
    EXPECT_EQ(L"(null)", Text(helpFile));
}

// The compiler writes a base interface before the interface derived from it, so
// IQMMCommon1 precedes IQMMCommon.
TEST_F(TypeLibraryTest, FiveTypeDescriptionsInOrder) {
    struct Entry {
        const wchar_t* name;
        TYPEKIND kind;
        GUID guid;
    };
    // The dual interface is listed as a dispatch interface, its vtable side being reached through
    // it, while the two common ones are plain interfaces. The enumeration has no GUID of its own
    // and reports GUID_NULL.
    const Entry expected[] = {
        {L"QMVDynRate_APILEVEL", TKIND_ENUM, GUID_NULL},
        {L"IQMVDynRateCtrl", TKIND_DISPATCH, IID_IQMVDynRateCtrl},
        {L"QMVDynRateCtrl", TKIND_COCLASS, CLSID_QMVDynRateCtrl},
        {L"IQMMCommon1", TKIND_INTERFACE, IID_IQMMCommon1},
        {L"IQMMCommon", TKIND_INTERFACE, IID_IQMMCommon},
    };
    // Fatal, because the loop and the other tests rely on these positions.
    ASSERT_EQ(5u, m_library->GetTypeInfoCount());
    for (UINT i = 0; i < 5; ++i) {
        SCOPED_TRACE(expected[i].name);
        ComPtr<ITypeInfo> type = TypeAt(i);
        ASSERT_TRUE(type);
        EXPECT_EQ(expected[i].name, TypeName(type.Get()));
        TYPEKIND kind = TKIND_MAX;
        ASSERT_HRESULT_SUCCEEDED(m_library->GetTypeInfoType(i, &kind));
        EXPECT_EQ(expected[i].kind, kind);
        TypeAttributes attributes(type.Get());
        ASSERT_TRUE(attributes.Ok());
        EXPECT_EQ(expected[i].guid, attributes->guid);
    }
}

TEST_F(TypeLibraryTest, ApiLevelEnumeration) {
    ComPtr<ITypeInfo> type = TypeAt(0);
    ASSERT_TRUE(type);
    TypeAttributes attributes(type.Get());
    ASSERT_TRUE(attributes.Ok());
    EXPECT_EQ(4u, attributes->cbSizeInstance);
    ASSERT_EQ(1, attributes->cVars);
    VARDESC* member = nullptr;
    ASSERT_HRESULT_SUCCEEDED(type->GetVarDesc(0, &member));
    EXPECT_EQ(VAR_CONST, member->varkind);
    ASSERT_NE(nullptr, member->lpvarValue);
    VARIANT value;
    VariantInit(&value);
    // Converts whatever integer type the constant is stored in to VT_I4, so just its value counts.
    ASSERT_HRESULT_SUCCEEDED(VariantChangeType(&value, member->lpvarValue, 0, VT_I4));
    EXPECT_EQ(0, V_I4(&value));
    BSTR name = nullptr;
    type->GetDocumentation(member->memid, &name, nullptr, nullptr, nullptr);
    EXPECT_EQ(L"QMVDynRate_APILEVEL_1", Text(name));
    // Comes last because the id and the value are read through this description, which is gone
    // after the release.
    type->ReleaseVarDesc(member);
}

TEST_F(TypeLibraryTest, RateControlInterfaceIsDual) {
    ComPtr<ITypeInfo> dispatch = TypeAt(1);
    ASSERT_TRUE(dispatch);
    EXPECT_EQ(L"IQMVDynRateCtrl interface", TypeHelp(dispatch.Get()));
    {
        TypeAttributes attributes(dispatch.Get());
        ASSERT_TRUE(attributes.Ok());
        EXPECT_EQ(TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE, attributes->wTypeFlags);
        // The dispatch view includes the inherited functions: 7 + 6 = 13.
        ASSERT_EQ(kDispatchSlots + static_cast<int>(kRateControlMembers.size()),
                  attributes->cFuncs);
    }
    ComPtr<ITypeInfo> base = ImplementedType(dispatch.Get(), 0);
    ASSERT_TRUE(base);
    EXPECT_EQ(L"IDispatch", TypeName(base.Get()));
    // Index and slot both start at 7 here, as the inherited functions occupy the first seven
    // places in either count.
    ExpectMembers(dispatch.Get(), kDispatchSlots, kDispatchSlots, kRateControlMembers,
                  View::Dispatch);

    // The vtable side of the dual interface.
    ComPtr<ITypeInfo> vtable = ImplementedType(dispatch.Get(), static_cast<UINT>(-1));
    ASSERT_TRUE(vtable);
    TypeAttributes attributes(vtable.Get());
    ASSERT_TRUE(attributes.Ok());
    EXPECT_EQ(TKIND_INTERFACE, attributes->typekind);
    EXPECT_EQ(IID_IQMVDynRateCtrl, attributes->guid);
    EXPECT_EQ(TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE,
              attributes->wTypeFlags);
    EXPECT_EQ(kDispatchSlots + 6, attributes->cbSizeVft / static_cast<int>(sizeof(void*)));
    // The same table again, now with HRESULT results and the retval parameters in place. Functions
    // start at index 0 but still at slot 7.
    ExpectMembers(vtable.Get(), 0, kDispatchSlots, kRateControlMembers);
}

TEST_F(TypeLibraryTest, FilterClass) {
    ComPtr<ITypeInfo> type = TypeAt(2);
    ASSERT_TRUE(type);
    EXPECT_EQ(L"QORL Video Dynamic Rate Control Filter", TypeHelp(type.Get()));
    TypeAttributes attributes(type.Get());
    ASSERT_TRUE(attributes.Ok());
    EXPECT_EQ(TYPEFLAG_FCANCREATE, attributes->wTypeFlags);
    // Fatal, since the loop reads exactly two entries.
    ASSERT_EQ(2, attributes->cImplTypes);
    const struct {
        const wchar_t* name;
        // The default flag marks the interface that automation clients get when they ask for none
        // in particular. The common interface carries no flag at all.
        INT flags;
    } expected[] = {{L"IQMVDynRateCtrl", IMPLTYPEFLAG_FDEFAULT}, {L"IQMMCommon", 0}};
    for (UINT i = 0; i < 2; ++i) {
        ComPtr<ITypeInfo> implemented = ImplementedType(type.Get(), i);
        ASSERT_TRUE(implemented);
        EXPECT_EQ(expected[i].name, TypeName(implemented.Get()));
        // Starts at -1 so that the 0 expected for the second interface proves to be an answer.
        INT flags = -1;
        ASSERT_HRESULT_SUCCEEDED(type->GetImplTypeFlags(i, &flags));
        EXPECT_EQ(expected[i].flags, flags);
    }
}

// One common interface to check: its position in the library, its base, the functions it adds and
// its place in the vtable. slots counts the whole vtable, so it has to equal firstSlot plus the
// number of members.
struct CommonInterfaceCase {
    UINT index;
    const wchar_t* name;
    const wchar_t* base;
    const std::vector<Member>* members;
    int firstSlot;
    int slots;
};

// Reuses the library fixture and runs each test body once per interface case.
class CommonInterfaceTest : public TypeLibraryTest,
                            public testing::WithParamInterface<CommonInterfaceCase> {};

// Dispatchable but neither dual nor automation-compatible, and without help strings.
TEST_P(CommonInterfaceTest, MembersAndSlots) {
    const CommonInterfaceCase& expected = GetParam();
    ComPtr<ITypeInfo> type = TypeAt(expected.index);
    ASSERT_TRUE(type);
    EXPECT_EQ(expected.name, TypeName(type.Get()));
    EXPECT_EQ(L"(null)", TypeHelp(type.Get()));
    {
        TypeAttributes attributes(type.Get());
        ASSERT_TRUE(attributes.Ok());
        EXPECT_EQ(TYPEFLAG_FDISPATCHABLE, attributes->wTypeFlags);
        EXPECT_EQ(expected.slots, attributes->cbSizeVft / static_cast<int>(sizeof(void*)));
        // A plain interface counts its own functions alone, unlike the dispatch view of the dual
        // one, so no inherited slots are added.
        EXPECT_EQ(static_cast<WORD>(expected.members->size()), attributes->cFuncs);
        ASSERT_EQ(1, attributes->cImplTypes);
    }
    ComPtr<ITypeInfo> base = ImplementedType(type.Get(), 0);
    ASSERT_TRUE(base);
    EXPECT_EQ(expected.base, TypeName(base.Get()));
    // The index starts at 0 within this interface, while the slots go on where the base ends: 35
    // for the derived one.
    ExpectMembers(type.Get(), 0, expected.firstSlot, *expected.members);
}

// The numbers build on each other: 7 inherited slots + 28 members = 35, and 35 + 3 = 38. A member
// added to the first table moves every slot of the second interface.
INSTANTIATE_TEST_SUITE_P(Interfaces, CommonInterfaceTest,
                         testing::Values(CommonInterfaceCase{3, L"IQMMCommon1", L"IDispatch",
                                                             &kCommon1Members, kDispatchSlots, 35},
                                         CommonInterfaceCase{4, L"IQMMCommon", L"IQMMCommon1",
                                                             &kCommonMembers, 35, 38}));

// IDispatch comes from the standard automation library, not from a copy of its own.
TEST_F(TypeLibraryTest, DispatchIsImportedFromTheAutomationLibrary) {
    // Position 3 is IQMMCommon1, whose direct base is IDispatch.
    ComPtr<ITypeInfo> common1 = TypeAt(3);
    ASSERT_TRUE(common1);
    ComPtr<ITypeInfo> dispatch = ImplementedType(common1.Get(), 0);
    ASSERT_TRUE(dispatch);
    ComPtr<ITypeLib> container;
    UINT index = 0;
    // Follows the base back to the library that defines it; a private copy of IDispatch would lead
    // to this module's own library instead.
    ASSERT_HRESULT_SUCCEEDED(dispatch->GetContainingTypeLib(&container, &index));
    TLIBATTR* attributes = nullptr;
    ASSERT_HRESULT_SUCCEEDED(container->GetLibAttr(&attributes));
    EXPECT_EQ(IID_StdOle, attributes->guid);
    container->ReleaseTLibAttr(attributes);
}

// The test programs carry the same library, for the filter code linked into them.
TEST_F(TypeLibraryTest, ProgramCarriesTheSameLibrary) {
    ComPtr<ITypeLib> own = LoadProgramTypeLibrary();
    ASSERT_TRUE(own);
    TLIBATTR* attributes = nullptr;
    ASSERT_HRESULT_SUCCEEDED(own->GetLibAttr(&attributes));
    EXPECT_EQ(LIBID_QMVDynRateCtrlLib, attributes->guid);
    own->ReleaseTLibAttr(attributes);
    // Fatal, so that the loop does not ask the module's library for positions it lacks.
    ASSERT_EQ(m_library->GetTypeInfoCount(), own->GetTypeInfoCount());
    for (UINT i = 0; i < own->GetTypeInfoCount(); ++i) {
        ComPtr<ITypeInfo> type;
        ASSERT_HRESULT_SUCCEEDED(own->GetTypeInfo(i, &type));
        // Compares the names position by position. The temporary pointer from TypeAt lives until
        // the end of the statement, long enough for TypeName to use it.
        EXPECT_EQ(TypeName(TypeAt(i).Get()), TypeName(type.Get()));
    }
}

} // namespace
