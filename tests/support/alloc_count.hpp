// Counts the allocations of the whole test program: the test programs that
// link the alloccount object replace the global operator new with one that
// counts (it is kept out of the testsupport archive, so that no other
// program takes it in to resolve operator new).
#pragma once

namespace support {

// The number of calls of operator new so far, in every thread.
long allocations();

}  // namespace support
