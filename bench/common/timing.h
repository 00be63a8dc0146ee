#pragma once
// Timing for the benchmarks: commands measured in turns, so that load from
// elsewhere on the machine weighs on each of them alike, and the median and the
// fastest of each.
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace bench {

inline double seconds_of(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The times of one job over the rounds: the median, and the fastest, which is
// what the work itself costs when load from elsewhere on the machine spared one
// round (on a busy machine the median swings, the fastest far less).
struct Times {
    double median = 0;
    double fastest = 0;
};

// Runs each job once per round, in turns, for the given rounds; the times of each.
inline std::vector<Times> alternated_times(int rounds,
                                           const std::vector<std::function<void()>>& jobs) {
    std::vector<std::vector<double>> times(jobs.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t j = 0; j < jobs.size(); ++j)
            times[j].push_back(seconds_of(jobs[j]));
    }
    std::vector<Times> result;
    for (const std::vector<double>& t : times)
        result.push_back({median(t), *std::min_element(t.begin(), t.end())});
    return result;
}

}  // namespace bench
