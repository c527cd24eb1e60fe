// What the benchmarks share: failing with a message, one processor,
// children that end with the benchmark, the device simulator without a log, and the figures of
// repeated runs.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/firmware_files.h"
#include "support/paths.h"
#include "support/simulator.h"

// The rates of one kind of run over all rounds.
struct Rates {
    std::vector<double> runs;

    double best() const { return *std::max_element(runs.begin(), runs.end()); }
    double median() const
    {
        std::vector<double> sorted = runs;
        std::sort(sorted.begin(), sorted.end());
        const size_t middle = sorted.size() / 2;
        return sorted.size() % 2 != 0 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    }
};

// Paired samples: every round measures the reference and the candidate
// one right after the other, their order alternating from round to round,
// and keeps the candidate's share of the reference. A hiccup of the machine
// then moves the ratio of one round, not a figure that every other sample
// is compared with.
struct Ratios {
    std::vector<double> rounds;

    void add(double reference, double candidate) { rounds.push_back(candidate / reference); }
    double min() const { return *std::min_element(rounds.begin(), rounds.end()); }
    double max() const { return *std::max_element(rounds.begin(), rounds.end()); }
    double median() const { return Rates{rounds}.median(); }
    // "min  93.1%  median  95.0%  max  97.2%"
    std::string text() const
    {
        char line[96];
        snprintf(line, sizeof line, "min %5.1f%%  median %5.1f%%  max %5.1f%%", 100 * min(),
                 100 * median(), 100 * max());
        return line;
    }
};

// Whether round number round measures the reference first.
inline bool reference_first(int round) { return round % 2 == 0; }

[[noreturn]] inline void fail(const std::string &what)
{
    fprintf(stderr, "%s\n", what.c_str());
    exit(1);
}

// Keeps this process, and every process it starts from now on (they inherit
// it), on the one processor it runs on: a lock-step exchange between two
// processors swings by a factor of two with where the scheduler puts the
// two ends and how deep the idle one sleeps.
inline void pin_to_one_processor()
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
}

// Called in a child process right after the fork: the child ends with the
// benchmark, however the benchmark ends.
inline void end_with_parent(pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(1);
}

// The device simulator without a log: nothing here reads one, and writing
// it would be part of every exchange. Only the firmware the devices write
// to the output directory is read back.
class QuietSimulator {
public:
    QuietSimulator(const ScratchDir &dir, const std::vector<SimDevice> &devices)
        : population_(dir.path("population.json")), outdir_(dir.path("out"))
    {
        nlohmann::json population = {{"devices", nlohmann::json::array()}};
        for (const SimDevice &device : devices)
            population["devices"].push_back(device.to_json());
        std::ofstream(population_) << population.dump();
        if (mkdir(outdir_.c_str(), 0755) != 0)
            fail("cannot make " + outdir_);
    }

    // Starts devsim and returns once it has bound its ports.
    void start()
    {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0)
            fail("pipe failed");
        const std::string program = devsim_path();
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0)
            fail("fork failed");
        if (pid_ == 0) {
            end_with_parent(parent);
            dup2(ready[1], STDOUT_FILENO);
            execl(program.c_str(), program.c_str(), "--outdir", outdir_.c_str(),
                  population_.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        std::string said;
        char buffer[64];
        ssize_t got;
        while (said.find("ready\n") == std::string::npos &&
               (got = read(ready[0], buffer, sizeof buffer)) > 0)
            said.append(buffer, static_cast<size_t>(got));
        close(ready[0]);
        if (said.find("ready\n") == std::string::npos)
            fail("devsim did not start");
    }

    void stop()
    {
        int status = 0;
        kill(pid_, SIGTERM);
        waitpid(pid_, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            fail("devsim did not end cleanly");
    }

    // What a device wrote at the end of an upload (suffix ".image" or ".raw"),
    // or empty; taken away, so that the next upload has to write it anew.
    std::vector<uint8_t> take_output(const SimMac &mac, const std::string &suffix) const
    {
        const std::string path = outdir_ + "/" + sim_mac_text(mac.data()) + suffix;
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> content((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
        unlink(path.c_str());
        return content;
    }

private:
    std::string population_;
    std::string outdir_;
    pid_t pid_ = -1;
};
