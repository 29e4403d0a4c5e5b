#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace Sql {

/// Counts what a statement writer writes.
struct TextLength {
    std::size_t size = 0;
    constexpr void operator()(std::string_view text) { size += text.size(); }
};

/// Holds what a statement writer writes, NUL-terminated.
template <std::size_t Length>
struct TextBuffer {
    std::array<char, Length + 1> chars{};
    std::size_t at = 0;
    constexpr void operator()(std::string_view text)
    {
        for (char c : text)
            chars[at++] = c;
    }
};

/// The text `Write` writes (a type whose call operator takes a sink and passes it pieces of
/// text), built at compile time: statements spelled from one list of names stay constant text.
template <typename Write>
constexpr auto statementText()
{
    constexpr std::size_t length = [] {
        TextLength counter;
        Write{}(counter);
        return counter.size;
    }();
    TextBuffer<length> buffer;
    Write{}(buffer);
    return buffer.chars;
}

} // namespace Sql
