/*
 * Checks how files are exchanged with another process through the disk: replacing a file whole,
 * accepting only a fresh answer of the current user, and choosing a private folder for such files.
 * The tests build real folders, links, modes and owners and look at the results with lstat, so
 * that links are seen as links. For the order of disk operations, fsync and rename are replaced by
 * recording versions that pass each call on. Tests that need a second user act through
 * RunAsOtherUser or by switching the effective user as root.
 */
#include "foundation/FxExchangeFile.h"

#include "common/TemporaryRoot.h"
#include "foundation/FxRegistry.h"
#include "foundation/FxRoot.h"
#include "support/OtherUser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives a test its own temporary root and builds paths directly below it.
struct ExchangeFolder {
    TemporaryRoot root;
    std::string Path(const char* name) const { return root.path() + "/" + name; }
};

// Moves both file times back from the present. The link itself would be changed, not its target. A
// failed assertion here ends only this helper, and the calling test goes on.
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
    // Off by default, so that file calls made outside the measured stretch leave no entries.
    bool on = false;
    std::vector<std::vector<std::string>> calls;
};

// A static inside the function is built at first use, so the list exists whichever code calls
// fsync or rename first.
FileCalls& Recorded()
{
    static FileCalls calls;
    return calls;
}

// Finds the name behind a descriptor through its link in /proc. readlink writes no terminating
// zero, so the string is built from the returned length; a failure gives an empty string.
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
    // RTLD_NEXT skips this definition and finds the following one, the C library's. A plain call
    // to fsync here would call itself without end.
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    if (Recorded().on)
        Recorded().calls.push_back({ "sync", DescriptorPath(fd) });
    return real(fd);
}

// noexcept matches the C library's own declaration. Null names are recorded as empty strings, as a
// std::string cannot be built from null, and are passed on unchanged.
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
    // Each way of writing must keep the same order, so each case supplies its own write and names
    // the file that has to appear.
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
        // Recording starts with an empty list right before the write and stops right after it, and
        // the calls are copied first because the reset discards them.
        Recorded() = FileCalls { true, {} };
        const bool written = c.write();
        const std::vector<std::vector<std::string>> calls = Recorded().calls;
        Recorded() = FileCalls {};
        ASSERT_TRUE(written);
        ASSERT_TRUE(std::filesystem::is_regular_file(c.path));
        // The size of the list stands for "no such rename". Otherwise the index of the last rename
        // onto the wanted path is kept.
        size_t renamed = calls.size();
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i][0] == "rename" && calls[i][2] == c.path)
                renamed = i;
        ASSERT_LT(renamed, calls.size()) << "the file is renamed into place";
        const std::string temporary = calls[renamed][1];
        // Only a sync of the very file that was renamed, and at an earlier index, counts. A sync
        // of another file, or one after the rename, leaves this false.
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

    // The length of 4 takes in the zero byte, so the content must be handled as bytes and not as a
    // C string.
    ASSERT_TRUE(FxReplaceFile(answer.c_str(), "abc\0", 4, 0666));

    EXPECT_EQ("keep", ReadWholeFile(target));
    struct stat st {};
    // lstat does not follow links, so a link left in place would show as a link and fail the next
    // check.
    ASSERT_EQ(0, lstat(answer.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mode must come out exactly as asked: with a usual umask of 022, a mode passed only to
    // open would end as 0644.
    EXPECT_EQ(0666u, st.st_mode & 0777u);
    EXPECT_EQ(std::string("abc\0", 4), ReadWholeFile(answer));
}

TEST(FxExchangeFile, ReplacesAnExistingFileWhole)
{
    ExchangeFolder folder;
    std::string answer = folder.Path("fxb.ini");
    // The old content is longer than the new one, so writing over it without cutting the file
    // would leave a tail behind.
    ASSERT_TRUE(WriteWholeFile(answer, "a much longer old content"));
    ASSERT_TRUE(FxReplaceFile(answer.c_str(), "new", 3, 0600));
    EXPECT_EQ("new", ReadWholeFile(answer));
    // A folder that does not exist is not created; the call fails.
    EXPECT_FALSE(FxReplaceFile(folder.Path("missing/x").c_str(), "new", 3, 0600));
}

TEST(FxExchangeFile, ReadsOnlyFreshRegularAnswersOfTheCurrentUser)
{
    ExchangeFolder folder;
    std::string answer = folder.Path("sel.qivo");
    std::string other = folder.Path("other.qivo");
    std::string bytes, why;

    // Taken before the file is written, since an answer counts as fresh only if it is not older
    // than the request.
    timespec started = FxFileClockNow();
    ASSERT_TRUE(WriteWholeFile(answer, "Command:0103"));
    EXPECT_TRUE(FxReadAnswerFile(answer.c_str(), 65535, started, bytes, &why)) << why;
    EXPECT_EQ("Command:0103", bytes);

    // The content has 12 bytes, one more than the limit of 11.
    EXPECT_FALSE(FxReadAnswerFile(answer.c_str(), 11, started, bytes, &why));
    EXPECT_EQ("too large", why);

    SetModifiedSecondsAgo(answer, 5);
    EXPECT_FALSE(FxReadAnswerFile(answer.c_str(), 65535, started, bytes, &why));
    EXPECT_EQ("older than the request", why);
    // A refusal must not leave bytes of an earlier answer in the caller's string.
    EXPECT_TRUE(bytes.empty());

    ASSERT_TRUE(WriteWholeFile(other, "planted"));
    std::string link = folder.Path("link.qivo");
    // The target is a fresh regular file of the same user, so the link alone can be the reason for
    // the refusal.
    ASSERT_EQ(0, symlink(other.c_str(), link.c_str()));
    EXPECT_FALSE(FxReadAnswerFile(link.c_str(), 65535, started, bytes, &why));
    EXPECT_EQ("symbolic link", why);

    ASSERT_TRUE(WriteWholeFile(folder.Path("empty.qivo"), ""));
    EXPECT_FALSE(FxReadAnswerFile(folder.Path("empty.qivo").c_str(), 65535, started, bytes, &why));
    EXPECT_EQ("empty", why);
    EXPECT_FALSE(FxReadAnswerFile(folder.Path("none.qivo").c_str(), 65535, started, bytes, &why));
    EXPECT_EQ("missing", why);

    // Only root can give a file away, so this part runs for root alone. The file is still fresh,
    // which leaves its owner as the reason.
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
    // Built from root, which must therefore be declared before it: members are initialised in the
    // order of their declaration.
    std::string system = root + "/Users/Shared/Velquin/Tavelline/System";
    SharedSystem()
    {
        std::filesystem::create_directories(system);
        // Set by chmod because the umask narrows the mode of folders that create_directories
        // makes.
        chmod(system.c_str(), 01777);
        OpenFoldersToEveryone(root, system);
    }
    ~SharedSystem()
    {
        // The overload with an error code is used because an exception leaving a destructor would
        // end the program.
        std::error_code ignored;
        std::filesystem::remove_all(system, ignored);
        std::filesystem::remove_all(root + "/x", ignored);
    }
};

} // namespace

// Points XDG_RUNTIME_DIR at a folder for the life of the object, and puts the old value back.
struct RuntimeFolder {
    std::string old;
    // Tells an unset variable from an empty one, since old is "" for both and only a variable that
    // was set may be set again.
    bool had = false;
    explicit RuntimeFolder(const std::string& folder)
    {
        const char* value = std::getenv("XDG_RUNTIME_DIR");
        had = value != nullptr;
        old = value ? value : "";
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    ~RuntimeFolder()
    {
        if (had)
            setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
};

TEST(FxUserExchangeFolder, IsAFolderOfTheUserClosedToOthersAndNeverALink)
{
    SharedSystem shared;
    const std::string own = shared.system + "/user-" + std::to_string(geteuid());
    const std::string runtime = shared.root + "/run";
    ASSERT_EQ(0, mkdir(runtime.c_str(), 0700));
    const RuntimeFolder pointed(runtime);
    const std::string fallback = runtime + "/velquin-tavelline";
    const std::string warning = "warning: exchange folder \"" + own + "\" cannot be used (not a folder); using \"" +
                                fallback + "\" instead\n";
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string folder;
        std::string said;  // on standard error: which folder stands in, and why; once
    };
    // The order matters. The link case prints the warning, and the file case after it falls back
    // to the same folder and must stay silent, because the message is given once.
    const Case cases[] = {
        { "missing: made", [] {}, own, "" },
        { "open to others: closed", [&] { mkdir(own.c_str(), 0777); chmod(own.c_str(), 0777); }, own, "" },
        { "a link to another folder", [&] { mkdir((shared.root + "/x").c_str(), 0700);
                                             symlink((shared.root + "/x").c_str(), own.c_str()); },
          fallback, warning },
        { "a file", [&] { WriteWholeFile(own, "x"); }, fallback, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all deletes a link itself and not the folder it points to, so each case starts
        // without a user folder and without a fallback.
        std::filesystem::remove_all(own);
        std::filesystem::remove_all(fallback);
        c.prepare();
        std::string why;
        testing::internal::CaptureStderr();
        const std::string folder = FxUserExchangeFolder(&why);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        EXPECT_EQ(folder, c.folder);
        // Falling back is a success: the reason stays empty and the switch is told on standard
        // error only.
        EXPECT_EQ(why, "");
        EXPECT_EQ(FxUserExchangeFile("sel.qivo"), c.folder + "/sel.qivo");
        struct stat st {};
        ASSERT_EQ(0, lstat(c.folder.c_str(), &st));
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask 07777 also takes in the setuid, setgid and sticky bits, so the mode must be
        // 0700 and nothing more.
        EXPECT_EQ(0700u, st.st_mode & 07777u);
    }
    // No shared System folder: nothing is installed, and no folder stands in.
    std::filesystem::remove_all(shared.system);
    std::string why;
    EXPECT_EQ(FxUserExchangeFolder(&why), "");
    EXPECT_EQ(why, "the folder cannot be made");
    std::filesystem::remove_all(runtime);
}

TEST(FxUserExchangeFolder, WithoutAPrivateRuntimeFolderAFolderBelowTheHomeStandsIn)
{
    SharedSystem shared;
    const std::string own = shared.system + "/user-" + std::to_string(geteuid());
    ASSERT_TRUE(WriteWholeFile(own, "taken"));
    const passwd* entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    // Copied at once, because getpwuid returns static storage that a later call may overwrite.
    const std::string home = entry->pw_dir;
    const std::string fallback = home + "/.local/state/velquin-tavelline";
    // This is the real home of the user running the test, so a folder that was there before must
    // not be deleted at the end.
    const bool existed = std::filesystem::exists(fallback);
    // A runtime folder open to others is not the user's private one.
    const std::string open = shared.root + "/open-run";
    ASSERT_EQ(0, mkdir(open.c_str(), 0700));
    ASSERT_EQ(0, chmod(open.c_str(), 0755));
    // A folder with mode 0755, a relative path and an empty value must each be passed over, with
    // nothing created below them.
    for (const char* runtime : {open.c_str(), "relative/run", ""}) {
        SCOPED_TRACE(runtime);
        const RuntimeFolder pointed(runtime);
        EXPECT_EQ(FxUserExchangeFolder(), fallback);
        EXPECT_FALSE(std::filesystem::exists(std::string(runtime) + "/velquin-tavelline"));
    }
    struct stat st {};
    ASSERT_EQ(0, lstat(fallback.c_str(), &st));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(0700u, st.st_mode & 07777u);
    if (!existed)
        std::filesystem::remove_all(fallback);
    std::filesystem::remove_all(open);
}

TEST(FxUserExchangeFolder, TwoUsersNeverShareOrReachEachOthersFiles)
{
    FX_REQUIRE_OTHER_USER();
    SharedSystem shared;
    const std::string mine = FxUserExchangeFile("hp1.bmp");
    ASSERT_TRUE(FxReplaceFile(mine.c_str(), "footage", 7, FX_EXCHANGE_FILE_MODE));
    // Another user planting a folder under a user's name never makes it a place that user's
    // files go: a private folder of that user's own stands in.
    const uid_t victim = geteuid() + 1;
    const std::string planted = shared.system + "/user-" + std::to_string(victim);
    // The numbers returned tell which step failed: 1 for the other user's own file, 2 for reaching
    // this user's file, 3 for planting the folder.
    EXPECT_EQ(0, RunAsOtherUser([&] {
                  std::string why;
                  const std::string theirs = FxUserExchangeFile("hp1.bmp", &why);
                  if (theirs.empty() || theirs == mine || !FxReplaceFile(theirs.c_str(), "other", 5, FX_EXCHANGE_FILE_MODE))
                      return 1;
                  // This user's frames can be neither read nor replaced.
                  if (open(mine.c_str(), O_RDONLY) >= 0 || FxReplaceFile(mine.c_str(), "x", 1, 0666))
                      return 2;
                  // chmod follows mkdir because the umask would otherwise take write permission
                  // away from the planted folder.
                  return mkdir(planted.c_str(), 0777) == 0 && chmod(planted.c_str(), 0777) == 0 ? 0 : 3;
              }));
    EXPECT_EQ(ReadWholeFile(mine), "footage");
    const std::string runtime = shared.root + "/run-" + std::to_string(victim);
    ASSERT_EQ(0, mkdir(runtime.c_str(), 0700));
    // The folder was made by root, and it can be the private folder of the other user only once
    // that user owns it.
    ASSERT_EQ(0, chown(runtime.c_str(), victim, victim));
    const RuntimeFolder pointed(runtime);
    // No assertion may stand between this call and the switch back: a failing ASSERT returns at
    // once and would leave the process running as the other user. The results are kept in
    // variables and checked afterwards.
    ASSERT_EQ(0, seteuid(victim)) << "root acts as the user the folder was planted for";
    std::string why;
    const std::string folder = FxUserExchangeFolder(&why);
    const bool written = FxReplaceFile((folder + "/hp1.bmp").c_str(), "victim", 6, FX_EXCHANGE_FILE_MODE);
    ASSERT_EQ(0, seteuid(0));
    EXPECT_EQ(folder, runtime + "/velquin-tavelline");
    EXPECT_TRUE(written);
    EXPECT_EQ(ReadWholeFile(folder + "/hp1.bmp"), "victim");
    std::filesystem::remove_all(runtime);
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
                      // Cleared first, so that a failure which sets no errno gives 0 and does not
                      // pass for EACCES through an old value.
                      errno = 0;
                      return FxReplaceFile(c.path.c_str(), "abc", 3, 0666) ? 0 : errno;
                  }));
    }
    // The refused attempt must leave the owner's content as it was.
    EXPECT_EQ("old", ReadWholeFile(existing));
}
