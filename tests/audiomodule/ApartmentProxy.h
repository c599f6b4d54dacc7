#pragma once
#include <windows.h>

// What a filter's rate control answered through a proxy from another apartment.
struct ProxiedRate {
    HRESULT hr = E_FAIL;       // the first failure on the way, S_OK when every call went through
    double rate = 0.0;         // the rate read back through the interface
    double dispatchRate = 0.0; // the rate read back by name through the interface's dispatch
};

// Creates a filter of class `clsid` through COM in a thread of the multithreaded apartment and
// puts `rate` to it from this (single-threaded) apartment: the proxy and stub between them
// are built from the registered type library, so they work only while its registration holds.
ProxiedRate PutRateThroughProxy(REFCLSID clsid, double rate);
