#pragma once

#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <string_view>

// A text of at most kCapacity bytes, held in place. Assigning a longer text keeps its first
// kCapacity bytes. The list holds a name and a rating of this length for every waypoint, so a
// file of a million waypoints costs one allocation per thousands of them instead of one each.
class TShortText {
public:
    static constexpr std::size_t kCapacity = 20;

    TShortText() = default;
    TShortText(std::string_view text) { Assign(text); }
    TShortText& operator=(std::string_view text)
    {
        Assign(text);
        return *this;
    }

    std::string_view view() const { return {bytes_, size_}; }
    operator std::string_view() const { return view(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t find(std::string_view text) const { return view().find(text); }

    friend bool operator==(const TShortText& text, std::string_view other) { return text.view() == other; }

private:
    void Assign(std::string_view text)
    {
        size_ = static_cast<unsigned char>(text.size() < kCapacity ? text.size() : kCapacity);
        if (size_ != 0)
            std::memcpy(bytes_, text.data(), size_);
    }

    char bytes_[kCapacity] = {};
    unsigned char size_ = 0;
};

std::ostream& operator<<(std::ostream& out, const TShortText& text);
