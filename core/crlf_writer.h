#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>

class TByteSource;
class TOffsetMap;
class TOutputFile;

// Writes text the way the Windows C library writes a file in text mode: every line feed goes
// out as a carriage return and a line feed; every other byte as it is. Output is gathered in
// one large block so that the file sees few, large writes.
class TCrlfWriter {
public:
    // Large enough that system calls cost nothing next to the bytes, small enough that the
    // block stays in the processor's cache while the kernel copies it: a block as large as
    // the cache made a large rewrite nearly twice as slow.
    static constexpr std::size_t kDefaultBlockSize = std::size_t{64} << 10;

    explicit TCrlfWriter(TOutputFile& file, std::size_t block_size = kDefaultBlockSize);
    TCrlfWriter(const TCrlfWriter&) = delete;
    TCrlfWriter& operator=(const TCrlfWriter&) = delete;

    bool HasBuffer() const { return block_ != nullptr && raw_ != nullptr && expanded_ != nullptr; }

    // A run of a file at least this long is copied by the output file itself, inside the system
    // where it can; a shorter one goes through the block. On ext4 the kernel's copy costs as
    // much as the read and write through a block in the cache, and more in calls of a few
    // kilobytes; a file system that copies on the server or shares blocks gains at any length.
    static constexpr std::size_t kDirectCopyMinimum = std::size_t{1} << 20;

    // False once any write has failed; the failure sticks.
    bool Write(std::string_view text);
    // Writes the `size` bytes of `source` from `offset` on as a text-mode reading and this
    // writer would pass them: unchanged, but for a line feed without a carriage return before
    // it, which gets one. `bare_line_feeds` says whether the run may hold such line feeds; when
    // it does not, the bytes go out untouched, and a long run straight from file to file. The
    // run must not start with the line feed of a carriage return before it.
    bool CopyFrom(TByteSource& source, unsigned long long offset, unsigned long long size, bool bare_line_feeds);
    // Hands everything gathered so far to the file.
    bool Flush();

    // How many bytes the writer has taken so far, written or still gathered: where the next byte
    // goes in the output.
    unsigned long long Written() const { return handed_ + used_; }
    // From now on each carriage return that CopyFrom puts before a bare line feed is noted in
    // `map` as an insertion (null: not noted). Noting may throw std::bad_alloc.
    void NoteInsertionsIn(TOffsetMap* map) { insertions_ = map; }

private:
    void Put(char byte);
    // Adds `size` bytes as they are, handing each full block to the file.
    void Append(const char* data, std::size_t size);
    bool ReadInto(TByteSource& source, unsigned long long offset, std::size_t size);
    // Notes the carriage return that each bare line feed of `in`, read from `offset`, gets.
    void NoteInsertions(const char* in, std::size_t count, unsigned long long offset, bool after_cr);

    TOutputFile& file_;
    std::unique_ptr<char[]> block_;
    std::size_t blockSize_;
    // Where a run with bare line feeds is read, and expanded, before it joins the block: the
    // file then sees the same whole blocks as from any other run, where on Linux's ext4 writes
    // of the odd sizes that expansion gives cost a third more.
    std::unique_ptr<char[]> raw_;
    std::unique_ptr<char[]> expanded_;
    std::size_t rawSize_;
    std::size_t used_ = 0;
    unsigned long long handed_ = 0;
    TOffsetMap* insertions_ = nullptr;
    bool failed_ = false;
};
