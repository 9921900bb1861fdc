#include "core/rated/pocket_query_zip.h"

#include <string_view>
#include <utility>

#include "core/ascii_case.h"
#include "core/rated/zip_rated_file.h"
#include "core/rated/zip_refusal.h"

bool IsPocketQueryZip(TOpenedFile& file)
{
    if (EndsWithIgnoringCase(file.path, ".zip"))
        return true;
    const std::string_view signature = file.start;
    // A member's record, the end record of an empty archive, the first part of a split archive,
    // and a spanned archive that fitted in one part.
    return signature == std::string_view("PK\x03\x04", 4) || signature == std::string_view("PK\x05\x06", 4)
        || signature == std::string_view("PK\x07\x08", 4) || signature == "PK00";
}

std::unique_ptr<TRatedFile> MakePocketQueryZip(TOpenedFile file, const TRatedFileSettings& settings)
{
    return std::make_unique<TZipRatedFile>(std::move(file), settings);
}
