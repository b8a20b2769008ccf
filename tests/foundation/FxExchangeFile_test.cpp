#include "foundation/FxExchangeFile.h"

#include "support/TemporaryRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ExchangeFolder {
    TemporaryRoot root;
    std::string Path(const char* name) const { return root.path() + "/" + name; }
};

void SetModifiedSecondsAgo(const std::string& path, int seconds)
{
    timespec times[2] {};
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW));
}

} // namespace

TEST(FxExchangeFile, ReplacesAPlantedLinkWithoutTouchingItsTarget)
{
    ExchangeFolder folder;
    std::string target = folder.Path("victim.txt");
    std::string answer = folder.Path("preset.qivo");
    ASSERT_TRUE(WriteWholeFile(target, "keep"));
    ASSERT_EQ(0, symlink(target.c_str(), answer.c_str()));

    ASSERT_TRUE(FxReplaceFile(answer.c_str(), "abc\0", 4, 0666));

    EXPECT_EQ("keep", ReadWholeFile(target));
    struct stat st {};
    ASSERT_EQ(0, lstat(answer.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0666u, st.st_mode & 0777u);
    EXPECT_EQ(std::string("abc\0", 4), ReadWholeFile(answer));
}

TEST(FxExchangeFile, ReplacesAnExistingFileWhole)
{
    ExchangeFolder folder;
    std::string answer = folder.Path("fxb.ini");
    ASSERT_TRUE(WriteWholeFile(answer, "a much longer old content"));
    ASSERT_TRUE(FxReplaceFile(answer.c_str(), "new", 3, 0600));
    EXPECT_EQ("new", ReadWholeFile(answer));
    EXPECT_FALSE(FxReplaceFile(folder.Path("missing/x").c_str(), "new", 3, 0600));
}

TEST(FxExchangeFile, ReadsOnlyFreshRegularAnswersOfTheCurrentUser)
{
    ExchangeFolder folder;
    std::string answer = folder.Path("sel.qivo");
    std::string other = folder.Path("other.qivo");
    std::string bytes, why;

    timespec started = FxFileClockNow();
    ASSERT_TRUE(WriteWholeFile(answer, "Command:0103"));
    EXPECT_TRUE(FxReadAnswerFile(answer.c_str(), 65535, started, bytes, &why)) << why;
    EXPECT_EQ("Command:0103", bytes);

    EXPECT_FALSE(FxReadAnswerFile(answer.c_str(), 11, started, bytes, &why));
    EXPECT_EQ("too large", why);

    SetModifiedSecondsAgo(answer, 5);
    EXPECT_FALSE(FxReadAnswerFile(answer.c_str(), 65535, started, bytes, &why));
    EXPECT_EQ("older than the request", why);
    EXPECT_TRUE(bytes.empty());

    ASSERT_TRUE(WriteWholeFile(other, "planted"));
    std::string link = folder.Path("link.qivo");
    ASSERT_EQ(0, symlink(other.c_str(), link.c_str()));
    EXPECT_FALSE(FxReadAnswerFile(link.c_str(), 65535, started, bytes, &why));
    EXPECT_EQ("symbolic link", why);

    ASSERT_TRUE(WriteWholeFile(folder.Path("empty.qivo"), ""));
    EXPECT_FALSE(FxReadAnswerFile(folder.Path("empty.qivo").c_str(), 65535, started, bytes, &why));
    EXPECT_EQ("empty", why);
    EXPECT_FALSE(FxReadAnswerFile(folder.Path("none.qivo").c_str(), 65535, started, bytes, &why));
    EXPECT_EQ("missing", why);

    if (geteuid() == 0) {
        ASSERT_EQ(0, chown(other.c_str(), 65534, 65534));
        EXPECT_FALSE(FxReadAnswerFile(other.c_str(), 65535, started, bytes, &why));
        EXPECT_EQ("owned by another user", why);
    }
}
