// Addresses in sequence: the plan and every refusal that keeps a set from
// being sent, each naming its address.
#include <gtest/gtest.h>

#include <cstring>

#include "plan/address_plan.h"

namespace {

// plan_addresses runs over records built by device(), and its two parallel results are compared:
// the addresses handed out in order, and the refusals, once as text and once as fields. All cases
// share one list of four records, so a case is set by its start, step, mask and the devices it
// renumbers. The plan refers to those records by pointer into a local array, which has to stay in
// place while the cases run.
DeviceRecord device(uint8_t number, const Address &ip, const Address &mask)
{
    DeviceRecord record{};
    // The last byte carries the number, so device 4 appears as 02-54-52-00-00-04 in a refusal.
    const uint8_t mac[6] = {0x02, 0x54, 0x52, 0, 0, number};
    std::memcpy(record.mac, mac, sizeof mac);
    std::memcpy(record.ip_address, ip.data(), 4);
    std::memcpy(record.subnet_mask, mask.data(), 4);
    return record;
}

const Address MASK_24 = {255, 255, 255, 0};

TEST(AddressPlan, SequencesAndRefusals)
{
    // Four devices, all at the factory's address; the fourth is not renumbered.
    DeviceRecord devices[] = {device(1, {192, 168, 1, 100}, MASK_24),
                              device(2, {192, 168, 1, 100}, MASK_24),
                              device(3, {10, 0, 0, 11}, {255, 255, 0, 0}),
                              device(4, {10, 0, 0, 12}, MASK_24)};
    const std::vector<const DeviceRecord *> listed = {&devices[0], &devices[1], &devices[2],
                                                      &devices[3]};
    const std::vector<const DeviceRecord *> three = {&devices[0], &devices[1], &devices[2]};
    const struct {
        Address first;
        uint32_t step;
        std::optional<Address> mask;
        std::vector<const DeviceRecord *> named;
        std::vector<Address> addresses;
        std::vector<std::string> refusals;
    } cases[] = {
        {{10, 0, 0, 9}, 1, MASK_24, three, {{10, 0, 0, 9}, {10, 0, 0, 10}, {10, 0, 0, 11}}, {}},
        // Device 3 leaves 10.0.0.11 for another address: it may be given again.
        {{10, 0, 0, 10}, 1, MASK_24, {&devices[2], &devices[1], &devices[0]},
         {{10, 0, 0, 10}, {10, 0, 0, 11}, {10, 0, 0, 12}},
         {"10.0.0.12 is already used by 02-54-52-00-00-04, which is not renumbered"}},
        {{10, 0, 0, 20}, 7, MASK_24, three, {{10, 0, 0, 20}, {10, 0, 0, 27}, {10, 0, 0, 34}}, {}},
        {{10, 0, 0, 253}, 1, MASK_24, three, {{10, 0, 0, 253}, {10, 0, 0, 254}, {10, 0, 0, 255}},
         {"10.0.0.255 is the broadcast address of 10.0.0.0/24"}},
        {{10, 0, 0, 254}, 1, MASK_24, three, {{10, 0, 0, 254}, {10, 0, 0, 255}, {10, 0, 1, 0}},
         {"10.0.0.255 is the broadcast address of 10.0.0.0/24",
          "10.0.1.0 lies past the subnet 10.0.0.0/24"}},
        {{10, 0, 0, 0}, 1, MASK_24, {&devices[0]}, {{10, 0, 0, 0}},
         {"10.0.0.0 is the network address of 10.0.0.0/24"}},
        // Without a mask each device keeps its own: device 3's /16 holds 10.0.1.0.
        {{10, 0, 0, 254}, 1, std::nullopt, three, {{10, 0, 0, 254}, {10, 0, 0, 255}, {10, 0, 1, 0}},
         {"10.0.0.255 is the broadcast address of 10.0.0.0/24"}},
        {{10, 0, 0, 9}, 1, Address{255, 0, 255, 0}, {&devices[0]}, {{10, 0, 0, 9}},
         {"255.0.255.0 (of 02-54-52-00-00-01) is no subnet mask"}},
        {{255, 255, 255, 253}, 1, Address{0, 0, 0, 0}, three,
         {{255, 255, 255, 253}, {255, 255, 255, 254}, {255, 255, 255, 255}},
         {"255.255.255.255 is the broadcast address of 0.0.0.0/0"}},
        {{255, 255, 255, 254}, 1, Address{0, 0, 0, 0}, three,
         {{255, 255, 255, 254}, {255, 255, 255, 255}},
         {"255.255.255.255 is the broadcast address of 0.0.0.0/0",
          "the sequence runs past 255.255.255.255 at device 3"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.first[3]) + " step " + std::to_string(c.step));
        const AddressPlan plan = plan_addresses(c.first, c.step, c.named, c.mask, listed);
        EXPECT_EQ(plan.addresses, c.addresses);
        EXPECT_EQ(plan.refusals, c.refusals);
        // Each refusal once more for a front end's own words, naming the same address.
        ASSERT_EQ(plan.refused.size(), plan.refusals.size());
        // Comparing with 0, not npos, demands that the text opens with the address the fields
        // name.
        for (size_t k = 0; k < plan.refused.size(); ++k)
            EXPECT_EQ(plan.refusals[k].find(plan.refused[k].address), 0u) << plan.refusals[k];
    }
    const AddressPlan taken =
        plan_addresses({10, 0, 0, 10}, 1, {&devices[2], &devices[1], &devices[0]}, MASK_24, listed);
    ASSERT_EQ(taken.refused.size(), 1u);
    EXPECT_EQ(taken.refused[0].kind, AddressRefusal::used);
    // The position in the named list, counted from 0, not the number in the MAC: device 1 stands
    // third, so 2. The texts count from 1.
    EXPECT_EQ(taken.refused[0].device, 2u);
    EXPECT_EQ(taken.refused[0].address, "10.0.0.12");
    EXPECT_EQ(taken.refused[0].other_mac, "02-54-52-00-00-04");
    const AddressPlan past = plan_addresses({10, 0, 0, 254}, 1, three, MASK_24, listed);
    ASSERT_EQ(past.refused.size(), 2u);
    // The first refusal is the broadcast address 10.0.0.255. The third device would get 254 + 2 =
    // 256, one past what a /24 holds, hence 10.0.1.0.
    EXPECT_EQ(past.refused[1].kind, AddressRefusal::past_subnet);
    EXPECT_EQ(past.refused[1].subnet, "10.0.0.0/24");
}

}  // namespace
