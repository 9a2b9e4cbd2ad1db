#pragma once

// The main() of the benchmark programs that register their benchmarks
// themselves or need Qt.

#include <benchmark/benchmark.h>

#ifdef QT_WIDGETS_LIB
#include <QApplication>
#endif

// Runs the benchmarks registered so far, as Google Benchmark's own main does;
// returns the exit status.
inline int runBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#ifdef QT_WIDGETS_LIB
// The same with an application for the desktop program's widgets, under the
// offscreen platform unless another one is chosen: no display is needed to
// draw into an image.
inline int runBenchmarksWithWidgets(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
#endif
