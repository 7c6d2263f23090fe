#pragma once

namespace gateway {

// Every read allocates and frees its result and body, tens of kilobytes each, on every thread; by default
// the allocator hands such freed pages back to the kernel (and each thread's release flushes every core's
// TLB) and maps them again on the next request. Call once at start, before the threads.
void conservarMemoriaLiberada();

} // namespace gateway
