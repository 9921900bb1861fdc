#pragma once

#include <objbase.h>

// COM for this thread, in the single-threaded apartment that the shell's functions (the file
// dialog, opening the home page) and the imaging component want, for as long as the object
// lives. A thread that already has COM, in any model, keeps it: all of these work in both.
class TComApartment {
public:
    TComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) { }
    ~TComApartment()
    {
        if (SUCCEEDED(result_))
            CoUninitialize();
    }
    TComApartment(const TComApartment&) = delete;
    TComApartment& operator=(const TComApartment&) = delete;

private:
    HRESULT result_;
};
