#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/gpx_layout.h"
#include "core/offset_map.h"
#include "core/rated/opened_file.h"
#include "core/rated_file.h"
#include "core/zip/zip_archive.h"
#include "core/zip/zip_stream.h"

// What the rewrite of one data member did, for a member written after the data members (a GGZ's
// index, whose spans and CRCs follow its data files).
struct TDataMemberRewrite {
    std::size_t member = 0;  // its index in the archive
    bool rewritten = false;  // it got a rating and was rewritten; otherwise copied as it lay
    TOffsetMap map;          // where each old byte went, when the kind keeps maps and it was rewritten
    std::uint32_t crc32 = 0; // of the new content (the old one's when copied)
    std::uint64_t size = 0;
};

// A zip of GPX files as one run: its data members (the GPX members, by default every member whose
// name ends in ".gpx") scanned in member order into the one list, each that got a rating rewritten
// as the same GPX file on its own would be, straight into the new archive's deflate stream; every
// other member's compressed bytes copied as they lie; the new archive put in the old one's place
// by the safe replace. Members are inflated into memory, one at a time, never to disk.
//
// The archive is refused whole, before any name goes out and with a warning that says why (and
// which member, where it is one), when any member is encrypted, compressed by another method than
// deflate, of a size or CRC that does not match its records, overlapping another, or inflating
// past the bound; when it is split over several files, when its comment hides a second end
// record, when it holds bytes outside its members (a self-extracting program in front, say, which
// a rewrite would drop), and when its data members together inflate past the bound. Every member
// is checked before the service is asked, so nothing is replaced on the strength of a member that
// was never read.
//
// A kind of its own (a GGZ) says which members are data, checks what it needs while they are
// read, and names members that are written last, from what the data members' rewrites did.
class TZipRatedFile : public TRatedFile {
public:
    TZipRatedFile(TOpenedFile file, const TRatedFileSettings& settings);

    bool LoadNames(TWaypoints& list, TMessenger& messenger, const TWaitTurn& turn) final;
    bool WriteRatings(const TWaypoints& list, TPlacement placement, TMessenger& messenger, const TWaitTurn& turn) final;

protected:
    // Whether the member holds waypoints of the run.
    virtual bool IsDataMember(const TZipMember& member) const;
    // A data member's bytes while the load holds them, the `data`th data member; false refuses the
    // file, after a warning on `messenger`.
    virtual bool CheckDataMember(std::size_t data, std::string_view bytes, TMessenger& messenger);
    // Once every member was checked and every data member scanned; false refuses the file, after
    // a warning on `messenger`.
    virtual bool CheckLoaded(TMessenger& messenger);
    // The members whose content is written after every data member, in this order, and whose new
    // content the kind gives (LateContent). None by default.
    virtual std::vector<std::size_t> LateMembers() const;
    // The new content of the late member `member`, from what every data member's rewrite did (in
    // data member order) and the run's list. False fails the rewrite, after a warning on
    // `messenger`; the file stays as it was.
    virtual bool LateContent(std::size_t member, const std::vector<TDataMemberRewrite>& rewrites,
        const TWaypoints& list, TPlacement placement, std::string& content, TMessenger& messenger);

    const TZipArchive& Archive() const { return archive_; }
    const TZipLimits& Limits() const { return limits_; }
    // The members that IsDataMember took, in member order.
    const std::vector<std::size_t>& DataMembers() const { return dataIndices_; }
    // Inflates `member` into `bytes`; shows the refusal and gives false when it fails.
    bool InflateMember(std::size_t member, std::string& bytes, TMessenger& messenger) const;
    // The warning for `error` about `member` (empty: the whole archive); gives false.
    bool Refuse(TZipError error, const std::string& member, TMessenger& messenger) const;

private:
    // A data member: its place in the archive, how many waypoint names it gave, and the layout its
    // scan made for its rewrite.
    struct TDataMember {
        std::size_t index = 0;
        int names = 0;
        TGpxLayout layout;
    };

    bool Load(TWaypoints& list, TMessenger& messenger, const TWaitTurn& turn);
    bool CheckArchive(TMessenger& messenger, const TWaitTurn& turn);
    bool Rewrite(const TWaypoints& list, TPlacement placement, TMessenger& messenger, const TWaitTurn& turn);
    // Which data members hold a waypoint that got a rating.
    std::vector<bool> RatedMembers(const TWaypoints& list) const;
    // What stands for the bytes of a data member, for its layout.
    TFileIdentity MemberIdentity(std::size_t member) const;
    void LetGo();

    TOpenedFile file_;
    const std::string temporaryFolder_;
    const TZipLimits limits_;
    std::optional<TZipFileSource> source_;
    TZipArchive archive_;
    std::vector<TDataMember> data_;
    std::vector<std::size_t> dataIndices_;
};
