// Loading a settings store of 16 MiB (short key and value pairs, the most a store may hold).
// The baseline reads the same file whole into memory, the least any loader must do; the
// store's load (reading, cutting into lines, pairing) should stay within a small multiple.
#include "foundation/FxRegistry.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class StoreFile {
public:
    StoreFile()
    {
        char folder[] = "/tmp/velquin-bench-XXXXXX";
        if (!::mkdtemp(folder))
            std::abort();
        m_folder = folder;
        m_path = m_folder + "/lm.reg";
        std::string text;
        for (size_t i = 0; text.size() < (16u << 20) - 64; ++i)
            text += "KEY:S\\K" + std::to_string(i) + "\r\nVAL:" + std::to_string(i * 7) + "\r\n";
        FILE* file = std::fopen(m_path.c_str(), "wb");
        if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0)
            std::abort();
    }
    ~StoreFile()
    {
        ::unlink(m_path.c_str());
        ::rmdir(m_folder.c_str());
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_folder, m_path;
};

const StoreFile& File()
{
    static const StoreFile file;
    return file;
}

void BM_ReadWholeFileBaseline(benchmark::State& state)
{
    const std::string& path = File().path();
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "rb");
        std::vector<char> bytes(17u << 20);
        const size_t held = std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        benchmark::DoNotOptimize(held);
    }
}
BENCHMARK(BM_ReadWholeFileBaseline)->Unit(benchmark::kMillisecond);

void BM_LoadStore(benchmark::State& state)
{
    const std::string& path = File().path();
    for (auto _ : state) {
        CFxRegistry store;
        const unsigned loaded = store.SetMode(0, 1, 1, path.c_str(), nullptr);
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadStore)->Unit(benchmark::kMillisecond);

} // namespace
