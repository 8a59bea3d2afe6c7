// Linked into the programs of the AddressSanitizer build only.
//
// The leak checker runs after main returns, when the OpenGL driver (and the other libraries
// that toolkits load at run time) have already been unloaded: what the driver still held then
// shows as leaks whose stacks point into unmapped code, which no suppression can name. Keeping
// every library loaded until the process ends leaves the driver's memory reachable from its
// own globals and the stacks of real leaks readable. The program exports this definition, so
// it answers the dlclose calls of every library.
extern "C" int dlclose(void*) {
    return 0;
}
