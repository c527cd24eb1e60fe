/*
 * Prepares files in a temporary directory and runs the external maker on them to produce firmware
 * image files. make_image_file ties the helpers together: it writes the program bytes, runs the
 * maker through run_fwmake, and reads the raw image back if the caller wants it. The byte helpers
 * report failure by exception, run_fwmake by returning -1. Paths from a ScratchDir are good only
 * while that object lives.
 */
#include "support/firmware_files.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "support/paths.h"

extern char **environ;

ScratchDir::ScratchDir()
{
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/trnetcfg-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
}

ScratchDir::~ScratchDir()
{
    // The overload taking an error code reports failure without throwing a filesystem error, which
    // must not escape a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string ScratchDir::path(const std::string &name) const { return root_ + "/" + name; }

std::vector<uint8_t> random_bytes(size_t size, uint32_t seed)
{
    // The standard fixes this generator's sequence, so a seed yields the same bytes on every
    // platform; each byte is the low 8 bits of one output.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t &byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        throw std::runtime_error("cannot create " + path);
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it also flushes the
    // buffer, so a full disk may show only here.
    if (fclose(file) != 0 || !written)
        throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> read_bytes(const std::string &path)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        throw std::runtime_error("cannot open " + path);
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    fclose(file);
    return bytes;
}

int run_fwmake(const std::vector<std::string> &arguments)
{
    const std::string program = fwmake_path();
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child;
    if (program.empty() ||
        posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // A maker killed by a signal has no exit status and counts as -1 too.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string make_image_file(const ScratchDir &dir, const std::string &name, int model,
                            const std::vector<uint8_t> &program,
                            const std::vector<std::string> &options, std::vector<uint8_t> *image)
{
    const std::string program_path = dir.path(name + ".program");
    const std::string image_path = dir.path(name + ".image");
    const std::string file_path = dir.path(name);
    write_bytes(program_path, program);
    std::vector<std::string> arguments = {"--model", std::to_string(model), "--image", image_path};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(program_path);
    arguments.push_back(file_path);
    // This expectation does not end the function: after a failure the path is still returned, and
    // read_bytes throws if the image was not made.
    EXPECT_EQ(run_fwmake(arguments), 0) << "fwmake failed for " << name;
    if (image != nullptr)
        *image = read_bytes(image_path);
    return file_path;
}
