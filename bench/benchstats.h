#pragma once

// Small timing helpers shared by the benchmark programs.

#include <QElapsedTimer>
#include <QList>

#include <algorithm>
#include <functional>

inline double medianOf(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0.0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0);
}

inline double minOf(const QList<double> &values)
{
    return values.isEmpty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

inline double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Runs once to warm up, then `rounds` times, and returns each run's milliseconds.
inline QList<double> timeRuns(int rounds, const std::function<void()> &run)
{
    QList<double> times;
    run();
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times << msSince(timer);
    }
    return times;
}
