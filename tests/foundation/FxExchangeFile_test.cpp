#include "foundation/FxExchangeFile.h"

#include "foundation/FxRegistry.h"
#include "foundation/FxRoot.h"
#include "support/OtherUser.h"
#include "support/TemporaryRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include <dlfcn.h>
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

// The calls that decide what a power cut leaves, recorded in order while `on` is set: "sync"
// and the path of the synced descriptor, "rename", its source and its target.
struct FileCalls {
    bool on = false;
    std::vector<std::vector<std::string>> calls;
};

FileCalls& Recorded()
{
    static FileCalls calls;
    return calls;
}

std::string DescriptorPath(int fd)
{
    char buffer[4096];
    const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

} // namespace

// The library's calls reach these first (the program's own definitions come before the C
// library's); each passes its call on.
extern "C" int fsync(int fd)
{
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    if (Recorded().on)
        Recorded().calls.push_back({ "sync", DescriptorPath(fd) });
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept
{
    static const auto real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
    if (Recorded().on)
        Recorded().calls.push_back({ "rename", from ? from : "", to ? to : "" });
    return real(from, to);
}

// A file renamed into place must be on the disk first: after a power cut the name could
// otherwise come back with an empty file.
TEST(FxExchangeFile, ExchangeAndSettingsFilesAreSyncedBeforeTheyAreRenamedIntoPlace)
{
    ExchangeFolder folder;
    const std::string answer = folder.Path("sel.qivo");
    const std::string lm = folder.Path("velquin-lm.reg"), cu = folder.Path("velquin-cu.reg");
    struct Case {
        const char* what;
        std::string path;
        std::function<bool()> write;
    } cases[] = {
        { "exchange file", answer, [&] { return FxReplaceFile(answer.c_str(), "abc", 4, FX_EXCHANGE_FILE_MODE); } },
        { "machine settings", lm,
            [&] {
                CFxRegistry store;
                return store.SetMode(0, 0, 0, lm.c_str(), cu.c_str()) == 1 && store.WriteDWORDLM("A", "b", 1) == 1 &&
                       store.SaveLM() == 1;
            } },
        { "user settings", cu,
            [&] {
                CFxRegistry store;
                return store.SetMode(0, 0, 0, lm.c_str(), cu.c_str()) == 1 && store.WriteStringCU("A", "b", "c") == 1 &&
                       store.SaveCU() == 1;
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorded() = FileCalls { true, {} };
        const bool written = c.write();
        const std::vector<std::vector<std::string>> calls = Recorded().calls;
        Recorded() = FileCalls {};
        ASSERT_TRUE(written);
        ASSERT_TRUE(std::filesystem::is_regular_file(c.path));
        size_t renamed = calls.size();
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i][0] == "rename" && calls[i][2] == c.path)
                renamed = i;
        ASSERT_LT(renamed, calls.size()) << "the file is renamed into place";
        const std::string temporary = calls[renamed][1];
        bool synced = false;
        for (size_t i = 0; i < renamed; ++i)
            synced = synced || (calls[i][0] == "sync" && calls[i][1] == temporary);
        EXPECT_TRUE(synced) << temporary << " is not synced before it is renamed";
    }
}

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

namespace {

// A root with the shared System folder as the install leaves it: open to every user, sticky.
struct SharedSystem {
    std::string root = FxRootPrefix();
    std::string system = root + "/Users/Shared/Velquin/Tavelline/System";
    SharedSystem()
    {
        std::filesystem::create_directories(system);
        chmod(system.c_str(), 01777);
        OpenFoldersToEveryone(root, system);
    }
    ~SharedSystem()
    {
        std::error_code ignored;
        std::filesystem::remove_all(system, ignored);
        std::filesystem::remove_all(root + "/x", ignored);
    }
};

} // namespace

TEST(FxUserExchangeFolder, IsAFolderOfTheUserClosedToOthersAndNeverALink)
{
    SharedSystem shared;
    const std::string own = shared.system + "/user-" + std::to_string(geteuid());
    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool taken;
        const char* why;
    };
    const Case cases[] = {
        { "missing: made", [] {}, true, "" },
        { "open to others: closed", [&] { mkdir(own.c_str(), 0777); chmod(own.c_str(), 0777); }, true, "" },
        { "a link to another folder", [&] { mkdir((shared.root + "/x").c_str(), 0700);
                                             symlink((shared.root + "/x").c_str(), own.c_str()); },
          false, "not a folder" },
        { "a file", [&] { WriteWholeFile(own, "x"); }, false, "not a folder" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(own);
        c.prepare();
        std::string why;
        const std::string folder = FxUserExchangeFolder(&why);
        EXPECT_EQ(folder, c.taken ? own : "");
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(FxUserExchangeFile("sel.qivo"), c.taken ? own + "/sel.qivo" : "");
        struct stat st {};
        if (c.taken) {
            ASSERT_EQ(0, lstat(own.c_str(), &st));
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(0700u, st.st_mode & 07777u);
        }
    }
    // No shared System folder, no user folder.
    std::filesystem::remove_all(shared.system);
    std::string why;
    EXPECT_EQ(FxUserExchangeFolder(&why), "");
    EXPECT_EQ(why, "the folder cannot be made");
}

TEST(FxUserExchangeFolder, TwoUsersNeverShareOrReachEachOthersFiles)
{
    FX_REQUIRE_OTHER_USER();
    SharedSystem shared;
    const std::string mine = FxUserExchangeFile("hp1.bmp");
    ASSERT_TRUE(FxReplaceFile(mine.c_str(), "footage", 7, FX_EXCHANGE_FILE_MODE));
    // Another user planting a folder under this user's name makes the folder unusable, never
    // a place this user's files go.
    const std::string planted = shared.system + "/user-" + std::to_string(geteuid() + 1);
    EXPECT_EQ(0, RunAsOtherUser([&] {
                  std::string why;
                  const std::string theirs = FxUserExchangeFile("hp1.bmp", &why);
                  if (theirs.empty() || theirs == mine || !FxReplaceFile(theirs.c_str(), "other", 5, FX_EXCHANGE_FILE_MODE))
                      return 1;
                  // This user's frames can be neither read nor replaced.
                  if (open(mine.c_str(), O_RDONLY) >= 0 || FxReplaceFile(mine.c_str(), "x", 1, 0666))
                      return 2;
                  return mkdir(planted.c_str(), 0777) == 0 && chmod(planted.c_str(), 0777) == 0 ? 0 : 3;
              }));
    EXPECT_EQ(ReadWholeFile(mine), "footage");
    ASSERT_EQ(0, seteuid(geteuid() + 1)) << "root acts as the user the folder was planted for";
    std::string why;
    const std::string folder = FxUserExchangeFolder(&why);
    ASSERT_EQ(0, seteuid(0));
    EXPECT_EQ(folder, "");
    EXPECT_EQ(why, "the folder belongs to another user");
}

TEST(FxReplaceFile, AFolderThatRefusesTheUserIsTheReasonGiven)
{
    FX_REQUIRE_OTHER_USER();
    ExchangeFolder folder;
    OpenFoldersToEveryone("/", folder.root.path());
    // Readable by everyone, writable by its owner only: a favourites folder of another user.
    ASSERT_EQ(0, chmod(folder.root.path().c_str(), 0755));
    const std::string existing = folder.Path("kept.qivt");
    ASSERT_TRUE(WriteWholeFile(existing, "old"));
    ASSERT_EQ(0, chmod(existing.c_str(), 0644));
    const struct {
        std::string path;
        int reason;
    } cases[] = {
        { folder.Path("new.qivt"), EACCES }, // nothing there to rewrite in place
        { existing, EACCES },                // there, and not this user's to rewrite
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.reason, RunAsOtherUser([&] {
                      errno = 0;
                      return FxReplaceFile(c.path.c_str(), "abc", 3, 0666) ? 0 : errno;
                  }));
    }
    EXPECT_EQ("old", ReadWholeFile(existing));
}
