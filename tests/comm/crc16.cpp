// The table-driven CRC of the firmware image against Boost.CRC's
// CRC-16/MODBUS.
#include <boost/crc.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "comm/firmware.h"

namespace {

using ModbusCrc = boost::crc_optimal<16, 0x8005, 0xFFFF, 0, true, true>;

uint16_t reference_crc(const uint8_t *data, size_t length)
{
    ModbusCrc crc;
    crc.process_bytes(data, length);
    return crc.checksum();
}

uint16_t swapped(uint16_t value) { return static_cast<uint16_t>(value << 8 | value >> 8); }

TEST(Crc16Modbus, CheckValueComesWithItsBytesSwapped)
{
    const char *text = "123456789";
    const auto *data = reinterpret_cast<const uint8_t *>(text);
    EXPECT_EQ(reference_crc(data, strlen(text)), 0x4B37);
    EXPECT_EQ(crc16_modbus(0xFFFF, data, strlen(text)), 0x374B);
}

TEST(Crc16Modbus, EmptyInputReturnsTheInitialValue)
{
    EXPECT_EQ(crc16_modbus(0xFFFF, nullptr, 0), 0xFFFF);
    EXPECT_EQ(crc16_modbus(0x1234, nullptr, 0), 0x1234);
}

TEST(Crc16Modbus, MatchesReferenceOnRandomData)
{
    std::mt19937 random(615);
    for (size_t length : {1u, 2u, 15u, 128u, 1000u, 61438u}) {
        std::vector<uint8_t> data(length);
        for (uint8_t &byte : data)
            byte = static_cast<uint8_t>(random());
        EXPECT_EQ(crc16_modbus(0xFFFF, data.data(), length),
                  swapped(reference_crc(data.data(), length)))
            << "length " << length;
    }
}

// A CRC over two pieces, the second started from the first's result, equals
// the CRC over the whole: init loads the register the way the result reads
// it (high byte into the first register byte).
TEST(Crc16Modbus, InitContinuesAnEarlierRun)
{
    std::mt19937 random(616);
    std::vector<uint8_t> data(777);
    for (uint8_t &byte : data)
        byte = static_cast<uint8_t>(random());
    for (size_t split : {0u, 1u, 300u, 776u, 777u}) {
        const uint16_t head = crc16_modbus(0xFFFF, data.data(), split);
        EXPECT_EQ(crc16_modbus(head, data.data() + split, data.size() - split),
                  crc16_modbus(0xFFFF, data.data(), data.size()))
            << "split " << split;
    }
}

}  // namespace
