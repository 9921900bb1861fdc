#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "core/platform/file_layer.h"

// Reads a file the way the Windows C library reads one in text mode, made explicit so that
// every platform sees the same pieces: a carriage return directly followed by a line feed is
// dropped, every other byte (a lone carriage return, a NUL) is kept. The content comes in
// pieces that end after the next line feed or after kMaxPieceLength characters, whichever
// comes first, counted after the carriage returns have been dropped.
//
// The file is read in large blocks and split here, so that files of hundreds of megabytes
// stream quickly while only one block is ever held in memory.
class TTextFileReader {
public:
    // A line buffer of 20000 bytes less its terminator.
    static constexpr std::size_t kMaxPieceLength = 19999;
    // Large enough that system calls cost nothing next to the bytes, small enough that the
    // block stays in the processor's cache while the kernel copies it: a block as large as
    // the cache made a large rewrite nearly twice as slow.
    static constexpr std::size_t kDefaultBlockSize = std::size_t{64} << 10;

    enum class TResult { Piece, End, Error };

    // Takes the block buffer; check HasBuffer() before Open().
    explicit TTextFileReader(std::size_t block_size = kDefaultBlockSize);
    ~TTextFileReader();
    TTextFileReader(const TTextFileReader&) = delete;
    TTextFileReader& operator=(const TTextFileReader&) = delete;

    bool HasBuffer() const { return block_ != nullptr; }

    // Opens the file for reading; an empty path never opens.
    bool Open(const std::string& path);
    // Why Open or ReadPiece failed last, in the system's words; empty when nothing failed.
    const std::string& FailureReason() const { return failureReason_; }
    // Reads `file` from its start, which stays the caller's: it is not closed at the end, so that
    // the caller can go on with the same file, the one it checked, and close it itself.
    bool ReadFrom(std::FILE* file);
    // Reads `bytes`, which the caller keeps for as long as the reader reads them: a zip member
    // inflated into memory is read as its file on its own would be.
    bool ReadFromMemory(std::string_view bytes);
    // Which file is open, and which version of it: what a later replace of the file checks.
    bool Identify(TFileIdentity& identity) const;

    // Replaces `piece` with the next piece. At End and at Error `piece` holds nothing useful.
    // At End the file is closed, and every later call gives End again.
    TResult ReadPiece(std::string& piece);
    // The next piece, as ReadPiece gives it, but without its line feed and without copying it
    // where it need not: `text` shows the piece where it lies in the block when it lies there
    // whole, and in `spill` otherwise (a piece across two blocks, or one cut at kMaxPieceLength).
    // `line_feed` says whether the piece ended in a line feed. Both hold until the next call.
    // Most pieces of a GPX file are short lines, and copying each cost a scan a tenth of its time.
    TResult ReadPieceView(std::string_view& text, bool& line_feed, std::string& spill);

    // Where the last piece lies in the file, and how many bytes of it it took: its length, and
    // one more when it ends in a line feed whose carriage return was dropped. The pieces lie end
    // to end, so a carriage return that goes with a line feed is in the same piece as the line
    // feed.
    unsigned long long PieceOffset() const { return pieceOffset_; }
    std::size_t PieceFileLength() const { return static_cast<std::size_t>(consumed_ - pieceOffset_); }

private:
    void Close();
    // Keeps the unread bytes, moved to the front of the block, and reads more behind them.
    bool Refill();
    void Consume(std::size_t bytes)
    {
        begin_ += bytes;
        consumed_ += bytes;
    }

    std::unique_ptr<char[]> block_;
    std::size_t blockSize_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool atEof_ = false;
    bool ended_ = false;
    // The stream read: the one Open opened, held by ownedFile_, or the caller's from ReadFrom.
    std::FILE* file_ = nullptr;
    TOwnedFile ownedFile_;
    std::string failureReason_;
    bool fromMemory_ = false;
    std::string_view memory_;
    // Bytes of the file taken into pieces so far, and where the last piece began.
    unsigned long long consumed_ = 0;
    unsigned long long pieceOffset_ = 0;
};

// Makes room in `line` for a whole piece and its terminator up front, so that running out of
// memory shows at the start and not half-way through a file. False when there is no memory.
bool ReserveLineBuffer(std::string& line);
