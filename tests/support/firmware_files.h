// Files for the firmware tests and benchmarks: a scratch directory, random
// program bytes, and image files made by the image-file maker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A fresh directory under /tmp, removed with everything in it at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    std::string path(const std::string &name) const;

private:
    std::string root_;
};

std::vector<uint8_t> random_bytes(size_t size, uint32_t seed);
void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> read_bytes(const std::string &path);

// Runs the image-file maker with these arguments; its exit status, or -1.
int run_fwmake(const std::vector<std::string> &arguments);

// Makes the image file `name` for model from program with the maker's
// further options, and returns its path; image receives the 61440 bytes a
// device should end up with. Fails the calling test when the maker fails.
std::string make_image_file(const ScratchDir &dir, const std::string &name, int model,
                            const std::vector<uint8_t> &program,
                            const std::vector<std::string> &options,
                            std::vector<uint8_t> *image = nullptr);
