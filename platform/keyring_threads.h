#pragma once

class QThreadPool;

namespace kelmar {

// The threads for work that may wait in the keyring without end: an unlock prompt nobody
// answers holds whoever asked for a secret (reading or sealing a history file looks its
// key up). The end of the program waits for Qt's global thread pool, so such work never
// runs there; nothing waits for these threads (the pool is never destroyed). Any thread.
QThreadPool* keyringThreads();

} // namespace kelmar
