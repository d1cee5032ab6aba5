// OutputFile writes beside the target and replaces it only by a commit that succeeds: an
// existing target survives a discard, a destroyed file and a rename that fails (another program
// holding the target open, which Wine's renames never show, comes through a failing FileMoves).
#include "export/output_file.h"

#include <gtest/gtest.h>

#include "../support/zip_builder.h"

namespace glimwell {
namespace {

namespace fs = std::filesystem;

// Fails every rename as Windows does when the target is open in another program.
struct TargetHeldOpen : FileMoves {
    mutable int calls = 0;
    std::error_code Move(const fs::path&, const fs::path&, bool) const override {
        ++calls;
        return std::make_error_code(std::errc::permission_denied);
    }
};

Bytes Contents(const fs::path& file) {
    Bytes bytes;
    EXPECT_TRUE(ReadWholeFile(file, bytes)) << file;
    return bytes;
}

std::size_t FilesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// A rename that fails keeps the finished file under its temporary name: the export's work is
// not lost, and the target is as it was.
TEST(OutputFileTest, TheTargetChangesOnlyByACommitThatSucceeds) {
    enum class End { Commit, Discard, Destroy, CommitHeldOpen };
    struct Case {
        const char* name;
        End end;
        bool replaced;
        bool kept;
    };
    const Case cases[] = {
        {"commit", End::Commit, true, false},
        {"discard (cancel)", End::Discard, false, false},
        {"destroyed without commit (failure)", End::Destroy, false, false},
        {"rename refused", End::CommitHeldOpen, false, true},
    };
    const Bytes old = testing::ToBytes("the user's old video");
    for (const Case& c : cases) {
        testing::TempFolder folder("output");
        const fs::path target = folder.Path() / "old.webm";
        testing::WriteFile(target, old);
        TargetHeldOpen heldOpen;
        {
            OutputFile file(c.end == End::CommitHeldOpen ? static_cast<const FileMoves&>(heldOpen) : SystemFileMoves());
            ASSERT_TRUE(file.Open(target)) << c.name;
            EXPECT_EQ(file.Path(), target);
            EXPECT_EQ(file.TemporaryPath(), OutputTemporaryName(target, 1));
            EXPECT_EQ(Contents(target), old) << c.name << ": opening leaves the target alone";
            EXPECT_TRUE(file.Write(testing::ToBytes("new bytes, then a size patched")));
            EXPECT_TRUE(file.Seek(4));
            EXPECT_TRUE(file.Write(testing::ToBytes("BYTES")));
            switch (c.end) {
            case End::Commit:
                EXPECT_TRUE(file.Commit());
                EXPECT_TRUE(file.Commit()) << "a second commit does nothing";
                break;
            case End::Discard:
                file.Discard();
                break;
            case End::Destroy:
                break;
            case End::CommitHeldOpen:
                EXPECT_FALSE(file.Commit());
                EXPECT_EQ(file.Error(), std::make_error_code(std::errc::permission_denied));
                EXPECT_EQ(heldOpen.calls, 1);
                EXPECT_EQ(file.KeptPath(), OutputTemporaryName(target, 1));
                file.Discard();  // what a failed export does next: the kept file stays
                break;
            }
            EXPECT_EQ(file.Committed(), c.replaced) << c.name;
        }
        const Bytes written = testing::ToBytes("new BYTES, then a size patched");
        EXPECT_EQ(Contents(target), c.replaced ? written : old) << c.name;
        EXPECT_EQ(FilesIn(folder.Path()), c.kept ? 2u : 1u) << c.name << ": only a finished file is kept";
        if (c.kept) {
            EXPECT_EQ(Contents(OutputTemporaryName(target, 1)), written);
        }
    }
}

TEST(OutputFileTest, LeftoverTemporaryFilesAreNeitherUsedNorTouched) {
    testing::TempFolder folder("output");
    const fs::path target = folder.Path() / "clip.gif";
    const Bytes leftover = testing::ToBytes("from an export that was killed");
    testing::WriteFile(OutputTemporaryName(target, 1), leftover);
    OutputFile file;
    ASSERT_TRUE(file.Open(target));
    EXPECT_EQ(file.TemporaryPath(), OutputTemporaryName(target, 2));
    EXPECT_TRUE(file.Write(testing::ToBytes("GIF")));
    EXPECT_TRUE(file.Commit());
    EXPECT_EQ(Contents(target), testing::ToBytes("GIF"));
    EXPECT_EQ(Contents(OutputTemporaryName(target, 1)), leftover);
    // A folder that does not exist: Open fails with the system's reason and makes nothing.
    OutputFile missing;
    EXPECT_FALSE(missing.Open(folder.Path() / "none" / "x.webm"));
    EXPECT_TRUE(missing.Failed());
    EXPECT_FALSE(missing.Commit());
}

}  // namespace
}  // namespace glimwell
