#include "core/utf8.h"

std::size_t Utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

TUtf8Sequence FirstUtf8Sequence(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    const auto byte = [bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    const std::size_t length = Utf8SequenceLength(lead);
    if (length <= 1)
        return {length, length == 1 ? char32_t{lead} : char32_t{0}};
    if (bytes.size() < length)
        return {};
    // The lead's own bits, and the range of the second byte, which a few leads narrow to rule
    // out the overlong forms, the surrogates and what lies beyond U+10FFFF.
    char32_t character = lead & (0x7F >> length);
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead == 0xE0)
        low = 0xA0;
    else if (lead == 0xED)
        high = 0x9F;
    else if (lead == 0xF0)
        low = 0x90;
    else if (lead == 0xF4)
        high = 0x8F;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return {};
        character = (character << 6) | (next & 0x3F);
    }
    return {length, character};
}
