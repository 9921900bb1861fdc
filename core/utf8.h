#pragma once

#include <cstddef>
#include <string_view>

// Reading UTF-8 by the table of well-formed byte sequences in the Unicode standard: no overlong
// forms, no surrogates, nothing beyond U+10FFFF.

// How many bytes the sequence that `lead` begins takes: 1 for an ASCII byte, 2 to 4 for a lead
// byte, 0 for a byte that begins none (a continuation byte, C0, C1, F5 to FF).
std::size_t Utf8SequenceLength(unsigned char lead);

// One character of UTF-8: its code and how many bytes it takes.
struct TUtf8Sequence {
    std::size_t length = 0;
    char32_t character = 0;
};

// The well-formed sequence that `bytes` start with; length 0 when they start none (a sequence
// cut short included, and no bytes at all).
TUtf8Sequence FirstUtf8Sequence(std::string_view bytes);
