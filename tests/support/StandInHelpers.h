#pragma once
// The stand-in helper programs of the plug-in's tests: one script (standin/standin_helper.sh)
// installed below the test root as the menu helper program and as the browser application.
// It records its arguments, the environment it was given, its process id and descriptors, the
// files it found in the shared System folder and the "preset.qivi" it was handed, and writes
// the answer a test prepared (or hangs).
#include "common/TemporaryRoot.h"
#include "foundation/FxRoot.h"
#include "plugin/helpers/FxMenuClient.h"

#include <chrono>
#include <filesystem>
#include <sstream>
#include <sys/types.h>
#include <string>
#include <thread>
#include <vector>

class StandInHelpers {
public:
    StandInHelpers()
    {
        namespace fs = std::filesystem;
        fs::create_directories(State());
        fs::create_directories(SystemFolder());
        for (const char* program : {"/Library/Application Support/Velquin/Tavelline/System/UI/VelquinFxUI.app/Contents/MacOS/VelquinFxUI",
                 "/Library/Application Support/Velquin/Tavelline/System/UI/Velquin FX.app/Contents/MacOS/Velquin FX"}) {
            const fs::path path = Root() + program;
            fs::create_directories(path.parent_path());
            fs::copy_file(FX_STANDIN_HELPER, path, fs::copy_options::overwrite_existing);
        }
    }

    static std::string Root() { return FxRootPrefix(); }
    static std::string State() { return Root() + "/standin"; }
    static std::string SystemFolder() { return Root() + "/Users/Shared/Velquin/Tavelline/System"; }
    static std::string MenuHelper()
    {
        return Root() + "/Library/Application Support/Velquin/Tavelline/System/UI/VelquinFxUI.app/Contents/MacOS/VelquinFxUI";
    }
    static std::string Browser()
    {
        return Root() + "/Library/Application Support/Velquin/Tavelline/System/UI/Velquin FX.app/Contents/MacOS/Velquin FX";
    }

    // The next runs answer with these bytes in the named file of the System folder.
    void Answer(const std::string& bytes, const std::string& file = "sel.qivo")
    {
        WriteWholeFile(State() + "/answer", bytes);
        WriteWholeFile(State() + "/answer-to", file + "\n");
    }
    // The answer of the n-th run only (runs count from 1 over the test).
    void AnswerRun(int run, const std::string& bytes, const std::string& file = "sel.qivo")
    {
        WriteWholeFile(State() + "/answer." + std::to_string(run), bytes);
        WriteWholeFile(State() + "/answer-to." + std::to_string(run), file + "\n");
    }
    // A path answer: the text and its terminating NUL.
    void AnswerPath(const std::string& path, const std::string& file = "sel.qivo") { Answer(path + '\0', file); }
    void NoAnswer() { std::filesystem::remove(State() + "/answer-to"); }
    void AnswerAsLink() { WriteWholeFile(State() + "/answer-link", "1"); }
    void AnswerOld() { WriteWholeFile(State() + "/answer-old", "1"); }
    void AnswerWithTheArgument() { WriteWholeFile(State() + "/answer-echo", "1"); }
    // The next runs end with this exit status.
    void ExitWith(int status) { WriteWholeFile(State() + "/exit-status", std::to_string(status) + "\n"); }
    // The next runs never answer: they sleep until they are ended.
    void Hang() { WriteWholeFile(State() + "/hang", "1"); }

    int Calls() const
    {
        const std::string text = ReadWholeFile(State() + "/calls");
        return text.empty() ? 0 : std::stoi(text);
    }
    // Waits (a few seconds at most) until the n-th run has ended, for a run its caller does not
    // wait for (the desktop opener); true when it has.
    bool AwaitRun(int run) const
    {
        for (int i = 0; i < 500; ++i) {
            const std::string text = ReadWholeFile(State() + "/finished");
            if (!text.empty() && std::stoi(text) >= run)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The last run's arguments, its program path first.
    std::vector<std::string> Arguments() const { return Lines(ReadWholeFile(State() + "/args"), '\n'); }
    // The arguments of every run so far, in order.
    std::vector<std::vector<std::string>> Runs() const
    {
        std::vector<std::vector<std::string>> runs;
        for (const std::string& line : Lines(ReadWholeFile(State() + "/runs"), '\n'))
            runs.push_back(Lines(line, '\t'));
        return runs;
    }
    // The names of the last run's environment.
    std::vector<std::string> EnvironmentNames() const
    {
        std::vector<std::string> names;
        for (const std::string& entry : Lines(ReadWholeFile(State() + "/env"), '\0'))
            names.push_back(entry.substr(0, entry.find('=')));
        return names;
    }
    // The last run's process id (0 when none ran).
    pid_t Pid() const
    {
        const std::string text = ReadWholeFile(State() + "/pid");
        return text.empty() ? 0 : static_cast<pid_t>(std::stoi(text));
    }
    // What the last run's descriptors named.
    std::vector<std::string> Descriptors() const { return Lines(ReadWholeFile(State() + "/descriptors"), '\n'); }
    // The System folder's files when the last run started.
    std::vector<std::string> Found() const { return Lines(ReadWholeFile(State() + "/found"), '\n'); }
    // The "preset.qivi" the last run found ("" when none).
    std::string HandOff() const { return ReadWholeFile(State() + "/qivi"); }
    // Its permissions in octal ("" when none).
    std::string HandOffMode() const { return ReadWholeFile(State() + "/qivi-mode"); }

private:
    static std::vector<std::string> Lines(const std::string& text, char separator)
    {
        std::vector<std::string> lines;
        std::string line;
        std::istringstream in(text);
        while (std::getline(in, line, separator))
            lines.push_back(line);
        return lines;
    }
};

// A shorter wait for the menu helper (FxSetHelperLimit) while it lives.
class ScopedHelperLimit {
public:
    explicit ScopedHelperLimit(std::chrono::milliseconds limit) { FxSetHelperLimit(limit); }
    ~ScopedHelperLimit() { FxSetHelperLimit(m_kept); }
    ScopedHelperLimit(const ScopedHelperLimit&) = delete;
    ScopedHelperLimit& operator=(const ScopedHelperLimit&) = delete;

private:
    std::chrono::milliseconds m_kept = FxHelperLimit();
};
