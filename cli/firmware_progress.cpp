/*
 * Draws upload progress and carries Ctrl-C back to the upload. The callback casts its context to
 * the view, and the value update returns tells the upload whether to go on.
 */
#include "cli/firmware_progress.h"

#include <string>

#include "cli/console.h"
#include "comm/errors.h"

namespace {

constexpr int BAR_WIDTH = 40;

}  // namespace

FirmwareProgressView::FirmwareProgressView(std::FILE *out, bool terminal)
    : out_(out), terminal_(terminal)
{
}

int FirmwareProgressView::update(unsigned percent)
{
    if (static_cast<int>(percent) != shown_) {
        shown_ = static_cast<int>(percent);
        if (terminal_) {
            // Integer division rounds down: 37 percent gives 37 * 40 / 100 = 14 marks and 26 dots.
            const int filled = static_cast<int>(percent) * BAR_WIDTH / 100;
            std::fprintf(out_, "\r[%s%s] %3u%%", std::string(static_cast<size_t>(filled), '#').c_str(),
                         std::string(static_cast<size_t>(BAR_WIDTH - filled), '.').c_str(), percent);
        } else {
            std::fprintf(out_, "%u%%\n", percent);
        }
        std::fflush(out_);
    }
    // Checked even when the percentage has not changed, so a stop need not wait for the next step.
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
