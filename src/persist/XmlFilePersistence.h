#pragma once
#include <msxml.h>
#include <wrl/client.h>

#include <string>

#include "persist/PersistenceTypes.h"

// Values as child elements of the first "PARAMETERS" element of an XML document. The file is
// read at the first Read; a save builds a new document and writes it when the back end goes.
class CQKXMLFilePersistence : public CRefCountImpl<IQKPersistence> {
public:
    CQKXMLFilePersistence(const char* fileName, const char* title);
    ~CQKXMLFilePersistence() override;

    HRESULT Read(void* data, LONG size, const char* name, PersistKind kind, DWORD vt) override;
    HRESULT Write(const void* data, LONG size, const char* name, PersistKind kind,
                  DWORD vt) override;

    // Writes the built document to the file now and answers whether that worked; an existing
    // file stays as it was when it cannot be written. S_OK when nothing was written. A
    // writing back end that was not saved this way writes when it goes, without a result.
    HRESULT Save();

    // True when the file loads as a well-formed XML document.
    static bool IsXmlFile(const char* fileName);

private:
    enum Mode : LONG { MODE_UNUSED = 0, MODE_READING = 1, MODE_WRITING = 2 };

    HRESULT SelectMode(Mode requested);
    HRESULT ReadValue(void* data, LONG size, const char* name, PersistKind kind, DWORD vt);
    HRESULT WriteValue(const void* data, LONG size, const char* name, PersistKind kind, DWORD vt);
    // The text of the first child of "PARAMETERS" with the name, any case; empty if none.
    HRESULT FindValueText(const char* name, std::wstring* text);
    HRESULT AppendValueElement(const char* name, const std::wstring& text);
    HRESULT SaveDocument();

    const std::string m_fileName;
    const std::string m_title;
    Microsoft::WRL::ComPtr<IXMLDOMDocument> m_document;
    Mode m_mode = MODE_UNUSED;
    bool m_saved = false;
};
