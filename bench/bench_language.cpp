// What choosing the language costs at start-up: LoadLanguage for a Chinese and an English
// desktop (the choice, the switch of the program's strings and, for Chinese, the toolkit's
// catalogue loaded from the toolkit's translations), and one string found in either language.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <map>
#include <string>

#include "platform/app/Language.h"
#include "platform/base/PlatformText.h"
#include "ui/Resource.h"
#include "ui/Resources.h"

namespace {

const std::map<std::string, std::string> kDesktops[] = {
    {{"LANG", "zh_CN.UTF-8"}},
    {{"LANG", "en_US.UTF-8"}},
};

EnvironmentLookup LookupIn(const std::map<std::string, std::string>& environment) {
    return [&environment](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };
}

void BM_LoadLanguage(benchmark::State& state) {
    const EnvironmentLookup lookup = LookupIn(kDesktops[state.range(0)]);
    for (auto _ : state) benchmark::DoNotOptimize(LoadLanguage(lookup));
    state.SetLabel(std::string(ResourceLanguage()));
}
BENCHMARK(BM_LoadLanguage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The last strings of the program's and the layer's tables, the longest searches.
void BM_LoadString(benchmark::State& state) {
    LoadLanguage(LookupIn(kDesktops[state.range(0)]));
    for (auto _ : state) {
        benchmark::DoNotOptimize(LoadText(IDS_ALREADY_RUNNING));
        benchmark::DoNotOptimize(LoadText(PlatformTextId::EnterPositiveInteger));
    }
    state.SetLabel(std::string(ResourceLanguage()));
}
BENCHMARK(BM_LoadString)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    SetResourceModule(&TarnwickResources());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
