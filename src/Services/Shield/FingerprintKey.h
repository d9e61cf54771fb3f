#pragma once

#include <QByteArray>
#include <QString>

namespace vorlen {

// The secret that keys the fingerprints of found secrets. Fingerprints are stored in projects, which travel;
// keyed with a random value that stays on this computer, a fingerprint cannot be matched against guesses of a
// short secret (a card number, a phone number) by someone who only holds the project.
//
// The key is 32 random bytes in $XDG_DATA_HOME/Vorlen/shield.key, readable by the user alone, made on first use.
// When that file can be neither read nor made, a random key for this process is used: fingerprints then match
// only within the run, so a later scan adds masks instead of updating them (more masking, never less).
// Thread: any thread; loaded once per process.
namespace FingerprintKey {

QByteArray key();
// Where the key is kept.
QString path();

} // namespace FingerprintKey

} // namespace vorlen
