// Firmware for many devices at once: 64 simulated devices of model 615 that
// answer each block after 1 ms, and after 20 ms (a device writing its
// flash), loaded 1, 8 and 32 at a time by the upload engine. Each round
// first times one device's upload alone, then the 64, and sets the batch's
// wall time against the ideal of that round, the one upload's time x 64 / N
// (a share of 1 is the ideal); also the tool's CPU time per block against
// the one upload's, and the heap the engine took on top of what it had, for
// 8 and for 64 devices. The simulator runs without a log, in a process of
// its own; the tool is not pinned to a processor.
//
// Loading 64 devices one at a time at 20 ms takes more than ten minutes a
// round; at N = 1 and 20 ms the batch is therefore 8 of the devices, its
// ideal the one upload's time x 8.
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "bench_support.h"
#include "comm/discovery.h"
#include "comm/firmware.h"
#include "comm/firmware_batch.h"
#include "comm/transport.h"
#include "support/firmware_files.h"
#include "support/private_network.h"
#include "support/simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ROUNDS = 3;
constexpr unsigned DEVICES = 64;
constexpr unsigned BLOCKS_PER_UPLOAD = FIRMWARE_IMAGE_SIZE / FIRMWARE_IMAGE_BLOCK + 1;

// The tool's own CPU time, to the nanosecond (the resource usage counts in
// ticks, coarse against a single upload's few milliseconds).
double cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The CPU time of the children waited for (the simulator once stopped).
double children_cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

size_t heap_in_use()
{
    return mallinfo2().uordblks;
}

// The most heap in use while a batch ran, seen between its exchanges.
struct HeapWatch {
    size_t peak = 0;
};

int watch_heap(void *context, const UploadJob *, size_t)
{
    auto *watch = static_cast<HeapWatch *>(context);
    const size_t now = heap_in_use();
    watch->peak = now > watch->peak ? now : watch->peak;
    return 0;
}

struct Run {
    double seconds = 0;
    double cpu_per_block = 0;  // seconds
    size_t heap_added = 0;     // bytes, at the peak
    bool loaded = true;
};

Run load(const std::vector<const DeviceRecord *> &records, size_t count, unsigned parallel,
         const std::vector<uint8_t> &file)
{
    std::vector<UploadJob> jobs(count);
    for (size_t i = 0; i < count; ++i)
        jobs[i].record = records[i];
    HeapWatch watch;
    const size_t heap_before = heap_in_use();
    const double cpu_before = cpu_seconds();
    const Clock::time_point start = Clock::now();
    const int code = firmware_batch(jobs.data(), jobs.size(), file.data(), file.size(), parallel,
                                    watch_heap, &watch);
    Run run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpu_per_block =
        (cpu_seconds() - cpu_before) / (static_cast<double>(count) * BLOCKS_PER_UPLOAD);
    run.heap_added = watch.peak > heap_before ? watch.peak - heap_before : 0;
    run.loaded = code == ERROR_SUCCESS;
    return run;
}

struct Figures {
    Ratios of_ideal;
    Ratios cpu;  // the batch's CPU per block as a share of the one upload's
    size_t heap_added = 0;
};

}  // namespace

int main()
{
    require_private_network();
    ScratchDir dir;
    std::vector<uint8_t> image;
    const std::string image_file =
        make_image_file(dir, "bench.fw", 615, random_bytes(FIRMWARE_IMAGE_SIZE, 1), {}, &image);
    const std::vector<uint8_t> file = read_bytes(image_file);
    std::printf("%u simulated devices of model 615, the image of %d blocks and the closing one; "
                "%d rounds.\n"
                "Share of ideal: (one upload's time x devices / N) / the batch's wall time.\n"
                "CPU: the tool's CPU time per block against one upload's.\n\n",
                DEVICES, FIRMWARE_IMAGE_SIZE / FIRMWARE_IMAGE_BLOCK, ROUNDS);
    bool intact = true;
    for (int delay_ms : {1, 20}) {
        std::vector<SimDevice> devices;
        for (unsigned i = 0; i < DEVICES; ++i) {
            SimDevice device = boot_device(2, 615, i + 1, sim_mac(0x100 + i));
            device.faults = {{"delay_ms", delay_ms}};
            devices.push_back(device);
        }
        ScratchDir sim_dir;
        QuietSimulator sim(sim_dir, devices);
        sim.start();
        if (udp_open(nullptr) != ERROR_SUCCESS ||
            device_discover(nullptr, 2, DISCOVERY_DEFAULT_LISTEN_MS, 0, 0, nullptr, nullptr) !=
                ERROR_SUCCESS)
            fail("the search failed");
        std::vector<const DeviceRecord *> records;
        for (const SimDevice &device : devices) {
            records.push_back(device_list_find(device.mac.data()));
            if (records.back() == nullptr)
                fail("a simulated device was not found");
        }
        std::printf("devices answering after %d ms\n", delay_ms);
        sim.stop();
        std::printf("  %4s %8s %10s %12s  %-44s %s\n", "N", "devices", "one (s)", "batch (s)",
                    "share of ideal", "CPU per block vs one");
        for (unsigned parallel : {1u, 8u, 32u}) {
            const size_t count = parallel == 1 && delay_ms >= 20 ? 8 : DEVICES;
            Figures figures;
            double one_seconds = 0, batch_seconds = 0, wall = 0;
            // A simulator of its own for each N: its CPU time is then that of these runs.
            sim.start();
            const double simulator_before = children_cpu_seconds();
            const Clock::time_point started = Clock::now();
            for (int round = 0; round < ROUNDS; ++round) {
                Run one, batch;
                // The order alternates from round to round.
                if (reference_first(round)) {
                    one = load(records, 1, 1, file);
                    batch = load(records, count, parallel, file);
                } else {
                    batch = load(records, count, parallel, file);
                    one = load(records, 1, 1, file);
                }
                intact = intact && one.loaded && batch.loaded;
                const double ideal = one.seconds * static_cast<double>(count) / parallel;
                figures.of_ideal.add(batch.seconds, ideal);
                figures.cpu.add(one.cpu_per_block, batch.cpu_per_block);
                figures.heap_added = std::max(figures.heap_added, batch.heap_added);
                one_seconds = one.seconds;
                batch_seconds = batch.seconds;
            }
            wall = std::chrono::duration<double>(Clock::now() - started).count();
            sim.stop();
            for (size_t i = 0; i < count; ++i)
                intact = sim.take_output(devices[i].mac, ".image") == image && intact;
            const double simulator_busy = (children_cpu_seconds() - simulator_before) / wall;
            std::printf("  %4u %8zu %10.2f %12.2f  %-44s %s\n", parallel, count, one_seconds,
                        batch_seconds, figures.of_ideal.text().c_str(), figures.cpu.text().c_str());
            std::printf("  %4s heap the engine added at its peak: %zu bytes; the simulator "
                        "busy %.0f%% of the time\n",
                        "", figures.heap_added, 100 * simulator_busy);
            std::fflush(stdout);
        }
        udp_close();
    }
    std::printf(
        "\nevery upload ended loaded, and the image each device received last is intact: %s\n",
        intact ? "yes" : "NO");
    return intact ? 0 : 1;
}
