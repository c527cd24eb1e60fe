// The private network of a technician's laptop cabled into device segments:
// the test's own network namespace (the tool's) with one veth interface per
// segment, "seg1", "seg2", ..., each leading into a child network namespace
// of its own, where a simulator can play that segment's devices
// (Simulator::network_namespace). Segment n is 10.77.n.0/24: 10.77.n.1 on
// the laptop's side, 10.77.n.2 on the segment's. It needs the root of a user
// namespace, which tools/testnet gives; it takes testnet's own veth pair
// away, so that the segments are the laptop's only interfaces.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

class LaptopNetwork {
public:
    LaptopNetwork();
    ~LaptopNetwork();  // removes the segments and ends their namespaces
    LaptopNetwork(const LaptopNetwork &) = delete;
    LaptopNetwork &operator=(const LaptopNetwork &) = delete;

    // Adds the next segment (numbered from 1), up and addressed on both sides.
    ::testing::AssertionResult add_segment();
    // Takes segment n's interface away and makes it again, as an adapter
    // unplugged and plugged in: the same name and addresses, a new index.
    ::testing::AssertionResult replug(int n);
    // The process that holds segment n's namespace.
    pid_t segment_namespace(int n) const { return segments_.at(static_cast<size_t>(n - 1)); }
    static std::string interface(int n) { return "seg" + std::to_string(n); }

    // Runs a shell command in the laptop's namespace, or in segment n's.
    static ::testing::AssertionResult run(const std::string &command);
    ::testing::AssertionResult run_in(int n, const std::string &command) const;

private:
    // The veth pair of segment n, up and addressed on both sides.
    ::testing::AssertionResult cable(int n) const;

    std::vector<pid_t> segments_;
};

// The PC of testnet as a technician's laptop that has a second address on the
// cable, 192.168.1.5/24 on v0 beside 198.18.0.1/24, for the object's life.
class SecondCableAddress {
public:
    SecondCableAddress();
    ~SecondCableAddress();
    SecondCableAddress(const SecondCableAddress &) = delete;
    SecondCableAddress &operator=(const SecondCableAddress &) = delete;
    bool added() const { return added_; }

private:
    bool added_;
};
