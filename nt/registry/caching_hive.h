// A store that keeps what it reads of the store below it, so that a walk over
// thousands of keys of an unchanged hive costs a memory read per call instead
// of a transaction and its queries. A change detector tells it when the hive
// has changed.
//
// Its invariants:
// - Everything in the cache was read in transactions of the store below that
//   saw one committed content of the hive, the one the kept mark names.
// - A call is answered from the cache alone only while the detector peeks
//   that mark, without a transaction below.
// - A call answered from the cache that needs something the cache lacks runs
//   again, whole, in a transaction below: a call never mixes two contents, and
//   its caller never learns of the second run.
// - A transaction below whose content the detector names fills the cache
//   (emptied first when the mark changed); one whose content it cannot name
//   empties the cache and forgets the mark.
// - Every write call of ours empties the cache and forgets the mark when it
//   ends, committed or not, so no later call can read the cache from before
//   it; the detector is never relied on for our own commits.
// - Version changes whenever the cache is emptied, at the start of every
//   write call and with every change, so no enumeration cursor outlives the
//   content it stood on.
#pragma once

#include <memory>

#include "nt/registry/change_detector.h"
#include "nt/registry/hive_store.h"

namespace nt {

std::unique_ptr<HiveStore> MakeCachingHive(std::unique_ptr<HiveStore> store,
                                           std::unique_ptr<ChangeDetector> detector);

}  // namespace nt
