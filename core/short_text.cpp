/*
 * Streams a short text by its stored length.
 */
#include "core/short_text.h"

#include <ostream>

std::ostream& operator<<(std::ostream& out, const TShortText& text)
{
    // A full 20-byte text has no terminator.
    return out << text.view();
}
