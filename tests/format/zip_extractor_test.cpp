// Reading archives into memory: entries in order, damage, and the checks that refuse archives
// whose entries repeat a name, share their data or claim more than they may take.
#include <gtest/gtest.h>

#include "platform/byte_buffer.h"
#include "format/zip_extractor.h"
#include "support/zip_builder.h"

namespace glimwell {
namespace {

namespace fs = std::filesystem;
using testing::BuildZip;
using testing::TestZipEntry;
using testing::ToBytes;

// Two entries are built in memory. ForEachEntry visits them in archive order, and ReadCurrent,
// called inside the visit, streams that entry's data through a chunk callback.
TEST(ZipReaderTest, ReadsFromMemoryAndStopsAtDamage) {
    const Bytes zip = BuildZip({{"one", ToBytes("first")}, {"two", ToBytes("second")}});
    ZipReader reader{ByteView(zip)};
    ASSERT_TRUE(reader.IsOpen());
    std::vector<std::string> seen;
    // Both callbacks return true to keep going. The outer EXPECT_TRUE shows that ForEachEntry
    // reports success when the walk ends without damage.
    EXPECT_TRUE(reader.ForEachEntry([&](const ZipEntryInfo& entry) {
        Bytes data;
        EXPECT_TRUE(reader.ReadCurrent([&](ByteView chunk) {
            data.insert(data.end(), chunk.begin(), chunk.end());
            return true;
        }));
        seen.push_back(entry.name + "=" + std::string(data.begin(), data.end()));
        return true;
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"one=first", "two=second"}));

    // The second central directory header loses its signature: the first entry is still seen.
    Bytes bad = zip;
    std::size_t last = 0;
    // Finds the last central directory signature (50 4B 01 02). With two entries this is the
    // second header.
    for (std::size_t i = 0; i + 4 <= bad.size(); ++i)
        if (bad[i] == 0x50 && bad[i + 1] == 0x4B && bad[i + 2] == 0x01 && bad[i + 3] == 0x02) last = i;
    // Zeroing its first byte breaks that signature while the end record still claims two entries.
    bad[last] = 0;
    ZipReader damaged{ByteView(bad)};
    ASSERT_TRUE(damaged.IsOpen());
    // The callback always returns true, so only the damage can stop the walk: there is one visit,
    // and then ForEachEntry returns false.
    int visited = 0;
    EXPECT_FALSE(damaged.ForEachEntry([&](const ZipEntryInfo&) { return ++visited > 0; }));
    EXPECT_EQ(visited, 1);
}

TEST(ReadEntriesTest, ReadsWantedEntriesWithinTheirLimits) {
    // At 300 KiB, a spans more than one chunk, so its chunks must be joined. b is 500 bytes, under
    // its 1000-byte limit.
    const Bytes big(300 * 1024, 0x5A);  // several read chunks
    const Bytes big2(500, 0x11);
    struct Case {
        const char* label;
        Bytes zip;
        EntryRefusal archive;
        EntryRefusal first, second;
        std::size_t firstSize;
    };
    // Each case gives the archive-wide refusal, then each request's refusal, then the size read
    // for a. In "both read" the archive holds an entry nobody asked for and lists b before a, yet
    // the results still follow request order.
    const std::vector<Case> cases = {
        {"both read", BuildZip({{"other", ToBytes("x")}, {"b", big2}, {"a", big}}), EntryRefusal::None,
         EntryRefusal::None, EntryRefusal::None, big.size()},
        {"one missing", BuildZip({{"a", big}}), EntryRefusal::None, EntryRefusal::None, EntryRefusal::Missing,
         big.size()},
        {"claim over the limit", BuildZip({{"a", big}, {"b", Bytes(2000, 1)}}), EntryRefusal::None,
         EntryRefusal::None, EntryRefusal::OverLimit, big.size()},
        {"claim beyond what deflate can give", BuildZip({{"a", ToBytes("tiny"), true, 900000}}), EntryRefusal::None,
         EntryRefusal::OverLimit, EntryRefusal::Missing, 0},
        {"stored claim beyond its data", BuildZip({{"a", ToBytes("tiny"), false, 5}}), EntryRefusal::None,
         EntryRefusal::OverLimit, EntryRefusal::Missing, 0},
        {"claim below the data: stops at the claim", BuildZip({{"a", big, true, 1000}}), EntryRefusal::None,
         EntryRefusal::Damaged, EntryRefusal::Missing, 1000},
        {"repeated name", BuildZip({{"a", big}, {"b", big2}, {"a", ToBytes("again")}}), EntryRefusal::DuplicateName,
         EntryRefusal::DuplicateName, EntryRefusal::DuplicateName, 0},
        {"shared local header", BuildZip({{"a", big}, {"b", {}, true, {}, 0, 0}}), EntryRefusal::SharedData,
         EntryRefusal::SharedData, EntryRefusal::SharedData, 0},
        {"not an archive", ToBytes("PK\x03\x04 nothing more"), EntryRefusal::NotAnArchive,
         EntryRefusal::NotAnArchive, EntryRefusal::NotAnArchive, 0},
    };
    // a may take 1 MiB and b only 1000 bytes. A declared size above the limit, or above what the
    // stored or compressed data could give, is OverLimit. A declared size below the data is
    // Damaged, but the 1000 bytes read up to it are kept. A repeated name, shared data or a bare
    // local signature refuses the whole archive, and every request gets that same reason.
    const EntryRequest requests[] = {{"a", 1 << 20}, {"b", 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ZipReader reader{ByteView(c.zip)};
        const ReadEntriesResult result = ReadEntries(reader, requests);
        EXPECT_EQ(result.archive, c.archive);
        // There is one result per request, in request order, even when the archive is refused.
        ASSERT_EQ(result.entries.size(), 2u);
        EXPECT_EQ(result.entries[0].refusal, c.first);
        EXPECT_EQ(result.entries[1].refusal, c.second);
        EXPECT_EQ(result.entries[0].bytes.size(), c.firstSize);
        // b is compared byte for byte only when it was read.
        if (c.second == EntryRefusal::None) {
            EXPECT_EQ(result.entries[1].bytes, big2);
        }
    }
}

TEST(ReadEntriesTest, RefusesArchivesWithMoreEntriesThanARecordingHas) {
    std::vector<TestZipEntry> entries;
    // The archive holds 1100 empty stored entries, more than the reader takes, so it is refused as
    // a whole even though e1 is in it.
    for (int i = 0; i < 1100; ++i) entries.emplace_back("e" + std::to_string(i), Bytes{}, false);
    const Bytes zip = BuildZip(entries);
    ZipReader reader{ByteView(zip)};
    const EntryRequest requests[] = {{"e1", 10}};
    EXPECT_EQ(ReadEntries(reader, requests).archive, EntryRefusal::TooManyEntries);
}

}  // namespace
}  // namespace glimwell
