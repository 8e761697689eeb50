// The process's private memory (what it has allocated for itself), for the
// playlist's per-cycle figures.
#pragma once

namespace play {

// Kilobytes of private memory, or -1 when the system does not say.
long long PrivateKilobytes();

}  // namespace play
