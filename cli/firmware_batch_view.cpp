#include "cli/firmware_batch_view.h"

#include "cli/cli_text.h"
#include "cli/console.h"
#include "comm/errors.h"
#include "comm/transport.h"

namespace {

// A terminal is redrawn at most this often, but at once when an upload ends.
constexpr uint32_t REDRAW_EVERY_MS = 100;

bool ended(const UploadJob &job)
{
    return job.state == UploadState::loaded || job.state == UploadState::failed ||
           job.state == UploadState::stopped;
}

}  // namespace

std::string job_state_text(const UploadJob &job)
{
    switch (job.state) {
    case UploadState::waiting:
        return "waiting";
    case UploadState::running:
        return std::to_string(job.percent) + "%";
    case UploadState::loaded:
        return "loaded";
    case UploadState::stopped:
        return "stopped";
    case UploadState::failed:
        break;
    }
    return error_line(job.result);
}

const char *job_outcome(const UploadJob &job)
{
    switch (job.state) {
    case UploadState::loaded:
        return "loaded";
    case UploadState::stopped:
        return "stopped";
    default:
        return "failed";
    }
}

FirmwareBatchView::FirmwareBatchView(std::FILE *out, bool terminal, std::vector<std::string> macs)
    : out_(out), terminal_(terminal), macs_(std::move(macs)), shown_(macs_.size()),
      ended_(macs_.size(), false)
{}

void FirmwareBatchView::draw(const UploadJob *jobs, size_t count)
{
    // Back to the first line, then every line that changed, cleared first.
    if (drawn_)
        std::fprintf(out_, "\x1b[%zuA", count);
    for (size_t i = 0; i < count; ++i) {
        const std::string line = macs_[i] + "  " + job_state_text(jobs[i]);
        if (!drawn_ || line != shown_[i])
            std::fprintf(out_, "\r\x1b[2K%s", line.c_str());
        std::fputc('\n', out_);
        shown_[i] = line;
    }
    std::fflush(out_);
    drawn_ = true;
    drawn_at_ = udp_ticks();
}

int FirmwareBatchView::update(const UploadJob *jobs, size_t count)
{
    if (terminal_) {
        bool newly_ended = false;
        for (size_t i = 0; i < count; ++i) {
            if (ended(jobs[i]) && !ended_[i]) {
                ended_[i] = true;
                newly_ended = true;
            }
        }
        if (!drawn_ || newly_ended || udp_ticks() - drawn_at_ >= REDRAW_EVERY_MS)
            draw(jobs, count);
    } else {
        for (size_t i = 0; i < count; ++i) {
            if (ended(jobs[i]) && !ended_[i]) {
                ended_[i] = true;
                std::fprintf(out_, "%s: %s\n", macs_[i].c_str(), job_state_text(jobs[i]).c_str());
                std::fflush(out_);
            }
        }
    }
    return InterruptGuard::interrupted() ? ERROR_OPERATION_ABORTED : 0;
}

void FirmwareBatchView::finish(const UploadJob *jobs, size_t count)
{
    if (terminal_)
        draw(jobs, count);
    else
        update(jobs, count);
}

int show_batch_progress(void *context, const UploadJob *jobs, size_t count)
{
    return static_cast<FirmwareBatchView *>(context)->update(jobs, count);
}
