/*
 * Stores and fetches single values as text in one section of an INI file through the Windows
 * profile calls. Read and Write check the name and run ReadValue or WriteValue inside
 * CallAtComBoundary; those turn text into typed data with CopyStoredText, or data into text with
 * TextToStore. An object serves one save at most, since the emptying of the section hangs on a
 * flag that is never set again.
 */
#include "persist/IniFilePersistence.h"

#include "persist/TextValueCopy.h"
#include "persist/ValueText.h"
#include "platform/ComBoundary.h"
#include "platform/ResultMacros.h"
#include "platform/TextConversion.h"

namespace {

// Texts longer than this less one arrive cut.
const DWORD kIniTextBufferSize = 260;

} // namespace

CQKIniFilePersistence::CQKIniFilePersistence(const char* fileName, const char* sectionName)
    : m_fileName(fileName), m_sectionName(sectionName) {}

HRESULT CQKIniFilePersistence::Read(void* data, LONG size, const char* name, PersistKind kind,
                                    DWORD vt) {
    // With a null key name the profile call would list the section's key names instead of reading
    // one.
    RETURN_HR_IF_NULL(E_POINTER, name);
    return CallAtComBoundary([&] { return ReadValue(data, size, name, kind, vt); });
}

HRESULT CQKIniFilePersistence::Write(const void* data, LONG size, const char* name,
                                     PersistKind kind, DWORD vt) {
    // With a null key name the profile call would delete the whole section.
    RETURN_HR_IF_NULL(E_POINTER, name);
    return CallAtComBoundary([&] { return WriteValue(data, size, name, kind, vt); });
}

HRESULT CQKIniFilePersistence::ReadValue(void* data, LONG size, const char* name, PersistKind kind,
                                         DWORD vt) {
    char text[kIniTextBufferSize] = {};
    const DWORD length = GetPrivateProfileStringA(m_sectionName.c_str(), name, nullptr, text,
                                                  kIniTextBufferSize, m_fileName.c_str());
    // A value's text cut to the buffer is not the stored value.
    if (kind == PERSIST_VALUE && length >= kIniTextBufferSize - 1) {
        // A text of 259 characters fits the buffer but returns 259 just as a cut one does, so it
        // is refused too; 258 is the longest accepted.
        return DISP_E_OVERFLOW;
    }
    // A missing key and an empty one are alike; binary values have no INI form.
    return CopyStoredText(std::string(text), data, size, kind, vt, nullptr);
}

HRESULT CQKIniFilePersistence::WriteValue(const void* data, LONG size, const char* name,
                                          PersistKind kind, DWORD vt) {
    if (m_firstWritePending) {
        // Cleared before the call, so the section is emptied at most once; a repeat would erase
        // values just saved.
        m_firstWritePending = false;
        if (!WritePrivateProfileStringA(m_sectionName.c_str(), nullptr, nullptr,
                                        m_fileName.c_str())) {
            return E_FAIL;
        }
    }
    if (kind == PERSIST_BINARY) {
        return E_NOTIMPL;
    }
    std::wstring text;
    RETURN_IF_FAILED(TextToStore(data, size, kind, vt, &text));
    return WritePrivateProfileStringA(m_sectionName.c_str(), name, WideToAnsiOrThrow(text).c_str(),
                                      m_fileName.c_str())
               ? S_OK
               : E_FAIL;
}
