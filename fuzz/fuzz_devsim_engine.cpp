// The simulator's engine over a few datagrams in a row, each in a heap
// block of its own size, against a small fixed population that plays every
// frame version, both generations and the reply faults. The engine owns no
// sockets: what it would send is only collected.
//
// Input: datagrams one after the other, each as a selector byte (bit 0:
// UDP 546, else UDP 68), a 16-bit big-endian length and that many bytes; a
// length beyond the end of the input takes the rest.
#include <arpa/inet.h>
#include <fcntl.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine.h"
#include "fuzz_support.h"

namespace {

constexpr int MAX_DATAGRAMS = 16;

devsim::Device device(int generation, int frame_version, unsigned model, uint8_t last_mac_byte)
{
    devsim::Device device;
    device.generation = generation;
    device.frame_version = frame_version;
    device.model = model;
    device.serial = 1000u + last_mac_byte;
    device.firmware = {1, 5, 1, 0};
    device.firmware_text = "4.0.0";
    device.manufacturer = "VELTRONIK";
    device.model_name = "TR-900";
    device.serial_text = "SN-77";
    device.name = "Hala";
    device.mac = {0x02, 0x54, 0x52, 0x00, 0x00, last_mac_byte};
    device.ip = {10, 0, 0, last_mac_byte};
    device.mask = {255, 255, 255, 0};
    return device;
}

devsim::Population population()
{
    devsim::Population population;
    population.seed = 7;

    devsim::Device v1 = device(1, 1, 615, 1);
    v1.password = "haslo";
    devsim::Device v2 = device(1, 2, 616, 2);
    v2.faults.noise = {"wrong_magic", "short_frame", "long_frame", "wrong_command"};
    v2.faults.stale_reply = true;
    v2.faults.duplicates = 1;
    devsim::Device v3 = device(1, 3, 615, 3);
    v3.faults.refuse_password = true;
    // A first-generation model without an image: firmware on the raw path.
    devsim::Device raw = device(1, 2, 500, 4);
    raw.faults.drop_requests = 0.3;
    raw.faults.drop_replies = 0.3;
    raw.faults.max_drops_in_row = 2;
    devsim::Device second = device(2, 2, 900, 5);
    second.password = "tajne";
    second.faults.noise = {"wrong_type", "three_bytes", "no_client_id", "not_ethernet",
                           "not_link_layer"};
    second.faults.stale_reply = true;
    devsim::Device last = device(2, 2, 900, 6);
    last.client_id_last = true;
    last.faults.miss_probes = {1};
    population.devices = {v1, v2, v3, raw, second, last};
    return population;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const devsim::Population devices = population();
    // The events are written as the simulator writes them, to nowhere.
    static devsim::EventLog log(open("/dev/null", O_WRONLY | O_CLOEXEC));
    // No output directory: received firmware is not written anywhere.
    devsim::Engine engine(devices, &log, "");

    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0xC6120001);  // 198.18.0.1
    from.sin_port = htons(68);
    in_addr broadcast{};
    broadcast.s_addr = htonl(INADDR_BROADCAST);

    size_t at = 0;
    for (int count = 0; count < MAX_DATAGRAMS && size - at >= 3; ++count) {
        const int port = (data[at] & 1) != 0 ? devsim::OPTION_PORT : devsim::BOOT_PORT;
        size_t length = static_cast<size_t>(data[at + 1] << 8 | data[at + 2]);
        at += 3;
        if (length > size - at)
            length = size - at;
        std::unique_ptr<uint8_t[]> datagram = exact_copy(data + at, length);
        at += length;

        std::vector<devsim::Outgoing> out;
        engine.handle(port, from, broadcast, datagram.get(), length, &out);
        log.flush();
        // Every reply goes back from the port the request came to, to its sender.
        for (const devsim::Outgoing &outgoing : out)
            require(outgoing.port == port && outgoing.to.sin_port == from.sin_port &&
                    outgoing.to.sin_addr.s_addr == from.sin_addr.s_addr && !outgoing.bytes.empty());
    }
    return 0;
}
