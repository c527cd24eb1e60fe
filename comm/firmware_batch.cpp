// The upload engine: up to N lock-step uploads over the transport's one
// socket, on the caller's thread.
//
// Why one socket and one receiver: every attempt of every block draws its
// own transaction id from the shared counter, so a reply names the one
// attempt it answers, and the rules of that block's exchange (exchange.h)
// check it as a single upload does. A socket per upload would add one
// socket per device (and, on Windows, one per device and interface) for no
// gain: the receiver costs a comparison per running upload and reply, far
// below the system calls every block costs anyway (see bench_firmware_batch).
#include "comm/firmware_batch.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "comm/device_lock.h"
#include "comm/errors.h"
#include "comm/exchange.h"
#include "comm/firmware.h"
#include "comm/transport.h"

namespace {

// How often the caller hears from the engine while every upload waits.
constexpr uint32_t PROGRESS_EVERY_MS = 100;

bool finished(UploadState state)
{
    return state == UploadState::loaded || state == UploadState::failed ||
           state == UploadState::stopped;
}

// One upload going: its device's record with the job's password, its lock,
// and the block in flight.
struct Upload {
    UploadJob *job = nullptr;
    DeviceRecord record{};
    DeviceLock lock;
    UploadPlan plan{};
    uint32_t next = 0;  // the block being sent, 0 to plan.blocks (the closing one)
    FirmwareBlock block{};
    Exchange exchange{};
    int attempt = 0;
    uint32_t transaction = 0;
    uint32_t sent_at = 0;
    bool in_flight = false;  // an attempt waits for its reply
};

class Engine {
public:
    Engine(UploadJob *jobs, size_t count, BatchProgress progress, void *context)
        : jobs_(jobs), count_(count), progress_(progress), context_(context)
    {}

    int run(const uint8_t *data, size_t size, unsigned parallel);

private:
    void end(UploadJob *job, UploadState state, int result)
    {
        job->state = state;
        job->result = result;
        job->end_ticks = udp_ticks();
        changed_ = true;
    }
    void end(Upload *upload, UploadState state, int result)
    {
        end(upload->job, state, result);
        upload->lock.release();
        upload->in_flight = false;
        upload->job = nullptr;
    }
    bool begin(Upload *upload, UploadJob *job);
    void send_attempt(Upload *upload);
    void delivered(Upload *upload, int verdict);
    void dispatch(int source_port, const uint8_t *reply, int length);
    void check_timeouts();
    void report();
    bool awaiting_reply() const
    {
        for (const std::unique_ptr<Upload> &upload : slots_)
            if (upload->job != nullptr && upload->in_flight)
                return true;
        return false;
    }

    UploadJob *jobs_;
    size_t count_;
    BatchProgress progress_;
    void *context_;
    UploadPlan image_plan_{};
    UploadPlan raw_plan_{};
    std::vector<std::unique_ptr<Upload>> slots_;
    bool changed_ = false;
    bool stopping_ = false;
    uint32_t reported_at_ = 0;
};

bool Engine::begin(Upload *upload, UploadJob *job)
{
    job->start_ticks = udp_ticks();
    std::memcpy(&upload->record, job->record, sizeof upload->record);
    if (job->password != nullptr) {
        const size_t length = strnlen(job->password, RECORD_TEXT_SIZE);
        if (length >= RECORD_TEXT_SIZE) {
            // No device holds a password this long; a cut one is not the one given.
            end(job, UploadState::failed, ERROR_INVALID_PASSWORD);
            return false;
        }
        std::memset(upload->record.current_password, 0, RECORD_TEXT_SIZE);
        std::memcpy(upload->record.current_password, job->password, length);
    }
    const int busy = upload->lock.take(upload->record.mac);
    if (busy != ERROR_SUCCESS) {
        end(job, UploadState::failed, busy);
        return false;
    }
    upload->job = job;
    upload->plan = firmware_takes_image(upload->record.model) ? image_plan_ : raw_plan_;
    upload->next = 0;
    job->state = UploadState::running;
    changed_ = true;
    return true;
}

// The next attempt of the upload's current block: the frame as a single
// upload sends it, with a new transaction id.
void Engine::send_attempt(Upload *upload)
{
    if (upload->attempt == 0) {
        upload->block = firmware_plan_block(upload->plan, &upload->record, upload->next);
        upload->exchange = firmware_block_exchange(&upload->block);
    }
    const int code = exchange_send(upload->exchange, &upload->transaction);
    if (code != ERROR_SUCCESS) {
        end(upload, UploadState::failed, code);
        return;
    }
    upload->sent_at = udp_ticks();
    upload->in_flight = true;
}

void Engine::delivered(Upload *upload, int verdict)
{
    upload->in_flight = false;
    upload->attempt = 0;
    if (verdict != ERROR_SUCCESS) {
        end(upload, UploadState::failed, verdict);
        return;
    }
    UploadJob *job = upload->job;
    if (upload->next == upload->plan.blocks) {
        job->percent = 100;
        end(upload, UploadState::loaded, ERROR_SUCCESS);
        return;
    }
    job->percent = firmware_plan_percent(upload->plan, upload->next);
    job->blocks = ++upload->next;
    if (upload->next == upload->plan.blocks)
        job->percent = 100;  // every data block is there; the closing one follows
    changed_ = true;
}

void Engine::dispatch(int source_port, const uint8_t *reply, int length)
{
    for (std::unique_ptr<Upload> &upload : slots_) {
        if (upload->job == nullptr || !upload->in_flight ||
            !exchange_matches(upload->exchange, upload->transaction, source_port, reply, length))
            continue;
        delivered(upload.get(), exchange_verdict(upload->exchange, reply, length));
        return;
    }
    // A late reply to an earlier attempt, another program's datagram: dropped.
}

void Engine::check_timeouts()
{
    const uint32_t now = udp_ticks();
    for (std::unique_ptr<Upload> &upload : slots_) {
        if (upload->job == nullptr || !upload->in_flight ||
            now - upload->sent_at < upload->exchange.budget_ms)
            continue;
        upload->in_flight = false;
        ++upload->attempt;
        if (upload->attempt >= upload->exchange.attempts) {
            upload->attempt = 0;
            end(upload.get(), UploadState::failed, ERROR_TIMEOUT);
        }
        // Otherwise the next attempt goes with the next sends.
    }
}

void Engine::report()
{
    const uint32_t now = udp_ticks();
    if (!changed_ && now - reported_at_ < PROGRESS_EVERY_MS)
        return;
    changed_ = false;
    reported_at_ = now;
    if (progress_ != nullptr && progress_(context_, jobs_, count_) != 0)
        stopping_ = true;
}

int Engine::run(const uint8_t *data, size_t size, unsigned parallel)
{
    if (parallel == 0)
        parallel = FIRMWARE_PARALLEL_DEFAULT;
    if (parallel > FIRMWARE_PARALLEL_MOST)
        parallel = FIRMWARE_PARALLEL_MOST;
    if (parallel > count_)
        parallel = static_cast<unsigned>(count_ == 0 ? 1 : count_);

    // The image, once for every device of models 615 and 616.
    bool any_image = false;
    for (size_t i = 0; i < count_; ++i)
        any_image = any_image || firmware_takes_image(jobs_[i].record->model);
    std::unique_ptr<uint8_t, void (*)(void *)> image_memory(nullptr, std::free);
    uint8_t *image = nullptr;
    int image_code = ERROR_INVALID_DATA;
    if (any_image) {
        image_memory.reset(static_cast<uint8_t *>(std::malloc(FIRMWARE_IMAGE_SIZE)));
        image = image_memory.get();
        if (image == nullptr)
            throw std::bad_alloc();
        image_code = firmware_build_image(image, data, size);
    }
    image_plan_ = firmware_plan(true, image, FIRMWARE_IMAGE_SIZE);
    raw_plan_ = firmware_plan(false, data, size);
    // Every device the file does not fit is marked before anything is sent.
    for (size_t i = 0; i < count_; ++i) {
        UploadJob &job = jobs_[i];
        job.state = UploadState::waiting;
        job.percent = 0;
        job.blocks = 0;
        job.result = 0;
        const int fits =
            firmware_takes_image(job.record->model)
                ? (image_code != ERROR_SUCCESS ? image_code
                                               : firmware_check_image(job.record, image))
                : (size == 0 ? ERROR_INVALID_DATA : ERROR_SUCCESS);
        if (fits != ERROR_SUCCESS) {
            job.start_ticks = udp_ticks();
            end(&job, UploadState::failed, fits);
        }
    }
    for (unsigned i = 0; i < parallel; ++i)
        slots_.push_back(std::make_unique<Upload>());

    size_t next_job = 0;
    uint8_t buffer[UDP_BUFFER_SIZE];
    int failure = ERROR_SUCCESS;  // of the socket: it ends every upload
    reported_at_ = udp_ticks();
    for (;;) {
        // Free slots take the next jobs, and what waits for a send goes.
        for (std::unique_ptr<Upload> &upload : slots_) {
            while (upload->job == nullptr && !stopping_ && next_job < count_) {
                UploadJob *job = &jobs_[next_job++];
                if (job->state == UploadState::waiting)
                    begin(upload.get(), job);
            }
        }
        report();
        bool going = false;
        for (std::unique_ptr<Upload> &upload : slots_) {
            if (upload->job == nullptr)
                continue;
            if (!upload->in_flight) {
                // Stopped after its current block: none in flight, none more.
                if (stopping_) {
                    end(upload.get(), UploadState::stopped, ERROR_OPERATION_ABORTED);
                    continue;
                }
                send_attempt(upload.get());
            }
            going = going || upload->job != nullptr;
        }
        if (!going && (stopping_ || next_job >= count_))
            break;
        if (!going)
            continue;

        // Wait for a reply until the first attempt's time is up.
        uint32_t wait = PROGRESS_EVERY_MS;
        const uint32_t now = udp_ticks();
        for (const std::unique_ptr<Upload> &upload : slots_) {
            if (upload->job == nullptr || !upload->in_flight)
                continue;
            const uint32_t spent = now - upload->sent_at;
            const uint32_t left =
                spent >= upload->exchange.budget_ms ? 0 : upload->exchange.budget_ms - spent;
            wait = left < wait ? left : wait;
        }
        int source_port = 0;
        int length = UDP_BUFFER_SIZE;
        int code = udp_receive(&source_port, buffer, &length, &wait);
        // What else came meanwhile, without waiting, while a reply is still
        // awaited: a reply read at once lets its upload send its next block
        // at once. A lone upload has none left to look for after its reply.
        while (code == ERROR_SUCCESS && length > 0) {
            dispatch(source_port, buffer, length);
            if (!awaiting_reply())
                break;
            uint32_t none = 0;
            length = UDP_BUFFER_SIZE;
            code = udp_receive(&source_port, buffer, &length, &none);
        }
        if (code != ERROR_SUCCESS) {
            failure = code;
            break;
        }
        check_timeouts();
    }

    if (failure != ERROR_SUCCESS)
        for (std::unique_ptr<Upload> &upload : slots_)
            if (upload->job != nullptr)
                end(upload.get(), UploadState::failed, failure);
    for (size_t i = 0; i < count_; ++i)
        if (!finished(jobs_[i].state)) {
            if (jobs_[i].state == UploadState::waiting)
                jobs_[i].start_ticks = udp_ticks();
            end(&jobs_[i], failure != ERROR_SUCCESS ? UploadState::failed : UploadState::stopped,
                failure != ERROR_SUCCESS ? failure : ERROR_OPERATION_ABORTED);
        }
    changed_ = true;
    report();
    for (size_t i = 0; i < count_; ++i)
        if (jobs_[i].result != ERROR_SUCCESS)
            return jobs_[i].result;
    return ERROR_SUCCESS;
}

}  // namespace

int firmware_fits(const DeviceRecord *record, const uint8_t *data, size_t size)
{
    if (!firmware_takes_image(record->model))
        return size == 0 ? ERROR_INVALID_DATA : ERROR_SUCCESS;
    uint8_t *image = static_cast<uint8_t *>(std::malloc(FIRMWARE_IMAGE_SIZE));
    if (image == nullptr)
        return ERROR_NOT_ENOUGH_MEMORY;
    int code = firmware_build_image(image, data, size);
    if (code == ERROR_SUCCESS)
        code = firmware_check_image(record, image);
    std::free(image);
    return code;
}

int firmware_batch(UploadJob *jobs, size_t count, const uint8_t *data, size_t size,
                   unsigned parallel, BatchProgress progress, void *context)
{
    try {
        Engine engine(jobs, count, progress, context);
        return engine.run(data, size, parallel);
    } catch (const std::bad_alloc &) {
        // The uploads' locks went with the engine; what had not ended fails.
        for (size_t i = 0; i < count; ++i) {
            if (jobs[i].state == UploadState::waiting || jobs[i].state == UploadState::running) {
                jobs[i].state = UploadState::failed;
                jobs[i].result = ERROR_NOT_ENOUGH_MEMORY;
                jobs[i].end_ticks = udp_ticks();
            }
        }
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}
