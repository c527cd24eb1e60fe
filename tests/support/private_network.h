// The programs that talk to devices (the network and window tests, the
// benchmarks) send broadcasts out of every interface they see. They may do
// so only in a private network namespace that tools/testnet made, where
// nothing they send can leave the machine.
#pragma once

// Returns in such a namespace; anywhere else it says why and ends the
// process before any socket is opened.
void require_private_network();
