#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// Where the archive unit's bytes come from and go to. The unit opens no file by name: the caller
// holds its files through the platform's file layer and hands them in as these.

// Bytes that can be read at any offset, any number of times: an archive (whose end is read
// first), or the content of a replaced member (read twice when its sizes must precede it).
class TZipSource {
public:
    virtual ~TZipSource() = default;

    virtual std::uint64_t Size() const = 0;
    // Fills `data` with the `size` bytes at `offset`, or reports failure.
    virtual bool ReadAt(std::uint64_t offset, char* data, std::size_t size) = 0;
};

// Where written or inflated bytes go: the temporary copy that later takes the archive's place,
// or the file a member is inflated into. The same shape as the file layer's TOutputFile, so
// that one adapter of a line serves.
class TZipSink {
public:
    virtual ~TZipSink() = default;

    // Takes all of `data`, or reports failure.
    virtual bool Write(const char* data, std::size_t size) = 0;
};

// Bytes held in memory by the caller, for as long as the source is used.
class TZipMemorySource : public TZipSource {
public:
    explicit TZipMemorySource(std::string_view bytes) : bytes_(bytes) { }

    std::uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(std::uint64_t offset, char* data, std::size_t size) override;

private:
    std::string_view bytes_;
};

// A file the caller has opened for binary reading and keeps open (and closes) itself; its size
// is taken once, here, since an archive that changes while it is read is not one archive.
class TZipFileSource : public TZipSource {
public:
    explicit TZipFileSource(std::FILE* file);

    // False when the size could not be learnt; every read fails then.
    bool Valid() const { return valid_; }
    std::uint64_t Size() const override { return size_; }
    bool ReadAt(std::uint64_t offset, char* data, std::size_t size) override;
    // The system's words for why the last read failed, taken as it failed; empty when the
    // system said nothing (a file shorter than it was).
    const std::string& FailureReason() const { return failureReason_; }

private:
    std::FILE* file_;
    std::string failureReason_;
    std::uint64_t size_ = 0;
    bool valid_ = false;
};

// Keeps what it is given in memory: a member inflated to be scanned or rewritten.
class TZipStringSink : public TZipSink {
public:
    explicit TZipStringSink(std::string& bytes) : bytes_(bytes) { }
    bool Write(const char* data, std::size_t size) override;

private:
    std::string& bytes_;
};

// Discards what it is given and counts it: for checking a member without keeping its bytes.
class TZipCountingSink : public TZipSink {
public:
    bool Write(const char*, std::size_t size) override
    {
        count_ += size;
        return true;
    }
    std::uint64_t Count() const { return count_; }

private:
    std::uint64_t count_ = 0;
};
