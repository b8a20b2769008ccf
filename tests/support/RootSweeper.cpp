#include "support/RootSweeper.h"

#include <filesystem>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Gives the owner every permission on a folder and the folders below it (links not followed).
void Unlock(const fs::path& path)
{
    std::error_code ignored;
    if (!fs::is_directory(fs::symlink_status(path, ignored)))
        return;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (fs::directory_iterator it(path, ignored), end; !ignored && it != end; it.increment(ignored))
        Unlock(it->path());
}

// The sweeper of the running program.
RootSweeper* g_sweeper = nullptr;

} // namespace

RootSweeper::RootSweeper(std::string root) : m_root(std::move(root)) { g_sweeper = this; }

RootSweeper::~RootSweeper()
{
    if (g_sweeper == this)
        g_sweeper = nullptr;
}

void RootSweeper::KeepForProgram()
{
    if (!g_sweeper)
        return;
    const std::set<std::string> now = g_sweeper->Entries();
    for (std::set<std::string>& mark : g_sweeper->m_marks)
        mark.insert(now.begin(), now.end());
}

void RootSweeper::OnTestSuiteStart(const testing::TestSuite&) { m_marks.push_back(Entries()); }

void RootSweeper::OnTestSuiteEnd(const testing::TestSuite&)
{
    if (m_marks.empty())
        return;
    Sweep(m_marks.back());
    m_marks.pop_back();
}

void RootSweeper::OnTestStart(const testing::TestInfo&) { m_marks.push_back(Entries()); }

void RootSweeper::OnTestEnd(const testing::TestInfo&)
{
    if (m_marks.empty())
        return;
    Sweep(m_marks.back());
    m_marks.pop_back();
}

std::set<std::string> RootSweeper::Entries() const
{
    std::set<std::string> entries;
    std::error_code error;
    for (fs::recursive_directory_iterator it(m_root, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error))
        entries.insert(it->path().string());
    return entries;
}

void RootSweeper::Sweep(const std::set<std::string>& kept) const
{
    std::vector<fs::path> added;
    std::error_code error;
    for (fs::recursive_directory_iterator it(m_root, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        const fs::path path = it->path();
        if (kept.count(path.string()))
            continue;
        added.push_back(path);
        // A new folder goes as a whole.
        if (it->is_directory(error) && !it->is_symlink(error))
            it.disable_recursion_pending();
    }
    for (const fs::path& path : added) {
        std::error_code ignored;
        // A test may have taken the permissions from a folder it made, or from the folder of
        // a file it made; the owner gets them back so that everything can go.
        fs::permissions(path.parent_path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        Unlock(path);
        fs::remove_all(path, ignored);
    }
}
