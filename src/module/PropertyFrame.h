#pragma once
#include <windows.h>
#include <ocidl.h>

#include <functional>

// A modal property frame for one object and the given pages, on the common controls'
// property sheet. A page that turns dirty enables Apply; OK and Apply apply every open page,
// Cancel applies nothing. Answers once the frame has closed and the pages are released.
// `createPage` makes the page of a class id.
using PageCreator = std::function<HRESULT(REFCLSID clsid, IPropertyPage** page)>;
HRESULT ShowPropertyFrame(HWND owner, const wchar_t* caption, IUnknown* object, const CAUUID& pages,
                          const PageCreator& createPage);
