#pragma once

#include <windows.h>

// For tests only: a stand-in for a drive that refuses to give the rewritten file the original's
// attributes and times. Some do (a FAT drive that Wine maps answers ERROR_GEN_FAILURE), and the
// rewrite must go on without them there but stop on any other failure. No drive that the tests
// can mount refuses, so while one of these lives, that one call (SetFileInformationByHandle
// with FileBasicInfo, in win32/file_replacement.cpp) fails with `error` instead of reaching the
// system. The program never makes one.
class TAttributeCopyFault {
public:
    explicit TAttributeCopyFault(DWORD error);
    ~TAttributeCopyFault();
    TAttributeCopyFault(const TAttributeCopyFault&) = delete;
    TAttributeCopyFault& operator=(const TAttributeCopyFault&) = delete;
};
