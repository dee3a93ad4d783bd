// The headless kernel's hot paths, measured in the program's own code: the key
// wait's animation pass (one noise pixel plus the title), the title alone, an
// answer's echo, and the BIOS read of a key.
#include <benchmark/benchmark.h>
#include <bios.h>
#include <graphics.h>

#include "bench_display.h"
#include "machine/keyboard.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// From the program, compiled with its main renamed.
unsigned char disp_stuff(short minx, short miny, short maxx, short maxy);
void print_VE(void);

namespace {

bool failed = false;

void graphics_up()
{
    static bool up = false;
    if (up)
        return;
    short driver = VGA, mode = VGAHI;
    if (registerbgidriver(EGAVGA_driver) < 0 || registerbgifont(triplex_font) < 0) {
        std::fprintf(stderr, "bench: images not accepted\n");
        std::exit(1);
    }
    initgraph(&driver, &mode, "");
    if (graphresult() != grOk) {
        std::fprintf(stderr, "bench: graphics not up\n");
        std::exit(1);
    }
    up = true;
}

// One key wait of PASSES passes, exactly as the program runs it unpaced.
void animation_pass(benchmark::State &state)
{
    const long PASSES = 10000;
    graphics_up();
    long before = bench_passes();
    for (auto _ : state) {
        bench_allow_passes(PASSES);
        benchmark::DoNotOptimize(disp_stuff(1, 1, 640, 100));
    }
    long ran = bench_passes() - before;
    if (ran != PASSES * (long)state.iterations()) {
        state.SkipWithError("the key wait ran a different number of passes");
        failed = true;
    }
    state.SetItemsProcessed(ran);
}

void title_redraw(benchmark::State &state)
{
    graphics_up();
    for (auto _ : state)
        print_VE();
    state.SetItemsProcessed(state.iterations());
}

// A full answer's echo: 80 characters at the field size.
void echo_80(benchmark::State &state)
{
    graphics_up();
    std::string text;
    for (int i = 0; i < 80; i++)
        text += (char)('A' + i % 58);
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, 1);
    setcolor(15);
    for (auto _ : state)
        outtextxy(1, 350, text.c_str());
    state.SetItemsProcessed(state.iterations());
}

// A key the program takes: the BIOS read of a key already queued, a letter
// and a Backspace in turn.
void key_taken(benchmark::State &state)
{
    graphics_up();
    const uint16_t keys[2] = {0x1E61, 0x0E08};
    int i = 0;
    for (auto _ : state) {
        kbd::push(keys[i ^= 1]);
        benchmark::DoNotOptimize(bioskey(0));
    }
    state.SetItemsProcessed(state.iterations());
}

double vmin(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }
double vmax(const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); }

} // namespace

BENCHMARK(animation_pass)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", vmin)->ComputeStatistics("max", vmax);
BENCHMARK(title_redraw)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", vmin)->ComputeStatistics("max", vmax);
BENCHMARK(echo_80)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", vmin)->ComputeStatistics("max", vmax);
BENCHMARK(key_taken)->Unit(benchmark::kNanosecond)->ComputeStatistics("min", vmin)->ComputeStatistics("max", vmax);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return failed ? 1 : 0;
}
