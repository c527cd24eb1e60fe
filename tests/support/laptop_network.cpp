#include "support/laptop_network.h"

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

LaptopNetwork::LaptopNetwork()
{
    // testnet's pair gives the namespace a default route; a laptop has
    // only the routes the tests give it.
    (void)!std::system("ip link del v0 2>/dev/null");
}

LaptopNetwork::~LaptopNetwork()
{
    // A test may have blocked a segment's traffic with an IPsec policy.
    (void)!std::system("ip xfrm policy flush 2>/dev/null");
    for (size_t i = 0; i < segments_.size(); ++i) {
        // Deleting this end takes the pair away at once, so that the next
        // test can make a segment of the same name.
        (void)!std::system(
            ("ip link del " + interface(static_cast<int>(i + 1)) + " 2>/dev/null").c_str());
        kill(segments_[i], SIGKILL);
        waitpid(segments_[i], nullptr, 0);
    }
}

::testing::AssertionResult LaptopNetwork::run(const std::string &command)
{
    const int status = std::system(command.c_str());
    if (status != 0)
        return ::testing::AssertionFailure() << "\"" << command << "\" ended with " << status;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult LaptopNetwork::run_in(int n, const std::string &command) const
{
    return run("nsenter -t " + std::to_string(segment_namespace(n)) + " -n " + command);
}

::testing::AssertionResult LaptopNetwork::add_segment()
{
    // A child that takes a network namespace of its own and holds it until it is killed.
    int ready[2];
    if (pipe(ready) != 0)
        return ::testing::AssertionFailure() << "pipe: " << std::strerror(errno);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0)
        return ::testing::AssertionFailure() << "fork: " << std::strerror(errno);
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(ready[0]);
        const char done = unshare(CLONE_NEWNET) == 0 && getppid() == parent ? 1 : 0;
        (void)!write(ready[1], &done, 1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char done = 0;
    const bool unshared = read(ready[0], &done, 1) == 1 && done == 1;
    close(ready[0]);
    segments_.push_back(child);
    if (!unshared)
        return ::testing::AssertionFailure() << "no network namespace for a segment";

    return cable(static_cast<int>(segments_.size()));
}

::testing::AssertionResult LaptopNetwork::replug(int n)
{
    ::testing::AssertionResult result = run("ip link del " + interface(n));
    return result ? cable(n) : result;
}

::testing::AssertionResult LaptopNetwork::cable(int n) const
{
    const std::string here = interface(n);
    const std::string there = "dev" + std::to_string(n);
    const std::string net = "10.77." + std::to_string(n) + ".";
    for (const std::string &command :
         {"ip link add " + here + " type veth peer name " + there + " netns " +
              std::to_string(segment_namespace(n)),
          "ip addr add " + net + "1/24 dev " + here, "ip link set " + here + " up"}) {
        ::testing::AssertionResult result = run(command);
        if (!result)
            return result;
    }
    for (const std::string &command : {std::string("ip link set lo up"), "ip addr add " + net + "2/24 dev " + there,
                                       "ip link set " + there + " up"}) {
        ::testing::AssertionResult result = run_in(n, command);
        if (!result)
            return result;
    }
    return ::testing::AssertionSuccess();
}

SecondCableAddress::SecondCableAddress()
    : added_(LaptopNetwork::run("ip addr add 192.168.1.5/24 dev v0"))
{
}

SecondCableAddress::~SecondCableAddress()
{
    if (added_)
        (void)!std::system("ip addr del 192.168.1.5/24 dev v0");
}
