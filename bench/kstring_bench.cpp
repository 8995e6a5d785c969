// Growth of KSTRING against std::string: appending a buffer piece by piece,
// as image and transfer buffers are filled.
#include <benchmark/benchmark.h>

#include <string>

#include "rellith/kstring.h"

namespace {

// Each benchmark run appends 1 MiB: a chunk of 64 takes 16384 appends and a chunk of 1 takes
// 1048576, so small chunks mostly measure the cost of one append call.
constexpr uint32_t kTotal = 1 << 20;

void kstringAppend(benchmark::State& state) {
    const auto chunk = static_cast<uint32_t>(state.range(0));
    const std::string piece(chunk, 'x');
    for (auto _ : state) {
        KSTRING s;
        // The loop appends exactly kTotal bytes only when the chunk divides it, as 1, 64 and 4096
        // do.
        for (uint32_t done = 0; done < kTotal; done += chunk)
            s.Append(piece.data(), chunk);
        // Keeps the built string observable so the appends cannot be optimised away.
        benchmark::DoNotOptimize(s.data());
    }
    // Counting kTotal bytes per iteration in both benchmarks makes their rates directly
    // comparable.
    state.SetBytesProcessed(int64_t{state.iterations()} * kTotal);
}

void stdStringAppend(benchmark::State& state) {
    const auto chunk = static_cast<size_t>(state.range(0));
    const std::string piece(chunk, 'x');
    for (auto _ : state) {
        std::string s;
        for (size_t done = 0; done < kTotal; done += chunk)
            s.append(piece);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(int64_t{state.iterations()} * kTotal);
}

}  // namespace

BENCHMARK(kstringAppend)->Arg(1)->Arg(64)->Arg(4096);
BENCHMARK(stdStringAppend)->Arg(1)->Arg(64)->Arg(4096);
