#include "core/rated/rated_kinds.h"

#include <array>

#include "core/rated/ggz_file.h"
#include "core/rated/gpx_file.h"
#include "core/rated/pocket_query_zip.h"

namespace {

// Tried in order: a kind that refines another (a zip of a particular shape) comes before it,
// and the GPX file, which takes anything, comes last.
constexpr std::array kKinds{
    TRatedKind{"GGZ", &IsGgzFile, &MakeGgzFile},
    TRatedKind{"pocket query zip", &IsPocketQueryZip, &MakePocketQueryZip},
    TRatedKind{"GPX file", &IsGpxFile, &MakeGpxFile},
};

} // namespace

const TRatedKind& RecogniseKind(TOpenedFile& file)
{
    for (const TRatedKind& kind : kKinds) {
        if (kind.recognises(file))
            return kind;
    }
    return kKinds.back();
}
