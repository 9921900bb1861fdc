#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the bytes of a rewrite's input went in its output, kept as the edits alone: a line that
// got a rating, and a carriage return put before a bare line feed. Between two edits the bytes
// lie as they lay, shifted by what the edits before them added. An index that points into a
// rewritten file (a GGZ's spans of its caches) is moved through it.
class TOffsetMap {
public:
    // The input's `input_length` bytes from `input_begin` on became the output's `output_length`
    // bytes from `output_begin` on. Edits come in input order, none inside another; an insertion
    // has an input length of 0 and stands before the input byte at `input_begin`. Throws
    // std::bad_alloc when there is no memory for it.
    void AddEdit(
        std::uint64_t input_begin, std::uint32_t input_length, std::uint64_t output_begin, std::uint32_t output_length);

    // The output place of the input byte at `offset`. A byte inside an edited line keeps its
    // distance from the line's start, and the line's last byte (its line feed) goes to the new
    // line's last byte, so that a span that ends with a line still ends with it.
    std::uint64_t NewPlace(std::uint64_t offset) const;
    // For the end of a span (one past its last byte): one past the new place of its last byte;
    // an empty span ends where it begins.
    std::uint64_t NewEnd(std::uint64_t begin, std::uint64_t end) const;

    std::size_t edits() const { return edits_.size(); }
    void Clear() { edits_.clear(); }

private:
    struct TEdit {
        std::uint64_t inputBegin;
        std::uint64_t outputBegin;
        std::uint32_t inputLength;
        std::uint32_t outputLength;
    };
    std::vector<TEdit> edits_;
};
