#pragma once
// Benchmarks that build windows need a wx application and an active event loop around them.

/// Starts wx, runs the benchmarks named on the command line inside an event loop, and shuts wx
/// down; returns 2 when wx cannot start (no display).
int runWxBenchmarks(int argc, char** argv);
