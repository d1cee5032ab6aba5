// INI parsing over GBK bytes. A GBK character is one byte below 0x81 or a lead byte 0x81-0xFE
// with one trail byte; trail bytes may look like ASCII letters, brackets or '=', so every
// scan here steps over whole characters.
#include "format/ini_reader.h"

#include <algorithm>
#include <limits>

namespace glimwell {

namespace {

// GetPrivateProfileString fills a buffer of this many characters, terminator included.
constexpr std::size_t kMaxValueBytes = 10239;
constexpr unsigned char kFullWidthLead = 0xA3;  // GBK ０-９ are A3 B0 - A3 B9

// A lead byte 0x81-0xFE makes a two-byte character only when a trail byte 0x40-0xFE other than
// 0x7F follows. A lead at the end of the text, or before a byte outside that range, counts alone,
// so in "\x81=" the '=' (0x3D) stays a character of its own and is still found.
std::size_t CharLength(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x81 || lead > 0xFE || pos + 1 >= text.size()) return 1;
    const auto trail = static_cast<unsigned char>(text[pos + 1]);
    return trail >= 0x40 && trail <= 0xFE && trail != 0x7F ? 2 : 1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs are trimmed. Line breaks never reach here, because lines are split on CR
// and LF first.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Position of the first single-byte `wanted`, or npos; never a trail byte.
std::size_t FindChar(std::string_view text, char wanted) {
    // Stepping by whole characters keeps a trail byte equal to ']' (0x5D) inside a GBK character
    // from matching.
    for (std::size_t pos = 0; pos < text.size(); pos += CharLength(text, pos))
        if (text[pos] == wanted) return pos;
    return std::string_view::npos;
}

char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Equal sizes are required first, so b can be indexed at every position of a. Character boundaries
// come from a: two-byte characters must match exactly, and single bytes match with ASCII letters
// folded to upper case.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t pos = 0; pos < a.size();) {
        const std::size_t length = CharLength(a, pos);
        if (length == 2) {
            if (a.substr(pos, 2) != b.substr(pos, 2)) return false;
        } else if (FoldAscii(a[pos]) != FoldAscii(b[pos])) {
            return false;
        }
        pos += length;
    }
    return true;
}

// Cuts only between whole characters. If a two-byte character starts at byte 10238, it would end
// at 10240, past the limit, so the value ends at 10238 bytes instead of splitting it.
std::string_view CutToLimit(std::string_view value) {
    if (value.size() <= kMaxValueBytes) return value;
    std::size_t pos = 0;
    while (pos < value.size() && pos + CharLength(value, pos) <= kMaxValueBytes) pos += CharLength(value, pos);
    return value.substr(0, pos);
}

}  // namespace

IniReader::IniReader(std::string_view text) {
    // text_ stays empty and no sections are recorded, so every lookup gives nothing.
    if (text.size() > kMaxSettingsBytes) return;
    // A UTF-8 byte order mark at the start is dropped so it cannot become part of the first line.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    text_ = std::string(text);
    const std::string_view all(text_);
    // Spans are offsets into text_, which holds at most kMaxSettingsBytes, so they fit in 32 bits.
    // Every part passed here must be a view into `all`.
    const auto spanOf = [&](std::string_view part) {
        return Span{static_cast<std::uint32_t>(part.data() - all.data()), static_cast<std::uint32_t>(part.size())};
    };
    std::string_view rest = all;
    bool inSection = false;
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && rest[end] != '\r' && rest[end] != '\n') end += CharLength(rest, end);
        end = std::min(end, rest.size());
        const std::string_view line = Trim(rest.substr(0, end));
        rest.remove_prefix(end);
        while (!rest.empty() && (rest.front() == '\r' || rest.front() == '\n')) rest.remove_prefix(1);

        if (line.empty()) continue;
        if (line.front() == '[') {
            const std::size_t close = FindChar(line, ']');
            // The name is everything after '[' up to the first ']', or to the line end when there
            // is none, then trimmed: "[ Main ]x" names section "Main".
            sections_.push_back(spanOf(Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1))));
            inSection = true;
            continue;
        }
        if (!inSection) continue;  // keys before the first section belong to none
        const std::size_t equals = FindChar(line, '=');
        if (equals == std::string_view::npos) continue;  // not a key line: the key keeps its default
        const std::string_view key = Trim(line.substr(0, equals));
        std::string_view value = Trim(line.substr(equals + 1));
        // Quotes come off only as a matching pair on the trimmed value. A value wrapped in double
        // quotes loses them, while one that opens with '"' and ends with '\'' keeps both.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (key.empty()) continue;
        // The entry belongs to the section opened last. A section name may repeat, and each
        // occurrence gets its own index.
        entries_.push_back({static_cast<std::uint32_t>(sections_.size() - 1), spanOf(key), spanOf(CutToLimit(value))});
    }
}

std::optional<std::string> IniReader::Value(std::string_view section, std::string_view key) const {
    // Only the first section of a name counts, as with the system's profile reader.
    std::size_t first = 0;
    while (first < sections_.size() && !SameName(At(sections_[first]), section)) ++first;
    // Later sections of the same name keep their entries but are never searched.
    if (first == sections_.size()) return std::nullopt;
    // Entries are in file order, so the first matching key in that section wins.
    for (const Entry& entry : entries_)
        if (entry.section == first && SameName(At(entry.key), key)) return std::string(At(entry.value));
    return std::nullopt;
}

std::string IniReader::ValueOr(std::string_view section, std::string_view key, std::string_view fallback) const {
    return Value(section, key).value_or(std::string(fallback));
}

std::int32_t ParseIniNumber(std::string_view valueBytes) {
    std::string text;
    text.reserve(valueBytes.size());
    // Full-width digits (A3 B0 to A3 B9) become ASCII digits; every other character, one or two
    // bytes, is copied as it is.
    for (std::size_t pos = 0; pos < valueBytes.size();) {
        const std::size_t length = CharLength(valueBytes, pos);
        const auto lead = static_cast<unsigned char>(valueBytes[pos]);
        const auto trail = length == 2 ? static_cast<unsigned char>(valueBytes[pos + 1]) : 0;
        if (length == 2 && lead == kFullWidthLead && trail >= 0xB0 && trail <= 0xB9)
            text.push_back(static_cast<char>('0' + (trail - 0xB0)));
        else
            text.append(valueBytes.substr(pos, length));
        pos += length;
    }
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    std::int64_t magnitude = 0;
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        magnitude = std::min(kLimit, magnitude * 10 + (text[pos] - '0'));
    const std::int64_t value = negative ? -magnitude : std::min(magnitude, kLimit - 1);
    return static_cast<std::int32_t>(value);
}

}  // namespace glimwell
