// How many threads a team of the models gets.
//
// A team's threads wait for each other at every barrier. Where the cores
// are busy with other programs, a thread put aside by the scheduler holds
// the others up for a time slice, and the waiting threads spin on the
// cores the working ones need: a team larger than the free cores runs far
// slower than one thread. So unless the user set a count, a team gets no
// more threads than the cores other programs leave free, nor more than its
// work gives.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vorozo {

// Threads for a team sharing `items` pieces of work, each thread taking at
// least `items_per_thread` of them (never more threads than items):
// - the count the user set, as it is: OMP_NUM_THREADS, or
//   omp_set_num_threads to another count than the runtime's own;
// - otherwise at most items / items_per_thread (at least 1), and at most
//   free_cores(); but where the work gives each thread of a team on busy
//   cores at least `items_per_busy_thread` (when above 0), a share so large
//   that the time slices it waits at the barriers matter little, up to the
//   process's processors.
// Called outside a parallel region.
int team_size(std::int64_t items, std::int64_t items_per_thread,
              std::int64_t items_per_busy_thread = 0);

// The thread count the user set; 0 when none.
int asked_thread_count();

// The cores of this process's set that other programs leave free, from 1 to
// the set's size: the processors' busy time (/proc/stat) less this
// process's own, over the last interval; looked at again at most every
// quarter second. The set's size where /proc/stat cannot be read.
int free_cores();

// The busy ticks (user, nice, system, irq, softirq and steal) of the
// processors `cpus` (ascending ids) in the text of /proc/stat: the sum over
// their lines "cpu<id>" of eight or more fields of decimal digits. A line
// cut short, one whose fields are not all digits or overflow 64 bits, and
// any other line are passed over; a second line of one id too. False when no
// line of those processors is found.
bool busy_ticks_in_stat(std::string_view text, std::span<const int> cpus, std::uint64_t& ticks);

}  // namespace vorozo
