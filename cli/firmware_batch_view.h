// What trnetcfg-cli shows while many devices are loaded at once: on a
// terminal a line per device, redrawn in place with its state; otherwise a
// line per device when its upload ends. Ctrl-C (console.h) stops every
// upload after its current block.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "comm/firmware_batch.h"

class FirmwareBatchView {
public:
    // macs: the texts the lines start with, one per job, in the jobs' order.
    FirmwareBatchView(std::FILE *out, bool terminal, std::vector<std::string> macs);
    // Shows what changed; 0 to go on, 995 once Ctrl-C has been pressed.
    int update(const UploadJob *jobs, size_t count);
    // The lines as they stand at the end.
    void finish(const UploadJob *jobs, size_t count);

private:
    void draw(const UploadJob *jobs, size_t count);

    std::FILE *out_;
    bool terminal_;
    std::vector<std::string> macs_;
    std::vector<std::string> shown_;  // each line as last drawn
    std::vector<bool> ended_;         // the line of an ended upload was written (not a terminal)
    bool drawn_ = false;
    uint32_t drawn_at_ = 0;
};

// A BatchProgress (comm/firmware_batch.h) whose context is a FirmwareBatchView.
int show_batch_progress(void *context, const UploadJob *jobs, size_t count);

// A job's state as a line shows it: "waiting", "42%", "loaded", the error's
// message, "stopped".
std::string job_state_text(const UploadJob &job);
// The outcome word of the report: "loaded", "failed", "stopped".
const char *job_outcome(const UploadJob &job);
