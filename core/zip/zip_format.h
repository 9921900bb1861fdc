#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The byte layout of the archive's records, shared by the reader and the writer: signatures,
// fixed sizes, little-endian fields and the ZIP64 extra field.
namespace zip_format {

inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
inline constexpr std::uint32_t kDataDescriptorSignature = 0x08074b50;
inline constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
inline constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
inline constexpr std::uint32_t kEndSignature = 0x06054b50;

inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kCentralHeaderSize = 46;
inline constexpr std::size_t kZip64EndSize = 56; // without its extensible data
inline constexpr std::size_t kZip64LocatorSize = 20;
inline constexpr std::size_t kEndSize = 22; // without the archive comment
inline constexpr std::size_t kMaxCommentSize = 0xffff;

inline constexpr std::uint16_t kZip64ExtraId = 0x0001;
// What a 32-bit or 16-bit field holds when the real value is in the ZIP64 records.
inline constexpr std::uint32_t kZip64Marker32 = 0xffffffff;
inline constexpr std::uint16_t kZip64Marker16 = 0xffff;

// General purpose flags.
inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kFlagDeflateOptions = 0x0006;
inline constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
inline constexpr std::uint16_t kFlagUtf8 = 0x0800;
inline constexpr std::uint16_t kFlagMaskedDirectory = 0x2000;

inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflated = 8;
inline constexpr std::uint16_t kMethodAes = 99;

inline constexpr std::uint16_t kVersionDeflate = 20;
inline constexpr std::uint16_t kVersionZip64 = 45;

inline std::uint16_t Get16(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(
        static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

inline std::uint32_t Get32(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(Get16(bytes, at)) | static_cast<std::uint32_t>(Get16(bytes, at + 2)) << 16;
}

inline std::uint64_t Get64(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint64_t>(Get32(bytes, at)) | static_cast<std::uint64_t>(Get32(bytes, at + 4)) << 32;
}

inline void Put16(std::string& out, std::uint16_t value)
{
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>(value >> 8);
}

inline void Put32(std::string& out, std::uint32_t value)
{
    Put16(out, static_cast<std::uint16_t>(value & 0xffff));
    Put16(out, static_cast<std::uint16_t>(value >> 16));
}

inline void Put64(std::string& out, std::uint64_t value)
{
    Put32(out, static_cast<std::uint32_t>(value & 0xffffffff));
    Put32(out, static_cast<std::uint32_t>(value >> 32));
}

inline void Set16(std::string& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<char>(value & 0xff);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

inline void Set32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    Set16(bytes, at, static_cast<std::uint16_t>(value & 0xffff));
    Set16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// Where one extra field lies in a record's extra data: its header (id and size) at `begin`,
// its data after that, `size` bytes of it.
struct TExtraField {
    std::size_t begin = 0;
    std::size_t size = 0;
};

// The first field with `id` in `extra`. Extra data that stops being a list of whole fields
// (some writers pad with zeros) is searched only as far as it is one.
std::optional<TExtraField> FindExtraField(std::string_view extra, std::uint16_t id);

// `extra` with its ZIP64 field replaced by `field` (a whole field, header included, or nothing
// to drop it): in the old one's place, or in front when there was none.
std::string ReplaceZip64Field(std::string_view extra, std::string_view field);

} // namespace zip_format
