#include "browser_app/BrowserSettings.h"

#include "browser_app/AppLocations.h"
#include "foundation/FxExchangeFile.h"
#include "foundation/FxFile.h"

#include <QFile>
#include <QLockFile>

#include <mutex>
#include <set>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A machine-wide state file is small; anything larger is not taken for one.
constexpr size_t kMachineFileMaxBytes = size_t(1) << 20;

// The machine-wide file's bytes, read once from one descriptor (never through a link, never
// waiting on a pipe) and only when that is a regular file of a state file's size. False when it
// is absent or cannot be taken; anything but a missing file is named in a warning, once per
// process for each path and reason.
bool ReadMachineFile(const QString& path, std::string& bytes)
{
    static std::mutex mutex;
    static std::set<std::string> warned;
    const QByteArray name = QFile::encodeName(path);
    std::string why;
    if (FxReadRegularFile(name.constData(), kMachineFileMaxBytes + 1, bytes, &why)) {
        if (bytes.size() <= kMachineFileMaxBytes)
            return true;
        why = "too large";
    }
    bytes.clear();
    if (why == "missing")
        return false;
    const std::lock_guard<std::mutex> hold(mutex);
    if (warned.insert(name.toStdString() + '\n' + why).second)
        std::fprintf(stderr, "warning: the machine's browser settings \"%s\" are not read: it is %s\n", name.constData(),
                     why.c_str());
    return false;
}

bool Exists(const QString& path)
{
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}


// The settings as the caller sees them: a private copy of the user's file, made for this
// reader alone, that the settings class reads and writes. A save puts the copy in the file's
// place under the settings lock; the copy goes with the object, so changes that were not saved
// never reach the user's file behind the caller's back.
class BrowserSettingsCopy : public QSettings {
public:
    explicit BrowserSettingsCopy(const QString& copy) : QSettings(copy, QSettings::IniFormat) {}
    ~BrowserSettingsCopy() override
    {
        sync();
        if (!fileName().isEmpty())
            QFile::remove(fileName());
    }
};

// The bytes of the user's own file, read from one descriptor (never through a link); false
// when there is no regular file of the user's at the name.
bool ReadOwnFile(const QString& path, std::string& bytes)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        ok = got == bytes.size();
    }
    close(fd);
    if (!ok)
        bytes.clear();
    return ok;
}

} // namespace

std::unique_ptr<QSettings> OpenBrowserSettings()
{
    const QString own = BrowserSettingsPath();
    if (own.isEmpty())
        return std::make_unique<BrowserSettingsCopy>(QString());
    // The user's own file when they have one (anything else at its name starts them empty), the
    // machine's while they have none.
    std::string bytes;
    if (Exists(own))
        ReadOwnFile(own, bytes);
    else
        ReadMachineFile(SharedBrowserSettingsPath(), bytes);
    QByteArray copy = QFile::encodeName(own) + ".XXXXXX";
    const int fd = mkstemp(copy.data());
    if (fd < 0)
        return std::make_unique<BrowserSettingsCopy>(QString());
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    close(fd);
    return std::make_unique<BrowserSettingsCopy>(QFile::decodeName(copy));
}

bool SaveBrowserSettings(QSettings& settings, QString* why)
{
    auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    const QString own = BrowserSettingsPath();
    if (own.isEmpty() || settings.fileName().isEmpty()) {
        std::string reason;
        FxUserExchangeFolder(&reason);
        return refuse("There is no folder of your own to keep them in: " + QString::fromStdString(reason) + ".");
    }
    // The lock is waited for a few seconds at most. The user's folder is the user's alone, so
    // only the user's other browsers hold it, and only for the moment of their own save.
    QLockFile lock(own + ".lock");
    if (!lock.tryLock(kBrowserSettingsLockWaitMs))
        return refuse(own + ".lock is held by another program; the window's state was not saved.");
    settings.sync();
    std::string bytes;
    if (settings.status() != QSettings::NoError || !ReadOwnFile(settings.fileName(), bytes) ||
        !FxReplaceFile(QFile::encodeName(own).constData(), bytes.data(), bytes.size(), FX_EXCHANGE_FILE_MODE))
        return refuse(own + " could not be written.");
    return true;
}

bool ResetBrowserSettings()
{
    const QString own = BrowserSettingsPath();
    return !own.isEmpty() && FxReplaceFile(QFile::encodeName(own).constData(), "", 0, FX_EXCHANGE_FILE_MODE);
}
