#include "persist/TextValueCopy.h"

#include <cstring>

HRESULT CopyTextToBuffer(const std::string& text, void* data, LONG size) {
    if (data == nullptr) {
        return E_POINTER;
    }
    if (size < 1 || text.size() > static_cast<size_t>(size - 1)) {
        return E_FAIL;
    }
    memcpy(data, text.c_str(), text.size() + 1);
    return S_OK;
}
