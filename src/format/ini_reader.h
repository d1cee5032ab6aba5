// Reads the settings entry of a recording: INI text in GBK bytes, parsed by our own tolerant
// reader (any line ends, blank lines, spaces around names and values, missing keys) so that the
// result never depends on the system's code page. The parsed form holds the text once and only
// positions into it, so its size stays a small multiple of the text's, whatever the text holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glimwell {

// A settings entry is a few dozen bytes; a larger one than this is not ours and is not read.
inline constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

class IniReader {
public:
    // Text longer than kMaxSettingsBytes reads as empty: every value takes its default.
    explicit IniReader(std::string_view text);
    IniReader(const IniReader&) = delete;
    IniReader& operator=(const IniReader&) = delete;

    // The value of `key` in `section`; names are compared as GBK bytes with ASCII letters in
    // either case. Only the first section of that name counts, and its first such key; a line
    // without "=" is no key. One pair of matching quotes around a value is removed. Nothing
    // when the section or key is missing.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    std::string ValueOr(std::string_view section, std::string_view key, std::string_view fallback) const;

private:
    struct Span {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    struct Entry {
        std::uint32_t section = 0;  // index into sections_
        Span key;
        Span value;
    };
    std::string_view At(Span span) const { return std::string_view(text_).substr(span.offset, span.length); }

    std::string text_;
    std::vector<Span> sections_;
    std::vector<Entry> entries_;
};

// A setting's number: leading white space is skipped, then an optional sign and the decimal
// digits that follow are read (0 when there are none; the rest is ignored). Full-width digits
// count as digits. Values beyond the 32-bit range are held at its ends.
std::int32_t ParseIniNumber(std::string_view valueBytes);

}  // namespace glimwell
