/*
 * Stores named values as elements of an XML document through the MSXML DOM, and reads them back.
 * The first Read or Write fixes the direction for the object's life: reading loads the file and
 * searches it for each name, while writing builds a fresh document in memory that reaches the file
 * only in Save or the destructor. Numbers and strings travel as text, binary values as Base64.
 * Helpers may throw when a conversion or an allocation fails, so the public operations that use
 * them run inside CallAtComBoundary, which turns the exception into an HRESULT.
 */
#include "persist/XmlFilePersistence.h"

#include <climits>
#include <cstring>
#include <vector>

#include "persist/Base64Encoder.h"
#include "persist/FolderCreation.h"
#include "persist/TextValueCopy.h"
#include "persist/ValueText.h"
#include "platform/Bstr.h"
#include "platform/ComBoundary.h"
#include "platform/ResultMacros.h"
#include "platform/TextConversion.h"

using Microsoft::WRL::ComPtr;

namespace {

// Shared by the search and the creation of the element, so values written here are found again.
const wchar_t kParametersElement[] = L"PARAMETERS";
// No value of a settings owner needs more text than this; a longer one is refused unread.
const size_t kValueTextLimit = 65536;

// The title goes into a single-quoted attribute, so it is escaped for one.
std::wstring EscapeForAttribute(const std::wstring& text) {
    // Works character by character, so the ampersands it adds are not escaped a second time: A&B's
    // becomes A&amp;B&apos;s.
    std::wstring escaped;
    for (const wchar_t c : text) {
        switch (c) {
        case L'&':
            escaped += L"&amp;";
            break;
        case L'<':
            escaped += L"&lt;";
            break;
        case L'>':
            escaped += L"&gt;";
            break;
        case L'\'':
            escaped += L"&apos;";
            break;
        case L'"':
            escaped += L"&quot;";
            break;
        default:
            escaped += c;
            break;
        }
    }
    return escaped;
}

// The skeleton holds only the root element; AppendValueElement adds "PARAMETERS" under it with the
// first value.
std::wstring NewDocumentText(const std::string& title) {
    return L"<?xml version='1.0'?>\n<doc title='" +
           EscapeForAttribute(AnsiToWideOrThrow(title.c_str())) + L"'>\n</doc>\n";
}

// A VARIANT that borrows a BSTR for one call.
VARIANT BorrowedStringVariant(const CBstr& text) {
    // The CBstr keeps ownership, so the result must not be passed to VariantClear and must not be
    // used after the CBstr is gone.
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_BSTR;
    V_BSTR(&value) = text.Get();
    return value;
}

HRESULT CreateDocument(ComPtr<IXMLDOMDocument>* document) {
    ComPtr<IXMLDOMDocument> created;
    RETURN_IF_FAILED(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IXMLDOMDocument,
                                      reinterpret_cast<void**>(created.GetAddressOf())));
    // Without validation and external resolution, a document need only be well formed, and loading
    // does not go after an external DTD.
    RETURN_IF_FAILED(created->put_validateOnParse(VARIANT_FALSE));
    RETURN_IF_FAILED(created->put_resolveExternals(VARIANT_FALSE));
    RETURN_IF_FAILED(created->put_preserveWhiteSpace(VARIANT_FALSE));
    *document = created;
    return S_OK;
}

// The open procedure: E_FAIL unless the file loads as a document.
HRESULT LoadDocument(const std::string& fileName, ComPtr<IXMLDOMDocument>* document) {
    ComPtr<IXMLDOMDocument> loaded;
    if (FAILED(CreateDocument(&loaded))) {
        return E_FAIL;
    }
    const CBstr path(AnsiToWideOrThrow(fileName.c_str()));
    VARIANT_BOOL success = VARIANT_FALSE;
    // A file that does not parse gives S_FALSE, which FAILED lets through, so the success flag has
    // to be tested as well.
    if (FAILED(loaded->load(BorrowedStringVariant(path), &success)) || success != VARIANT_TRUE) {
        return E_FAIL;
    }
    *document = loaded;
    return S_OK;
}

// A document type can expand entities far beyond the file's size, so a document with one
// is not read.
HRESULT RefuseDocumentType(IXMLDOMDocument* document) {
    ComPtr<IXMLDOMDocumentType> documentType;
    // Without a document type the call answers S_FALSE and a null pointer; that passes the macro,
    // and the pointer decides.
    RETURN_IF_FAILED(document->get_doctype(&documentType));
    return documentType != nullptr ? E_FAIL : S_OK;
}

// The first element named "PARAMETERS" anywhere in the document; S_FALSE when there is none.
HRESULT FindParameters(IXMLDOMDocument* document, ComPtr<IXMLDOMNode>* parameters) {
    ComPtr<IXMLDOMNodeList> list;
    const CBstr tagName(kParametersElement);
    RETURN_IF_FAILED(document->getElementsByTagName(tagName.Get(), &list));
    RETURN_HR_IF_NULL(E_FAIL, list);
    LONG length = 0;
    RETURN_IF_FAILED(list->get_length(&length));
    // S_FALSE counts as success, so callers must compare with S_OK before they use the node:
    // FindValueText takes it as "not found", AppendValueElement as the signal to create the
    // element.
    if (length == 0) {
        return S_FALSE;
    }
    RETURN_IF_FAILED(list->get_item(0, parameters->ReleaseAndGetAddressOf()));
    return *parameters == nullptr ? S_FALSE : S_OK;
}

HRESULT CreateElement(IXMLDOMDocument* document, const std::wstring& name,
                      ComPtr<IXMLDOMNode>* element) {
    VARIANT type;
    VariantInit(&type);
    V_VT(&type) = VT_I4;
    V_I4(&type) = NODE_ELEMENT;
    const CBstr nodeName(name);
    const CBstr noNamespace(L"");
    // The new node belongs to the document but is not in its tree until the caller appends it.
    const HRESULT hr =
        document->createNode(type, nodeName.Get(), noNamespace.Get(), element->GetAddressOf());
    if (SUCCEEDED(hr) && *element == nullptr) {
        return E_FAIL;
    }
    return hr;
}

// Lowercase in the ANSI code page, as names are compared.
std::string LowerAnsi(std::string text) {
    if (!text.empty()) {
        CharLowerBuffA(&text[0], static_cast<DWORD>(text.size()));
    }
    return text;
}

// Besides the encoded characters, 120 bytes need 120 / 54 = 2 places for line feeds and 1 for the
// terminator.
HRESULT EncodeBase64(const void* data, LONG size, std::wstring* text) {
    if (size < 0 || (size > 0 && data == nullptr)) {
        return E_INVALIDARG;
    }
    // The complete encoding: its characters, a line feed per 54 bytes, and a terminator.
    const LONGLONG areaSize = CQKBase64Encoder::EncodedLength(size) + size / 54 + 1;
    if (areaSize > LONG_MAX) {
        return E_OUTOFMEMORY;
    }
    std::vector<BYTE> area(static_cast<size_t>(areaSize));
    CQKBase64Encoder encoder;
    // The encoder is told of one byte less than the area has, which keeps the last place free for
    // the zero written below.
    const LONG written = encoder.Encode(static_cast<const BYTE*>(data), size, area.data(),
                                        static_cast<LONG>(areaSize - 1));
    area[static_cast<size_t>(written)] = 0;
    *text = AnsiToWideOrThrow(reinterpret_cast<const char*>(area.data()));
    return S_OK;
}

// Has the BinaryTextDecoder signature, so that ReadValue can pass it to CopyStoredText. It decodes
// into its own area first, so a value longer than size is refused before data is touched. A
// shorter one succeeds: 10 decoded bytes for a size of 16 leave the last 6 bytes of data
// unchanged.
HRESULT DecodeBase64(const std::wstring& text, void* data, LONG size) {
    const std::string ansi = WideToAnsiOrThrow(text);
    if (ansi.size() > LONG_MAX) {
        return E_OUTOFMEMORY;
    }
    const LONG length = static_cast<LONG>(ansi.size());
    std::vector<BYTE> area(static_cast<size_t>(CQKBase64Encoder::DecodedLength(length)));
    CQKBase64Encoder decoder;
    const LONG got = decoder.Decode(reinterpret_cast<const BYTE*>(ansi.data()), length, area.data(),
                                    static_cast<LONG>(area.size()));
    if (got > size) {
        return E_FAIL;
    }
    // Only the decoded bytes exist; the rest of data keeps what it held.
    if (got > 0) {
        RETURN_HR_IF_NULL(E_POINTER, data);
        memcpy(data, area.data(), static_cast<size_t>(got));
    }
    return S_OK;
}

// Sums the texts of the element's children, stopping at the bound, before the element's
// text is asked for as a whole.
HRESULT CheckTextLength(IXMLDOMNode* element) {
    ComPtr<IXMLDOMNode> child;
    RETURN_IF_FAILED(element->get_firstChild(&child));
    size_t length = 0;
    while (child != nullptr) {
        CBstr childText;
        RETURN_IF_FAILED(child->get_text(childText.Receive()));
        length += childText.Text().size();
        // Tested after each child: texts of 40000 and 30000 units stop at the second, as 70000
        // exceeds 65536, and later siblings are not fetched. A total of exactly 65536 passes.
        if (length > kValueTextLimit) {
            return DISP_E_OVERFLOW;
        }
        // A second pointer is needed because passing &child would release the node while the call
        // is made on it.
        ComPtr<IXMLDOMNode> next;
        RETURN_IF_FAILED(child->get_nextSibling(&next));
        child = next;
    }
    return S_OK;
}

} // namespace

// Copies both strings, neither of which may be null; the file is not touched before the first Read
// or Write.
CQKXMLFilePersistence::CQKXMLFilePersistence(const char* fileName, const char* title)
    : m_fileName(fileName), m_title(title) {}

// Last chance to write a document for which Save was not called. The result is dropped, and
// SaveDocument lets no exception out of the destructor.
CQKXMLFilePersistence::~CQKXMLFilePersistence() {
    if (m_mode == MODE_WRITING && m_document != nullptr && !m_saved) {
        SaveDocument();
    }
}

HRESULT CQKXMLFilePersistence::Save() {
    // Without a written value there is no document, and the file is left alone.
    if (m_mode != MODE_WRITING || m_document == nullptr) {
        return S_OK;
    }
    // Set before the attempt, so the destructor does not repeat a save that failed. Values written
    // after this point reach the file only through another Save.
    m_saved = true;
    return SaveDocument();
}

HRESULT CQKXMLFilePersistence::SaveDocument() {
    return CallAtComBoundary([&] {
        // A privileged process could write over a read-only file; the save must not.
        const DWORD attributes = GetFileAttributesA(m_fileName.c_str());
        // INVALID_FILE_ATTRIBUTES has every bit set, the read-only bit included, so it must be
        // ruled out first; otherwise a file that does not exist yet would be refused.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
            return E_ACCESSDENIED;
        }
        // Comes before the save because the DOM does not create missing folders itself.
        CreateFoldersForPath(m_fileName);
        const CBstr path(AnsiToWideOrThrow(m_fileName.c_str()));
        return m_document->save(BorrowedStringVariant(path));
    });
}

// Tests loading only; SelectMode's check for a document type and the search for "PARAMETERS" play
// no part in the answer.
bool CQKXMLFilePersistence::IsXmlFile(const char* fileName) {
    if (fileName == nullptr) {
        return false;
    }
    ComPtr<IXMLDOMDocument> document;
    return SUCCEEDED(CallAtComBoundary([&] { return LoadDocument(fileName, &document); }));
}

HRESULT CQKXMLFilePersistence::Read(void* data, LONG size, const char* name, PersistKind kind,
                                    DWORD vt) {
    // Checked before a mode is chosen, so a call with a null name leaves an unused object open to
    // either direction.
    RETURN_HR_IF_NULL(E_POINTER, name);
    return CallAtComBoundary([&] { return ReadValue(data, size, name, kind, vt); });
}

HRESULT CQKXMLFilePersistence::Write(const void* data, LONG size, const char* name,
                                     PersistKind kind, DWORD vt) {
    RETURN_HR_IF_NULL(E_POINTER, name);
    return CallAtComBoundary([&] { return WriteValue(data, size, name, kind, vt); });
}

HRESULT CQKXMLFilePersistence::SelectMode(Mode requested) {
    if (m_mode != MODE_UNUSED) {
        // A back end never mixes reading and writing; one without a document stays unusable.
        return m_mode == requested && m_document != nullptr ? S_OK : E_FAIL;
    }
    // Set before the document exists, so a failed start is final: after a Read of a missing file,
    // later calls find m_document null and get E_FAIL without trying the file again.
    m_mode = requested;
    if (requested == MODE_READING) {
        ComPtr<IXMLDOMDocument> loaded;
        RETURN_IF_FAILED(LoadDocument(m_fileName, &loaded));
        RETURN_IF_FAILED(RefuseDocumentType(loaded.Get()));
        // Assigned only after both checks, since a non-null m_document is what marks the object as
        // usable.
        m_document = loaded;
        return S_OK;
    }
    // An existing file is not loaded for writing, so values it holds are not carried over into the
    // new document.
    ComPtr<IXMLDOMDocument> document;
    RETURN_IF_FAILED(CreateDocument(&document));
    const CBstr text(NewDocumentText(m_title));
    VARIANT_BOOL success = VARIANT_FALSE;
    if (FAILED(document->loadXML(text.Get(), &success)) || success != VARIANT_TRUE) {
        return E_FAIL;
    }
    m_document = document;
    return S_OK;
}

HRESULT CQKXMLFilePersistence::ReadValue(void* data, LONG size, const char* name, PersistKind kind,
                                         DWORD vt) {
    RETURN_IF_FAILED(SelectMode(MODE_READING));
    std::wstring text;
    RETURN_IF_FAILED(FindValueText(name, &text));
    // A missing name arrives here as empty text. CopyStoredText makes that E_FAIL, except for
    // PERSIST_STRING, where the reader gets an empty string and success.
    return CopyStoredText(text, data, size, kind, vt, DecodeBase64);
}

HRESULT CQKXMLFilePersistence::WriteValue(const void* data, LONG size, const char* name,
                                          PersistKind kind, DWORD vt) {
    RETURN_IF_FAILED(SelectMode(MODE_WRITING));
    std::wstring text;
    // Binary values branch off here because TextToStore has no text for them and would answer
    // E_FAIL.
    if (kind == PERSIST_BINARY) {
        RETURN_IF_FAILED(EncodeBase64(data, size, &text));
        // The element is added whatever the encoding's length.
        return SUCCEEDED(AppendValueElement(name, text)) ? S_OK : E_FAIL;
    }
    RETURN_IF_FAILED(TextToStore(data, size, kind, vt, &text));
    return AppendValueElement(name, text);
}

// Success does not mean found: a missing element, a missing name and a DOM failure during the walk
// give S_OK with empty text.
HRESULT CQKXMLFilePersistence::FindValueText(const char* name, std::wstring* text) {
    text->clear();
    ComPtr<IXMLDOMNode> parameters;
    HRESULT hr = FindParameters(m_document.Get(), &parameters);
    if (hr != S_OK) {
        return FAILED(hr) ? hr : S_OK; // no "PARAMETERS": not found
    }
    const std::string wanted = LowerAnsi(name);
    // Sibling links, not indexes: the DOM walks its child list for each index.
    ComPtr<IXMLDOMNode> child;
    if (FAILED(parameters->get_firstChild(&child))) {
        return S_OK;
    }
    while (child != nullptr) {
        CBstr nodeName;
        if (FAILED(child->get_nodeName(nodeName.Receive()))) {
            text->clear(); // a failure while going through the children: not found
            return S_OK;
        }
        if (LowerAnsi(WideToAnsiOrThrow(nodeName.Text())) == wanted) {
            // Must come before get_text, which builds the element's whole text at once. Its
            // failure is returned as such, so an overlong value is an error and not a missing one.
            RETURN_IF_FAILED(CheckTextLength(child.Get()));
            CBstr nodeText;
            if (FAILED(child->get_text(nodeText.Receive()))) {
                text->clear();
                return S_OK;
            }
            // An empty match does not end the search: if the first of two elements with the name
            // is empty and the second holds 5, the result is 5.
            if (!nodeText.Text().empty()) {
                *text = nodeText.Text();
                return S_OK;
            }
        }
        ComPtr<IXMLDOMNode> next;
        if (FAILED(child->get_nextSibling(&next))) {
            return S_OK;
        }
        child = next;
    }
    return S_OK;
}

// Appends without looking for the name, so writing 5 and then 7 under one name leaves two
// elements, of which FindValueText returns the 5.
HRESULT CQKXMLFilePersistence::AppendValueElement(const char* name, const std::wstring& text) {
    ComPtr<IXMLDOMNode> parameters;
    HRESULT hr = FindParameters(m_document.Get(), &parameters);
    if (FAILED(hr)) {
        return hr;
    }
    if (hr == S_FALSE) {
        ComPtr<IXMLDOMNode> created;
        ComPtr<IXMLDOMElement> root;
        // On success, parameters receives the node now in the tree, and the code below continues
        // as if it had been found.
        if (FAILED(CreateElement(m_document.Get(), kParametersElement, &created)) ||
            m_document->get_documentElement(&root) != S_OK || root == nullptr ||
            FAILED(root->appendChild(created.Get(), &parameters)) || parameters == nullptr) {
            return E_FAIL;
        }
    }
    ComPtr<IXMLDOMNode> element;
    // The name becomes an element name, so one that XML does not allow, such as a name with a
    // space, fails here.
    RETURN_IF_FAILED(CreateElement(m_document.Get(), AnsiToWideOrThrow(name), &element));
    ComPtr<IXMLDOMNode> appended;
    RETURN_IF_FAILED(parameters->appendChild(element.Get(), &appended));
    RETURN_HR_IF_NULL(E_FAIL, appended);
    const CBstr value(text);
    // The DOM escapes markup characters when it saves, so the text goes in raw, unlike the title,
    // which is pasted into XML source.
    RETURN_IF_FAILED(appended->put_text(value.Get()));
    return S_OK;
}
