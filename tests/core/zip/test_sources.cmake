# The zip archive unit's tests, for the Linux and the Windows build alike.
set(zip_test_sources zip_archive_test.cpp zip_large_offsets_test.cpp zip_rewriter_test.cpp zip_test_support.h)
