/*
 * Keeps each value under its own name in one registry key, as text or, for blocks, as raw bytes.
 * Read and Write run ReadValue and WriteValue inside CallAtComBoundary; these pick the form by
 * kind and pass the work to the registry routines, whose plain false becomes E_FAIL. No key stays
 * open between calls.
 */
#include "persist/RegReadablePersistence.h"

#include "persist/RegistryRoutines.h"
#include "persist/TextValueCopy.h"
#include "persist/ValueText.h"
#include "platform/ComBoundary.h"
#include "platform/ResultMacros.h"

HRESULT CQKRegReadablePersistence::Read(void* data, LONG size, const char* name, PersistKind kind,
                                        DWORD vt) {
    // A null name is let through, as it stands for the key's default value.
    return CallAtComBoundary([&] { return ReadValue(data, size, name, kind, vt); });
}

HRESULT CQKRegReadablePersistence::Write(const void* data, LONG size, const char* name,
                                         PersistKind kind, DWORD vt) {
    return CallAtComBoundary([&] { return WriteValue(data, size, name, kind, vt); });
}

HRESULT CQKRegReadablePersistence::ReadValue(void* data, LONG size, const char* name,
                                             PersistKind kind, DWORD vt) {
    if (kind == PERSIST_BINARY) {
        // Must precede the cast: a size of -1 would become 4294967295 as a DWORD. An empty block
        // may come with a null pointer.
        if (size < 0 || (size > 0 && data == nullptr)) {
            return E_INVALIDARG;
        }
        return ReadRegistryBlock(m_root, m_subkey.c_str(), name, data, static_cast<DWORD>(size))
                   ? S_OK
                   : E_FAIL;
    }
    std::wstring text;
    if (!ReadRegistryText(m_root, m_subkey.c_str(), name, &text)) {
        return E_FAIL;
    }
    return CopyStoredText(text, data, size, kind, vt, nullptr);
}

HRESULT CQKRegReadablePersistence::WriteValue(const void* data, LONG size, const char* name,
                                              PersistKind kind, DWORD vt) {
    if (kind == PERSIST_BINARY) {
        if (size < 0 || (size > 0 && data == nullptr)) {
            return E_INVALIDARG;
        }
        return WriteRegistryBlock(m_root, m_subkey.c_str(), name, data, static_cast<DWORD>(size))
                   ? S_OK
                   : E_FAIL;
    }
    std::wstring text;
    // The text is complete before the key is opened, so a failed conversion leaves the stored
    // value alone.
    RETURN_IF_FAILED(TextToStore(data, size, kind, vt, &text));
    return WriteRegistryText(m_root, m_subkey.c_str(), name, text) ? S_OK : E_FAIL;
}
