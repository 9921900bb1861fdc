/*
 * Cuts a reply to its first line and splits that into codes and ratings, in two ways.
 * ReadReplyLine gathers the whole line for ParseReplyLine, while ReadReplyEntries feeds it piece
 * by piece to a TReplyEntryReader, whose stage and partial texts carry over from one piece to the
 * next. Feed hands on an entry only at the ":" after its rating, so Finish must follow the last
 * piece to deliver the final one.
 */
#include "core/reply_line.h"

#include <array>
#include <fstream>

std::string_view FirstReplyLine(std::string_view reply)
{
    // The length 3 keeps the NUL in the set; with no line end, npos makes substr take everything.
    return reply.substr(0, reply.find_first_of(std::string_view("\r\n\0", 3)));
}

std::optional<std::string> ReadReplyLine(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string line;
    std::array<char, 4096> piece{};
    for (;;) {
        file.read(piece.data(), piece.size());
        const auto got = static_cast<std::size_t>(file.gcount());
        // Reading past the end sets eofbit and failbit but not badbit, so a short last piece is
        // still used.
        if (file.bad())
            return std::nullopt;
        const std::string_view bytes(piece.data(), got);
        const std::string_view part = FirstReplyLine(bytes);
        line.append(part);
        // A line end was found: a file that starts with one gives an empty line, not nothing.
        if (part.size() < got)
            return line;
        if (got < piece.size())
            break;
    }
    // No line end: the file is one line, unless it was empty.
    if (line.empty())
        return std::nullopt;
    return line;
}

std::vector<TRatingEntry> ParseReplyLine(std::string_view line)
{
    std::vector<TRatingEntry> entries;
    auto colon = line.find(':');
    while (colon != std::string_view::npos) {
        const auto equals = line.find('=', colon + 1);
        if (equals == std::string_view::npos)
            break;
        const auto next = line.find(':', equals + 1);
        const auto ratingEnd = next == std::string_view::npos ? line.size() : next;
        // For "x:A:B=1=2:C" this adds code "A:B" with rating "1=2"; the last ":" then finds no "="
        // and ends the loop.
        entries.push_back({std::string(line.substr(colon + 1, equals - colon - 1)),
            std::string(line.substr(equals + 1, ratingEnd - equals - 1))});
        colon = next;
    }
    return entries;
}

void TReplyEntryReader::Feed(std::string_view bytes)
{
    for (const char byte : bytes) {
        switch (stage_) {
        case TStage::BeforeFirstColon:
            if (byte == ':')
                stage_ = TStage::Code;
            break;
        case TStage::Code:
            // A code runs to the first "=", and a ":" inside it is part of it.
            if (byte == '=') {
                stage_ = TStage::Rating;
            } else if (code_.size() < keep_) {
                code_ += byte;
            } else {
                // Set only by a byte beyond keep_, so a code of exactly keep_ bytes is still
                // handed on.
                codeTooLong_ = true;
            }
            break;
        case TStage::Rating:
            if (byte == ':') {
                Emit();
                stage_ = TStage::Code;
            } else if (rating_.size() < keep_) {
                rating_ += byte;
            }
            break;
        }
    }
}

void TReplyEntryReader::Finish()
{
    // A code without its "=" at the end of the line is no entry.
    if (stage_ == TStage::Rating)
        Emit();
    stage_ = TStage::BeforeFirstColon;
    code_.clear();
    rating_.clear();
    codeTooLong_ = false;
}

void TReplyEntryReader::Emit()
{
    if (!codeTooLong_)
        apply_(code_, rating_);
    code_.clear();
    rating_.clear();
    codeTooLong_ = false;
}

bool ReadReplyEntries(const std::string& path, std::size_t keep, const TReplyEntryReader::TApply& apply)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    TReplyEntryReader reader(keep, apply);
    std::array<char, 64 * 1024> piece{};
    for (;;) {
        file.read(piece.data(), piece.size());
        const auto got = static_cast<std::size_t>(file.gcount());
        if (file.bad())
            return false;
        const std::string_view bytes(piece.data(), got);
        const std::string_view part = FirstReplyLine(bytes);
        reader.Feed(part);
        // A short piece means the file's end. An empty file thus gives true with no entries.
        if (part.size() < got || got < piece.size())
            break;
    }
    reader.Finish();
    return true;
}
