/*
 * Exercises opening by mode number, reading, writing and measuring, the bounded read of regular
 * files, and path lookup. Each test makes its files under the scratch root and then checks both
 * the return values and the state left in the object. Refusals count as much as successes here: a
 * failed call must leave no stream, no path and no old bytes behind.
 */
#include "foundation/FxFile.h"
#include "foundation/FxFileFind.h"
#include "foundation/FxRoot.h"

#include "common/TemporaryRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Scratch(const char* name)
{
    return FxRootPrefix() + "/" + name;
}

TEST(FxFile, ModesDecideHowThePathOpens)
{
    const std::string path = Scratch("modes.bin");
    ASSERT_TRUE(WriteWholeFile(path, "hello"));
    // The whole number decides: 1 and 4096 are refused alone but open together as 4097, while 64
    // opens and 65 does not.
    struct Case {
        unsigned mode;
        bool opens;
    } cases[] = { { 0, true }, { 64, true }, { 4097, true }, { 1, false }, { 4096, false }, { 65, false } };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteWholeFile(path, "hello"));
        CFxFile file;
        EXPECT_EQ(file.Open(path.c_str(), c.mode), c.opens) << c.mode;
        EXPECT_EQ(file.IsOpen(), c.opens) << c.mode;
    }
    CFxFile file;
    EXPECT_FALSE(file.Open(nullptr, 0));
}

TEST(FxFile, AFailedOpenClosesTheStreamItHeld)
{
    const std::string path = Scratch("held.bin");
    ASSERT_TRUE(WriteWholeFile(path, "abc"));
    CFxFile file;
    ASSERT_TRUE(file.Open(path.c_str(), 0));
    // The same object is opened again with a refused mode, so the stream from the first open must
    // be gone and the length reads 0.
    EXPECT_FALSE(file.Open(path.c_str(), 1));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetLength(), 0);
}

TEST(FxFile, WritesReadsAndMeasures)
{
    const std::string path = Scratch("data.bin");
    CFxFile out;
    ASSERT_TRUE(out.Open(path.c_str(), 4097));
    EXPECT_EQ(out.Write("0123456789", 10), 10u);
    out.Close();
    EXPECT_EQ(out.Write("x", 1), 0u);

    CFxFile in;
    ASSERT_TRUE(in.Open(path.c_str(), 64));
    char buffer[4];
    EXPECT_EQ(in.Read(buffer, 4), 4u);
    EXPECT_EQ(in.GetLength(), 10);
    EXPECT_EQ(in.Read(buffer, 4), 4u); // measuring keeps the position
    EXPECT_EQ(std::string(buffer, 4), "4567");
    // A null buffer yields 0 and must not move the position: 8 of the 10 bytes are consumed by
    // now, so the next request for 4 gets 2.
    EXPECT_EQ(in.Read(nullptr, 4), 0u);
    EXPECT_EQ(in.Read(buffer, 4), 2u);
}

TEST(FxFile, ReadsOnlyRegularFilesOnceNeverThroughALinkAndNeverWaitsOnAPipe)
{
    const std::string file = Scratch("regular.bin");
    const std::string pipe = Scratch("regular.pipe");
    const std::string linkToPipe = Scratch("regular.link");
    const std::string linkToFile = Scratch("regular.filelink");
    ASSERT_TRUE(WriteWholeFile(file, "0123456789"));
    // Nobody opens this pipe for writing, so a plain blocking open for reading would hang the
    // test.
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    ASSERT_EQ(0, symlink(pipe.c_str(), linkToPipe.c_str()));
    ASSERT_EQ(0, symlink(file.c_str(), linkToFile.c_str()));
    const struct {
        std::string path;
        size_t limit;
        bool read;
        const char* bytes;
        const char* why;
    } cases[] = {
        { file, 100, true, "0123456789", "" },
        { file, 3, true, "012", "" },
        { pipe, 100, false, "", "a named pipe" },
        { linkToPipe, 100, false, "", "a symbolic link" },
        { linkToFile, 100, false, "", "a symbolic link" },
        { "/dev/zero", 100, false, "", "not a regular file" },
        { FxRootPrefix(), 100, false, "", "a folder" },
        { Scratch("missing.bin"), 100, false, "", "missing" },
        { "", 100, false, "", "no path" },
    };
    for (const auto& c : cases) {
        // The old text shows that the output is replaced on success and emptied on refusal.
        std::string bytes = "old";
        std::string why;
        EXPECT_EQ(c.read, FxReadRegularFile(c.path.c_str(), c.limit, bytes, &why)) << c.path;
        EXPECT_EQ(c.bytes, bytes) << c.path;
        EXPECT_EQ(c.why, why) << c.path;
    }
    // mkfifo and symlink fail on names that exist, so a repeated run in the same root needs these
    // gone.
    unlink(linkToFile.c_str());
    unlink(linkToPipe.c_str());
    unlink(pipe.c_str());
}

TEST(FxFileFind, FindsFilesAndFolders)
{
    const std::string file = Scratch("found.txt");
    ASSERT_TRUE(WriteWholeFile(file, "x"));
    CFxFileFind find;
    EXPECT_TRUE(find.FindFile(FxRootPrefix().c_str()));
    EXPECT_TRUE(find.IsDirectory());
    EXPECT_TRUE(find.FindFile(file.c_str()));
    EXPECT_TRUE(find.IsRegularFile());
    EXPECT_EQ(find.GetFilePath(), file);
    // A failed lookup must also wipe what the successful one before it had stored.
    EXPECT_FALSE(find.FindFile((file + ".missing").c_str()));
    EXPECT_FALSE(find.IsFound());
    EXPECT_TRUE(find.GetFilePath().empty());
    EXPECT_FALSE(find.FindFile(nullptr));
}

} // namespace
