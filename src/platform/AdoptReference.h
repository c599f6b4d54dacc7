#pragma once
#include <wrl/client.h>

// An owner for a reference the caller already holds (an out field such as
// PIN_INFO::pFilter, or a new object that starts with one reference), adding none.
// mingw-w64's ComPtr::Attach adds a reference, unlike the Windows SDK's, so code that means
// "take over" must not call it.
template <class T> Microsoft::WRL::ComPtr<T> AdoptReference(T* pointer) {
    Microsoft::WRL::ComPtr<T> owner;
    *owner.GetAddressOf() = pointer;
    return owner;
}
