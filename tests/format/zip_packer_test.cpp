// Packs real folders and reads the archive bytes back field by field, and through independent
// readers (Python's zipfile, Info-ZIP unzip) where they are installed.
#include "format/zip_packer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <chrono>
#include <cstdio>
#include <fstream>
#include <algorithm>
#include <map>
#include <string>

#include "platform/byte_io.h"

namespace glimwell {
namespace {

namespace fs = std::filesystem;

// Standard ZIP signatures, read little-endian: the local file header, the central directory header
// and the end of central directory record.
constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
// The stored name bytes of the frames entry, which the packer writes for the file that this test
// creates under a Unicode name. They are compared raw because the archive sets no UTF-8 flag.
const std::string kFramesName = "\xC2\xBC\xD6\xC6\xCE\xC4\xBC\xFE" "Temp";

// One archive entry as seen twice: the central directory fields, then the same fields from its
// local header, so the tests can require that both agree.
struct Entry {
    std::string name;
    std::uint16_t madeBy = 0, needed = 0, flags = 0, method = 0;
    std::uint32_t dosTime = 0, crc = 0, compressed = 0, size = 0, externalAttributes = 0, localOffset = 0;
    Bytes centralExtra, localExtra;
    std::uint16_t localNeeded = 0, localFlags = 0, localMethod = 0;
    std::uint32_t localDosTime = 0, localCrc = 0, localCompressed = 0, localSize = 0;
    Bytes data;  // inflated (or stored) content
};

Bytes Inflate(ByteView raw, std::size_t size) {
    // The buffer is one byte larger than the expected size. A stream that inflates to more than
    // the central size then leaves total_out above it, and the size check in ParseArchive fails.
    Bytes out(size + 1);
    z_stream s{};
    // Negative window bits select raw deflate, with no zlib header or trailer, which is what a ZIP
    // entry holds.
    inflateInit2(&s, -MAX_WBITS);
    s.next_in = const_cast<Bytef*>(raw.data());
    s.avail_in = static_cast<uInt>(raw.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    // A single Z_FINISH call over the whole input. Z_STREAM_END is required, so a truncated stream
    // fails the expectation.
    const int rc = inflate(&s, Z_FINISH);
    out.resize(s.total_out);
    inflateEnd(&s);
    EXPECT_EQ(rc, Z_STREAM_END);
    return out;
}

// Reads the archive as a reader that trusts only the central directory would, then checks each
// local header against it.
std::vector<Entry> ParseArchive(const Bytes& file) {
    std::vector<Entry> entries;
    EXPECT_GE(file.size(), 22u);
    if (file.size() < 22) return entries;
    // Assumes there is no archive comment, so the 22-byte end record sits at the very end of the
    // file. The comment length is checked to be 0 below.
    const std::size_t end = file.size() - 22;
    EXPECT_EQ(ReadU32At(file, end), kEndSignature);
    // Offset 10 holds the total entry count and offset 8 the count on this disk. In a single-disk
    // archive the two are equal.
    const std::uint16_t count = *ReadU16At(file, end + 10);
    EXPECT_EQ(ReadU16At(file, end + 8), count);
    const std::uint32_t cdSize = *ReadU32At(file, end + 12);
    const std::uint32_t cdOffset = *ReadU32At(file, end + 16);
    // The central directory must end exactly where the end record begins, with nothing between
    // them.
    EXPECT_EQ(cdOffset + cdSize, end);
    EXPECT_EQ(ReadU16At(file, end + 20), 0);  // no comment

    ByteReader cd(ByteView(file).subspan(cdOffset, cdSize));
    for (int i = 0; i < count; ++i) {
        Entry e;
        EXPECT_EQ(cd.U32(), kCentralSignature);
        e.madeBy = *cd.U16();
        e.needed = *cd.U16();
        e.flags = *cd.U16();
        e.method = *cd.U16();
        // The DOS time and date are two 16-bit fields read as one 32-bit value, which is enough to
        // compare the central and local copies.
        e.dosTime = *cd.U32();
        e.crc = *cd.U32();
        e.compressed = *cd.U32();
        e.size = *cd.U32();
        const std::uint16_t nameLength = *cd.U16(), extraLength = *cd.U16(), commentLength = *cd.U16();
        cd.Skip(4);  // disk number, internal attributes
        e.externalAttributes = *cd.U32();
        e.localOffset = *cd.U32();
        const ByteView name = *cd.Take(nameLength);
        e.name.assign(name.begin(), name.end());
        const ByteView extra = *cd.Take(extraLength);
        e.centralExtra.assign(extra.begin(), extra.end());
        // The entry comment is skipped, so the reader lands on the next central header.
        cd.Skip(commentLength);

        // The local fields are only compared against the central ones. The name and extra lengths
        // are the exception: they are needed to find where the data starts.
        ByteReader local(ByteView(file).subspan(e.localOffset));
        EXPECT_EQ(local.U32(), kLocalSignature);
        e.localNeeded = *local.U16();
        e.localFlags = *local.U16();
        e.localMethod = *local.U16();
        e.localDosTime = *local.U32();
        e.localCrc = *local.U32();
        e.localCompressed = *local.U32();
        e.localSize = *local.U32();
        const std::uint16_t localNameLength = *local.U16(), localExtraLength = *local.U16();
        const ByteView localName = *local.Take(localNameLength);
        EXPECT_EQ(std::string(localName.begin(), localName.end()), e.name);
        const ByteView localExtra = *local.Take(localExtraLength);
        e.localExtra.assign(localExtra.begin(), localExtra.end());
        // The data length comes from the central compressed size, not the local one. The local
        // sizes are compared separately by the tests.
        const ByteView raw = *local.Take(e.compressed);
        // Method 8 is deflate. Any other method is taken as stored bytes.
        e.data = e.method == 8 ? Inflate(raw, e.size) : Bytes(raw.begin(), raw.end());
        EXPECT_EQ(e.data.size(), e.size);
        // The zlib crc32 of the content must match the central CRC.
        EXPECT_EQ(crc32(0, e.data.data(), static_cast<uInt>(e.data.size())), e.crc);
        entries.push_back(std::move(e));
    }
    EXPECT_FALSE(cd.Failed());
    return entries;
}

class ZipPackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Steady-clock ticks plus the test name keep separate runs and tests out of each other's
        // folder. Anything left from an earlier run is removed first.
        root_ = fs::temp_directory_path() / ("glimwell_zip_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "src");
    }
    // Removes the whole tree after each test, including the archive.
    void TearDown() override { fs::remove_all(root_); }

    fs::path Source() const { return root_ / "src"; }
    // The archive is written beside the source folder, not inside it, so packing a folder never
    // takes in its own output.
    fs::path Archive() const { return root_ / "out.vx"; }

    static void Write(const fs::path& path, const Bytes& bytes) {
        // The temporary stream is flushed and closed at the end of the statement, before the
        // packer reads the file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    static Bytes Read(const fs::path& path) {
        Bytes bytes;
        EXPECT_TRUE(ReadWholeFile(path, bytes));
        return bytes;
    }

    fs::path root_;
};

Bytes FramesLike() {
    Bytes frames;
    // Separator bytes appended after each frame, copied as given.
    static const std::uint8_t kDelimiter[] = {0x0B, 0x16, 0x21, 0x0B, 0x16, 0x21, 0x6F, 0xDE, 0x4D, 0x0A};
    std::uint32_t seed = 7;
    // There are 40 frames of 3000 bytes plus 10 separator bytes each, 120400 bytes in all. Every
    // third byte comes from a linear congruential generator and the rest repeat the frame number,
    // so deflate can shrink the data without it being trivial.
    for (int frame = 0; frame < 40; ++frame) {
        for (int i = 0; i < 3000; ++i) {
            seed = seed * 1103515245u + 12345u;
            frames.push_back(i % 3 == 0 ? static_cast<std::uint8_t>(seed >> 24) : static_cast<std::uint8_t>(frame));
        }
        frames.insert(frames.end(), std::begin(kDelimiter), std::end(kDelimiter));
    }
    return frames;
}

TEST_F(ZipPackerTest, RecordingFolderGivesTheFixedHeaderFields) {
    const Bytes frames = FramesLike();
    const std::string config = "[\xCA\xD3\xC6\xB5\xC9\xE8\xD6\xC3]\r\n\xD6\xDC\xC6\xDA=125\r\n";
    const Bytes wave(300, 0x80);
    Write(Source() / u8"录制文件Temp", frames);
    Write(Source() / "Config", Bytes(config.begin(), config.end()));
    Write(Source() / "Music", wave);

    ZipPacker packer;
    std::vector<int> progress;
    packer.SetPackProgress([&](int p) { progress.push_back(p); });
    std::vector<std::pair<std::uint64_t, std::uint64_t>> bytes;
    packer.SetByteProgress([&](std::uint64_t done, std::uint64_t total) { bytes.emplace_back(done, total); });
    const Failure result = packer.PackFolder(Source(), Archive());
    ASSERT_FALSE(result) << result.code.message();
    // There is one report per entry as an integer percentage: 1 × 100 / 3 = 33, then 2 × 100 / 3 =
    // 66, then 100.
    EXPECT_EQ(progress, (std::vector<int>{33, 66, 100}));
    // By bytes: rising, one report per read step at least, ending at the total of the files.
    const std::uint64_t total = frames.size() + config.size() + wave.size();
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes.back(), std::make_pair(total, total));
    // The pairs sort by done first, so sorted order means done never falls from one report to the
    // next.
    EXPECT_TRUE(std::is_sorted(bytes.begin(), bytes.end()));
    // After a successful pack, no file with the .partial suffix is left beside the archive.
    EXPECT_FALSE(fs::exists(fs::path(Archive()) += ".partial"));

    const std::vector<Entry> entries = ParseArchive(Read(Archive()));
    std::map<std::string, Bytes> expected = {
        {kFramesName, frames}, {"Config", Bytes(config.begin(), config.end())}, {"Music", wave}};
    ASSERT_EQ(entries.size(), 3u);
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        // Every name must be one of the three expected. Because each name is erased at the end of
        // the loop, a repeated name fails here.
        ASSERT_EQ(expected.count(e.name), 1u);
        EXPECT_EQ(e.data, expected[e.name]);
        if (e.name == kFramesName) {
            // The frames data is redundant enough that deflate must make it smaller.
            EXPECT_LT(e.compressed, e.size);
        }
        // In the version made by, the high byte 11 names the host system and the low byte 23 means
        // spec version 2.3. The 20 in both needed fields means version 2.0.
        EXPECT_EQ(e.madeBy, 0x0B17);
        EXPECT_EQ(e.needed, 20);
        EXPECT_EQ(e.localNeeded, 20);
        EXPECT_EQ(e.flags, 0);  // no UTF-8 flag, no data descriptor, no option bits
        EXPECT_EQ(e.localFlags, 0);
        EXPECT_EQ(e.method, 8);
        EXPECT_EQ(e.localMethod, 8);
        // A nonzero DOS time shows that a modification time was written, and the local copy must
        // match it.
        EXPECT_NE(e.dosTime, 0u);
        EXPECT_EQ(e.localDosTime, e.dosTime);
        // CRC and sizes are put back into the local header.
        EXPECT_EQ(e.localCrc, e.crc);
        EXPECT_EQ(e.localCompressed, e.compressed);
        EXPECT_EQ(e.localSize, e.size);
        // 0x20 is the DOS archive attribute. A folder entry gets 0x10 instead.
        EXPECT_EQ(e.externalAttributes, 0x20u);

        // This is the extended timestamp extra field, id 0x5455. Its local data is a flags byte of
        // 7 (modify, access and create times present) plus three 4-byte times: 13 bytes after the
        // 4-byte header.
        ASSERT_EQ(e.localExtra.size(), 17u);
        EXPECT_EQ(ReadU16At(e.localExtra, 0), 0x5455);
        EXPECT_EQ(ReadU16At(e.localExtra, 2), 13);
        EXPECT_EQ(e.localExtra[4], 7);
        // The central copy carries the same flags byte but only the modify time, 5 bytes of data,
        // and that time must equal the local one.
        ASSERT_EQ(e.centralExtra.size(), 9u);
        EXPECT_EQ(ReadU16At(e.centralExtra, 0), 0x5455);
        EXPECT_EQ(ReadU16At(e.centralExtra, 2), 5);
        EXPECT_EQ(e.centralExtra[4], 7);
        EXPECT_EQ(ReadU32At(e.centralExtra, 5), ReadU32At(e.localExtra, 5));

#ifndef _WIN32
        struct stat info;
        // stat uses the name on disk, and the frames entry was written under its Unicode file
        // name.
        ASSERT_EQ(stat((Source() / (e.name == kFramesName ? "录制文件Temp" : e.name)).c_str(), &info), 0);
        // The local times hold the modify time at offset 5 and the access time at offset 9, in
        // whole seconds as stat reports them.
        EXPECT_EQ(ReadU32At(e.localExtra, 5), static_cast<std::uint32_t>(info.st_mtime));
        EXPECT_EQ(ReadU32At(e.localExtra, 9), static_cast<std::uint32_t>(info.st_atime));
#else
        // Within a minute of now: the files were written by this test.
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch()).count();
        // On Windows the third local time, at offset 13, is the creation time.
        EXPECT_NEAR(static_cast<double>(*ReadU32At(e.localExtra, 5)), static_cast<double>(now), 60.0);
        EXPECT_NEAR(static_cast<double>(*ReadU32At(e.localExtra, 13)), static_cast<double>(now), 60.0);
#endif
        expected.erase(e.name);
    }
}

TEST_F(ZipPackerTest, EmptyFileIsAnEmptyDeflatedEntry) {
    Write(Source() / u8"录制文件Temp", {});
    Write(Source() / "Config", Bytes{'x'});
    // ASSERT_FALSE on the returned Failure requires the pack to succeed.
    ASSERT_FALSE(ZipPacker().PackFolder(Source(), Archive()));
    const std::vector<Entry> entries = ParseArchive(Read(Archive()));
    ASSERT_EQ(entries.size(), 2u);
    for (const Entry& e : entries) {
        // Even an empty file is deflated rather than stored, unlike a folder entry.
        EXPECT_EQ(e.method, 8);
        if (e.name == kFramesName) {
            // Zero bytes still need a complete deflate stream, which the Z_STREAM_END check in
            // ParseArchive enforces.
            EXPECT_EQ(e.size, 0u);
        }
    }
}

TEST_F(ZipPackerTest, SubFoldersBecomeFolderEntriesWithTheirFiles) {
    Write(Source() / "a.txt", Bytes{'a'});
    fs::create_directory(Source() / "sub");
    Write(Source() / "sub" / "b.gz", Bytes{'b', 'b'});
    ZipPacker packer;
    std::vector<int> progress;
    packer.SetPackProgress([&](int p) { progress.push_back(p); });
    ASSERT_FALSE(packer.PackFolder(Source(), Archive()));
    // The folder entry counts as one of the three steps, which gives the same 33, 66, 100 as three
    // files would.
    EXPECT_EQ(progress, (std::vector<int>{33, 66, 100}));

    std::map<std::string, Entry> byName;
    for (Entry& e : ParseArchive(Read(Archive()))) byName[e.name] = e;
    ASSERT_EQ(byName.size(), 3u);
    // A folder becomes a stored entry whose name ends in a slash, with no data and the DOS
    // directory attribute 0x10.
    EXPECT_EQ(byName["sub/"].size, 0u);
    EXPECT_EQ(byName["sub/"].method, 0);
    EXPECT_EQ(byName["sub/"].externalAttributes, 0x10u);
    EXPECT_EQ(byName["sub/b.gz"].method, 0);  // already compressed: stored
    EXPECT_EQ(byName["sub/b.gz"].data, (Bytes{'b', 'b'}));
    EXPECT_EQ(byName["a.txt"].method, 8);
}

TEST_F(ZipPackerTest, FailuresReportTheReasonAndKeepAnEarlierArchive) {
    Write(Archive(), Bytes{'o', 'l', 'd'});

    // Packing a folder that does not exist fails, and the Failure names that folder.
    const Failure missing = ZipPacker().PackFolder(root_ / "nope", Archive());
    EXPECT_TRUE(missing);
    EXPECT_EQ(missing.path, root_ / "nope");

    // A destination whose parent folder is missing fails with no_such_file_or_directory, and the
    // Failure names the destination.
    const Failure noFolder = ZipPacker().PackFolder(Source(), root_ / "absent" / "x.vx");
    EXPECT_TRUE(noFolder);
    EXPECT_EQ(noFolder.code, std::errc::no_such_file_or_directory);
    EXPECT_EQ(noFolder.path, root_ / "absent" / "x.vx");

#ifndef _WIN32
    // An item that cannot be read as a file makes the pack fail half-way.
    Write(Source() / "a", Bytes(1000, 1));
    // A named pipe sits beside two readable files, and the pack fails on it.
    ASSERT_EQ(mkfifo((Source() / "pipe").c_str(), 0600), 0);
    Write(Source() / "z", Bytes(1000, 2));
    const Failure halfWay = ZipPacker().PackFolder(Source(), Archive());
    EXPECT_TRUE(halfWay);
    // The archive written before the failures keeps its three bytes, and no .partial file is left.
    EXPECT_EQ(Read(Archive()), (Bytes{'o', 'l', 'd'}));
    EXPECT_FALSE(fs::exists(fs::path(Archive()) += ".partial"));
#endif
}

// PackFiles reads only the files it is given (a user's file beside them stays out) and writes a
// new file, never cutting an existing one.
TEST_F(ZipPackerTest, PackFilesTakesOnlyTheNamedFilesIntoANewArchive) {
    Write(Source() / "Config", Bytes{'c'});
    Write(Source() / "frames", Bytes(500, 5));
    Write(Source() / "mine.txt", Bytes{'m'});
    fs::create_directories(Source() / "sub");
    // Names are relative to the source folder. Music does not exist and is skipped without failing
    // the pack.
    const std::vector<fs::path> names = {"frames", "Config", "Music"};  // Music is not there
    ASSERT_FALSE(ZipPacker().PackFiles(Source(), names, Archive()));
    const std::vector<Entry> entries = ParseArchive(Read(Archive()));
    ASSERT_EQ(entries.size(), 2u);
    // Entries follow the order of the names given.
    EXPECT_EQ(entries[0].name, "frames");
    EXPECT_EQ(entries[0].data, Bytes(500, 5));
    EXPECT_EQ(entries[1].name, "Config");

    // Packing again onto the existing archive fails, and the Failure names the archive.
    const Failure exists = ZipPacker().PackFiles(Source(), names, Archive());
    EXPECT_TRUE(exists);
    EXPECT_EQ(exists.path, Archive());
    EXPECT_EQ(ParseArchive(Read(Archive())).size(), 2u) << "an existing file is never cut";
}

TEST(ZipRulesTest, StoredNamesAndZip64Threshold) {
    // These extensions, in any letter case, are stored. Other names are not stored, including a
    // bare "zip" with no dot and extensions that only begin like a listed one.
    for (const char* name : {"a.Z", "a.z", "x.ZIP", "b.zoo", "c.arc", "d.LZH", "e.arj", "f.gz", "g.TGZ"})
        EXPECT_TRUE(IsStoredName(name)) << name;
    for (const char* name : {"Config", "Music", "zip", "a.gzip", "a.tar", "a.Zz"}) EXPECT_FALSE(IsStoredName(name)) << name;
    // The threshold lies between 4,000,000,000 and 0xFFF00000 (4,293,918,720). 0xFFFFFFFF is the
    // marker value that ZIP64 reserves in 32-bit fields, so that size also needs ZIP64.
    EXPECT_FALSE(EntryNeedsZip64(0));
    EXPECT_FALSE(EntryNeedsZip64(4000000000ull));
    EXPECT_TRUE(EntryNeedsZip64(0xFFFFFFFFull));
    EXPECT_TRUE(EntryNeedsZip64(0xFFF00000ull));  // deflate may grow it past the 32-bit field
}

// Python's zipfile and Info-ZIP's unzip must accept the archive and give back the exact bytes.
#ifndef _WIN32
TEST_F(ZipPackerTest, IndependentReadersAcceptTheArchive) {
    // Skips unless unzip is on the path and python3 is at that exact location.
    if (std::system("command -v unzip >/dev/null && test -x /usr/bin/python3") != 0) GTEST_SKIP() << "no unzip/python3";
    const Bytes frames = FramesLike();
    Write(Source() / u8"录制文件Temp", frames);
    Write(Source() / "Config", Bytes{'[', ']'});
    Write(Source() / "Music", Bytes(44, 0));
    ASSERT_FALSE(ZipPacker().PackFolder(Source(), Archive()));

    // -t tests every entry's CRC and -qq keeps it silent, so exit code 0 means no errors.
    EXPECT_EQ(std::system(("unzip -tqq '" + Archive().string() + "'").c_str()), 0);
    // With no UTF-8 flag, zipfile decodes names as cp437, so encoding them back gives the stored
    // bytes. Sorting by name keeps the output order fixed.
    const std::string script =
        "import sys, zipfile, zlib\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for i in sorted(z.infolist(), key=lambda i: i.filename):\n"
        "    print(i.filename.encode('cp437').hex(), i.file_size, zlib.crc32(z.read(i)))\n";
    const fs::path scriptPath = root_ / "read.py";
    std::ofstream(scriptPath) << script;
    FILE* pipe = popen(("/usr/bin/python3 '" + scriptPath.string() + "' '" + Archive().string() + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    EXPECT_EQ(pclose(pipe), 0);
    // Each line holds the name in hex, the size and the CRC. The frames name starts with a byte
    // above 0x7F, so it sorts after Config and Music.
    const std::string expected = "436f6e666967 2 " + std::to_string(crc32(0, reinterpret_cast<const Bytef*>("[]"), 2)) +
                                 "\n4d75736963 44 " + std::to_string(crc32(0, Bytes(44, 0).data(), 44)) +
                                 "\nc2bcd6c6cec4bcfe54656d70 " + std::to_string(frames.size()) + " " +
                                 std::to_string(crc32(0, frames.data(), static_cast<uInt>(frames.size()))) + "\n";
    EXPECT_EQ(output, expected);
}
#endif

}  // namespace
}  // namespace glimwell

namespace glimwell {
namespace {

// An entry past 4 GiB gets ZIP64 sizes; independent readers take it and the entry beside it. Packs over 4 GiB of zeros (a sparse file), so it runs only when
// GLIMWELL_LARGE_TESTS is set.
TEST_F(ZipPackerTest, EntriesPastFourGigabytesUseZip64) {
    if (!std::getenv("GLIMWELL_LARGE_TESTS")) GTEST_SKIP() << "set GLIMWELL_LARGE_TESTS=1 to pack 4 GiB";
    // 4 GiB plus 10 bytes, just past what a 32-bit size field can hold.
    constexpr std::uintmax_t kBig = 0x100000000ull + 10;
    Write(Source() / "big", {});
    // resize_file extends the empty file with zeros, so no data has to be written.
    fs::resize_file(Source() / "big", kBig);
    Write(Source() / "small", Bytes{'s'});
    ASSERT_FALSE(ZipPacker().PackFolder(Source(), Archive()));

    // The local header of "big" says version 45 and leaves its sizes to the ZIP64 field. The
    // archive itself stays small (zeros deflate well), so no ZIP64 end records are needed.
    const Bytes file = Read(Archive());
    // Finds the local header by its name followed by the little-endian id of the timestamp extra
    // field, then steps back over the 30 fixed header bytes that precede the name.
    const std::size_t localBig = FindBytes(file, Bytes{'b', 'i', 'g', 0x55, 0x54}) - 30;
    ASSERT_LT(localBig + 30, file.size());
    // Offset 4 is version needed, where 45 is the ZIP64 version. Offset 22 is the uncompressed
    // size, where 0xFFFFFFFF means the real size is in the ZIP64 extra field.
    EXPECT_EQ(ReadU16At(file, localBig + 4), 45);
    EXPECT_EQ(ReadU32At(file, localBig + 22), 0xFFFFFFFFu);
#ifndef _WIN32
    if (std::system("command -v unzip >/dev/null") == 0) {
        EXPECT_EQ(std::system(("unzip -tqq '" + Archive().string() + "'").c_str()), 0);
    }
    // Python must report the full size of big and read the small entry beside it intact.
    const std::string check = "/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                              "i = {x.filename: x for x in z.infolist()}; "
                              "assert i['big'].file_size == " + std::to_string(kBig) + "; "
                              "assert z.read('small') == b's'; "
                              "assert z.testzip() is None\" '" + Archive().string() + "'";
    EXPECT_EQ(std::system(check.c_str()), 0);
#endif
}

}  // namespace
}  // namespace glimwell
