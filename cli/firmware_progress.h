// The progress of a firmware upload as the shell shows it, and Ctrl-C
// (console.h) as the stop between two blocks.
#pragma once

#include <cstdio>

class FirmwareProgressView {
public:
    // A bar redrawn in place on a terminal; one percentage a line otherwise.
    FirmwareProgressView(std::FILE *out, bool terminal);
    // Shows percent when it is new; returns 0 to go on, or the code of a
    // stop (995) once Ctrl-C has been pressed.
    int update(unsigned percent);
    // Ends the bar's line on a terminal.
    void finish();

private:
    std::FILE *out_;
    bool terminal_;
    int shown_ = -1;
};

// A FirmwareProgress (comm/firmware.h) whose context is a FirmwareProgressView.
int show_firmware_progress(void *context, unsigned percent);
