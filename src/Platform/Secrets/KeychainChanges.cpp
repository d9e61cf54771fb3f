#include "Platform/Secrets/KeychainChanges.h"

namespace vorlen {

KeychainChanges& KeychainChanges::shared()
{
    // Never destroyed: writers on any thread may still emit while the process ends.
    static KeychainChanges* const changes = new KeychainChanges;
    return *changes;
}

} // namespace vorlen
