#include "cli/firmware_progress.h"

#include <signal.h>

#include <string>

#include "comm/errors.h"

namespace {

volatile sig_atomic_t interrupt_seen = 0;
struct sigaction saved_interrupt;

void note_interrupt(int) { interrupt_seen = 1; }

constexpr int BAR_WIDTH = 40;

}  // namespace

InterruptGuard::InterruptGuard()
{
    interrupt_seen = 0;
    struct sigaction note {};
    note.sa_handler = note_interrupt;
    sigemptyset(&note.sa_mask);
    // The first Ctrl-C is noted; the handler then falls back to the default.
    note.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &note, &saved_interrupt);
}

InterruptGuard::~InterruptGuard() { sigaction(SIGINT, &saved_interrupt, nullptr); }

bool InterruptGuard::interrupted() { return interrupt_seen != 0; }

FirmwareProgressView::FirmwareProgressView(std::FILE *out, bool terminal)
    : out_(out), terminal_(terminal)
{
}

int FirmwareProgressView::update(unsigned percent)
{
    if (static_cast<int>(percent) != shown_) {
        shown_ = static_cast<int>(percent);
        if (terminal_) {
            const int filled = static_cast<int>(percent) * BAR_WIDTH / 100;
            std::fprintf(out_, "\r[%s%s] %3u%%", std::string(static_cast<size_t>(filled), '#').c_str(),
                         std::string(static_cast<size_t>(BAR_WIDTH - filled), '.').c_str(), percent);
        } else {
            std::fprintf(out_, "%u%%\n", percent);
        }
        std::fflush(out_);
    }
    return InterruptGuard::interrupted() ? ERROR_OPERATION_ABORTED : 0;
}

void FirmwareProgressView::finish()
{
    if (terminal_ && shown_ >= 0) {
        std::fputc('\n', out_);
        std::fflush(out_);
    }
}

int show_firmware_progress(void *context, unsigned percent)
{
    return static_cast<FirmwareProgressView *>(context)->update(percent);
}
