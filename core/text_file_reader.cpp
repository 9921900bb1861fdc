#include "core/text_file_reader.h"

#include "core/byte_search.h"
#include "core/platform/file_layer.h"

#include <algorithm>
#include <cstring>
#include <new>

// A carriage return at the end of a block waits there for the byte after it, so a block must
// hold at least two bytes; with one, the refill behind the waiting byte reads nothing and looks
// like the end of the file.
TTextFileReader::TTextFileReader(std::size_t block_size)
    : block_(new (std::nothrow) char[std::max<std::size_t>(block_size, 2)]),
      blockSize_(std::max<std::size_t>(block_size, 2))
{
}

TTextFileReader::~TTextFileReader()
{
    Close();
}

void TTextFileReader::Close()
{
    ownedFile_.reset();
    file_ = nullptr;
    fromMemory_ = false;
}

bool TTextFileReader::Open(const std::string& path)
{
    if (path.empty() || file_ != nullptr)
        return false;
    ownedFile_.reset(OpenForReadingNoWait(path, &failureReason_));
    file_ = ownedFile_.get();
    if (file_ == nullptr)
        return false;
    // Our own block is the buffer; a second one inside the library would only copy twice.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    return true;
}

bool TTextFileReader::ReadFrom(std::FILE* file)
{
    if (file == nullptr || file_ != nullptr)
        return false;
    file_ = file;
    std::setvbuf(file_, nullptr, _IONBF, 0);
    return true;
}

bool TTextFileReader::ReadFromMemory(std::string_view bytes)
{
    if (file_ != nullptr || fromMemory_)
        return false;
    memory_ = bytes;
    fromMemory_ = true;
    return true;
}

bool TTextFileReader::Identify(TFileIdentity& identity) const
{
    return IdentifyOpenFile(file_, identity);
}

bool TTextFileReader::Refill()
{
    const std::size_t kept = end_ - begin_;
    if (kept > 0 && begin_ > 0)
        std::memmove(block_.get(), block_.get() + begin_, kept);
    begin_ = 0;
    end_ = kept;
    if (fromMemory_) {
        const std::size_t got = std::min(blockSize_ - end_, memory_.size());
        std::memcpy(block_.get() + end_, memory_.data(), got);
        memory_.remove_prefix(got);
        end_ += got;
        atEof_ = got == 0;
        return true;
    }
    const std::size_t got = std::fread(block_.get() + end_, 1, blockSize_ - end_, file_);
    end_ += got;
    if (got == 0) {
        if (std::ferror(file_)) {
            failureReason_ = LastSystemReason();
            return false;
        }
        atEof_ = true;
    }
    return true;
}

TTextFileReader::TResult TTextFileReader::ReadPiece(std::string& piece)
{
    piece.clear();
    pieceOffset_ = consumed_;
    if (ended_)
        return TResult::End;
    if (file_ == nullptr && !fromMemory_)
        return TResult::Error;

    for (;;) {
        std::size_t available = end_ - begin_;
        // A carriage return at the very end of the block can only be judged once the next byte
        // is known, so it waits for the next block.
        const bool lone_cr_waits = available == 1 && block_[begin_] == '\r' && !atEof_;
        if (available == 0 || lone_cr_waits) {
            if (atEof_ && available == 0) {
                if (!piece.empty())
                    return TResult::Piece;
                // Windows replaces no file that is open: a file read to its end is let go at
                // once, so that it can take its rewritten copy while the reader lives on.
                Close();
                ended_ = true;
                return TResult::End;
            }
            if (!Refill())
                return TResult::Error;
            continue;
        }

        const char* start = block_.get() + begin_;
        const std::size_t room = kMaxPieceLength - piece.size();
        // One byte past the room: a line feed there still fits when the carriage return before
        // it is dropped.
        const std::size_t window = std::min(available, room + 1);
        const auto* line_feed = static_cast<const char*>(std::memchr(start, '\n', window));
        if (line_feed != nullptr) {
            const std::size_t at = static_cast<std::size_t>(line_feed - start);
            const bool cr_before = at > 0 && start[at - 1] == '\r';
            if (at < room || (at == room && cr_before)) {
                piece.append(start, cr_before ? at - 1 : at);
                piece.push_back('\n');
                Consume(at + 1);
                return TResult::Piece;
            }
        }
        if (available > room) {
            // The piece is full, and the byte after it is known: a carriage return at its end
            // is not followed by a line feed, so it stays.
            piece.append(start, room);
            Consume(room);
            return TResult::Piece;
        }
        std::size_t take = available;
        if (start[available - 1] == '\r' && !atEof_)
            --take;
        piece.append(start, take);
        Consume(take);
        if (piece.size() == kMaxPieceLength)
            return TResult::Piece;
    }
}

bool ReserveLineBuffer(std::string& line)
{
    try {
        line.reserve(TTextFileReader::kMaxPieceLength + 1);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

TTextFileReader::TResult TTextFileReader::ReadPieceView(std::string_view& text, bool& line_feed, std::string& spill)
{
    // A piece that ends in a line feed within the block, and within the length of a piece, is
    // handed out where it lies, as ReadPiece would have copied it.
    if (!ended_ && (file_ != nullptr || fromMemory_) && begin_ < end_) {
        const char* start = block_.get() + begin_;
        const std::size_t window = std::min(end_ - begin_, kMaxPieceLength + 1);
        if (const std::size_t at = FindByte(start, window, '\n'); at < window) {
            const bool cr_before = at > 0 && start[at - 1] == '\r';
            if (at < kMaxPieceLength || (at == kMaxPieceLength && cr_before)) {
                pieceOffset_ = consumed_;
                text = std::string_view(start, cr_before ? at - 1 : at);
                line_feed = true;
                Consume(at + 1);
                return TResult::Piece;
            }
        }
    }
    const TResult result = ReadPiece(spill);
    line_feed = result == TResult::Piece && !spill.empty() && spill.back() == '\n';
    text = std::string_view(spill).substr(0, spill.size() - (line_feed ? 1 : 0));
    return result;
}
